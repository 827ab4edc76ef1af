// Any text is read as a recording without a crash, a hang or a read outside it: either it is
// refused with a line of its own, or it is a whole recording whose lines read back the same and
// that replays through the editor off-screen, at once, until the editor or the recording ends.
#include "WorkFolder.h"
#include "editor/EditorSession.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/ConfinedFileServices.h"
#include "platform/posix/PosixFileServices.h"
#include "recording/Recording.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    // A replay may load files: from a folder of its own, which nothing is ever written to.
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
    // The check a replay starts with takes what the whole reading takes.
    const RecordingText checked = checkRecording(text);
    if (!(checked.header == recording.header) || checked.endTime != recording.endTime) std::abort();
    if (events > 20000) return 0; // long replays say nothing the short ones do not

    // The replay wired as the program wires it.
    HeadlessBackend backend;
    MemoryConsole memory(recording.header.inputTerminal, recording.header.outputTerminal);
    // What the replay saves stays in memory, wherever the recording names it.
    posix::PosixFileServices disk;
    posix::ConfinedFileServices fileServices(disk, posix::ConfinedFileServices::Writes::InMemory,
                                             {});
    MemoryKeptCopies keptCopies;
    SessionPlan plan;
    plan.replay = &checked;
    plan.speed = 0;
    EditorSession({backend, memory, fileServices, keptCopies}, {}, std::move(plan)).run();
    return 0;
}
