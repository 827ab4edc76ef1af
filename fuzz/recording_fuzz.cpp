// Any text is read as a recording without a crash, a hang or a read outside it: either it is
// refused with a line of its own, or it is a whole recording whose lines read back the same and
// that replays through the editor off-screen, at once, until the editor or the recording ends.
#include "WorkFolder.h"
#include "editor/Editor.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "editor/SessionInput.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/PosixFileServices.h"
#include "recording/Recording.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Empties the folder after a replay that saved something, so that files never pile up.
void emptyWorkFolder() {
    std::error_code ignored;
    for (const auto& entry :
         std::filesystem::directory_iterator(quildot::fuzzing::workFolder(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A replay may save files: they go to a folder of its own.
    quildot::fuzzing::enterWorkFolder("quildot-replay-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quildot;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Recording recording;
    try {
        recording = parseRecording(text);
    } catch (const RecordingError& error) {
        if (error.line == 0 || error.message.empty()) std::abort();
        return 0;
    }
    // What was read is what the lines say: written out again, it reads back the same.
    std::string again = formatRecordingHeader(recording.header);
    std::uint64_t events = 0;
    for (const RecordedEvent& event : recording.events) {
        again += formatRecordedEvent(event);
        events += event.count;
    }
    again += formatRecordingEnd(recording.endTime, events);
    const Recording reread = parseRecording(again);
    if (reread.events != recording.events || !(reread.header == recording.header)) std::abort();
    if (events > 20000) return 0; // long replays say nothing the short ones do not

    // The replay wired as the program wires it.
    HeadlessBackend backend;
    MemoryConsole memory(recording.header.inputTerminal, recording.header.outputTerminal);
    SessionInput input(memory, backend);
    input.replay(recording, 0);
    Screen screen(backend, backend, input.console());
    Keyboard keyboard(input.keys(), input.console());
    LineInput lineInput(screen, keyboard);
    posix::PosixFileServices fileServices;
    RecordFileTable files(fileServices);
    MemoryKeptCopies keptCopies;
    Editor editor(
        {screen, keyboard, lineInput, files, input.console(), input.endKeys(), backend, keptCopies},
        withRecordedOptions({}, recording.header));
    editor.run();
    emptyWorkFolder();
    return 0;
}
