#include "editor/CommandLine.h"
#include "editor/EditorSession.h"
#include "editor/NoKeptCopies.h"
#include "editor/StartRefusal.h"
#include "picture/PictureCodec.h"
#include "platform/DesktopConsole.h"
#include "platform/DisplayTable.h"
#include "platform/posix/ConfinedFileServices.h"
#include "platform/posix/PosixConsole.h"
#include "platform/posix/PosixFileServices.h"
#include "platform/posix/PosixKeptCopies.h"
#include "platform/posix/RecordingFile.h"
#include "platform/posix/Signals.h"
#include "platform/posix/StandardDescriptors.h"
#include "platform/posix/StartFile.h"
#include "quildot/Version.h"
#include "recording/Recording.h"
#include "runtime/RuntimeError.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace quildot;

namespace {

// A FILE the editor opens: one whose Load shows a picture, not one of a size no Save writes
// (a text file's first bytes give thousands of rows) nor one that Load leaves empty or ends at.
bool isShowablePicture(std::span<const std::uint8_t> head, std::int64_t size) {
    const DecodedPicture picture = decodePicture(head, size);
    return picture.showable() && picture.storedWidth <= cellGridSize &&
           picture.storedHeight <= cellGridSize;
}

void writeTo(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

// A file's name for a line of standard error, in quotes, as a recording spells it: any byte
// that is not printable ASCII as % and its two hexadecimal digits.
std::string quotedName(const std::string& name) {
    return "'" + fileNameWord(name) + "'";
}

} // namespace

int main(int argc, char** argv) {
    if (!posix::openClosedStandardDescriptors()) return 0;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CommandLine line = parseCommandLine(arguments);
    switch (line.action) {
    case CommandLine::Action::Help: writeTo(stdout, usageText()); return 0;
    case CommandLine::Action::Version:
        writeTo(stdout, std::string("quildot ") + versionText + "\n");
        return 0;
    case CommandLine::Action::UsageError:
        writeTo(stderr, "quildot: " + line.problem + "\n" + usageText());
        return 2;
    case CommandLine::Action::Edit: break;
    }

    // A recording to replay is checked whole before anything starts: a broken one is refused
    // here; its events are read again, one at a time, as it replays. Both it and a file to record
    // into are named from where the program was started.
    std::string replayText;
    std::optional<RecordingText> recording;
    if (!line.replayFile.empty()) {
        std::string problem;
        if (!posix::readWholeFile(line.replayFile, largestRecording, replayText, problem)) {
            writeTo(stderr, "quildot: --replay " + problem + "\n");
            return 2;
        }
        try {
            recording = checkRecording(replayText);
        } catch (const RecordingError& error) {
            writeTo(stderr, "quildot: --replay " + line.replayFile + ": line " +
                                std::to_string(error.line) + ": " + error.message + "\n");
            return 2;
        }
    }
    std::unique_ptr<posix::RecordingFile> recordFile;
    if (!line.recordFile.empty()) {
        std::string problem;
        recordFile = posix::RecordingFile::open(line.recordFile, &looksLikeRecording, problem);
        if (!recordFile) {
            writeTo(stderr, "quildot: --record " + problem + "\n");
            return 2;
        }
    }

    // A replay of a session started with a picture starts with the picture of that name in the
    // working folder, unless it is given again.
    std::string fileToOpen = line.file;
    const RecordedFile* recordedStart =
        recording && recording->header.startFile ? &*recording->header.startFile : nullptr;
    if (recordedStart != nullptr && fileToOpen.empty()) {
        std::error_code unknown;
        if (std::filesystem::status(recordedStart->name, unknown).type() ==
            std::filesystem::file_type::not_found) {
            writeTo(stderr, "quildot: --replay " + line.replayFile +
                                ": the session started with the picture " +
                                quotedName(recordedStart->name) + " (" +
                                std::to_string(recordedStart->size) +
                                " bytes), which is not in the working folder\n");
            return 2;
        }
        fileToOpen = recordedStart->name;
    }

    posix::PosixFileServices fileServices;
    posix::StartFile startFile;
    std::optional<StartRefusal> refusal;
    std::optional<RecordedFile> startRecorded; // what a recording names as the start
    if (!fileToOpen.empty()) {
        // Refused before the editor starts; only the desktop's window shows why, since a person
        // who opened the file from a file manager sees nothing of standard error.
        try {
            startFile = posix::enterFolderOf(fileToOpen, fileServices,
                                             {&isShowablePicture, pictureReachBytes});
            // The file by its name in the folder now entered, as it is before the session: read
            // whole only for a recording to name or a replay to compare.
            const std::string name = fileToOpen.substr(fileToOpen.find_last_of('/') + 1);
            if (recordFile || recordedStart != nullptr) {
                const posix::FileFingerprint found = posix::fingerprintOf(name);
                if (found.error == 0) {
                    startRecorded = RecordedFile{name, found.size, found.checksum};
                }
            }
            if (recordedStart != nullptr &&
                (!startRecorded || startRecorded->size != recordedStart->size ||
                 startRecorded->checksum != recordedStart->checksum)) {
                writeTo(stderr, "quildot: --replay " + line.replayFile + ": " + quotedName(name) +
                                    " is not the picture the session started with (" +
                                    std::to_string(recordedStart->size) + " bytes, CRC-32 " +
                                    std::to_string(recordedStart->checksum) +
                                    "): the replay starts with it all the same\n");
            }
        } catch (const posix::StartFileRefused& refused) {
            if (recordFile) recordFile->discard();
            writeTo(stderr, std::string("quildot: ") + refused.what() + "\n");
            if (!line.desktop) return 2;
            refusal = StartRefusal{refused.shownName(), refused.reason(), refused.advice()};
        }
    }

    posix::installEndSignals();
    posix::PosixConsole posixConsole;
    DesktopConsole desktopConsole(posixConsole);
    Console& console = line.desktop ? static_cast<Console&>(desktopConsole) : posixConsole;
    std::unique_ptr<Backend> backend;
    if (line.desktop) {
        // Only the window can be the console; without it there is nobody to show anything to.
        const DisplayEntry* window = findDisplay("window");
        if (window != nullptr) backend = window->open(console);
        if (!backend) {
            if (refusal) return 2;
            if (recordFile) recordFile->discard();
            writeTo(stderr, window == nullptr
                                ? "quildot: --desktop: this build has no window\n"
                                : "quildot: --desktop: no window system answers here (neither "
                                  "DISPLAY nor WAYLAND_DISPLAY names one that opens)\n");
            return 1;
        }
    } else {
        // The first display of this build that can show the picture here: a window when the
        // window system answers, the terminal view on a controlling terminal, off-screen when the
        // keys come from redirected standard input.
        backend = openFirstDisplay(console);
    }
    if (refusal) {
        Screen screen(*backend, *backend, console);
        Keyboard keyboard(*backend, console);
        showStartRefusal(screen, keyboard, *refusal);
        return 2;
    }
    // A replay does with the keys what the recorded session did: its options come with it.
    EditorOptions options{.pointer = line.pointer, .undo = line.undo};
    if (recording) options = withRecordedOptions(options, *recording);
    // The title names the file for those who draw with the pointer or opened one; a window
    // started with no option at all keeps its plain "QUILDOT", and nobody sees an off-screen one.
    options.title = backend->visible() && (line.desktop || options.pointer || !line.file.empty());
    // A replay writes only into its working folder, and keeps no copies: its pictures are the
    // recorded session's, not anybody's work. The names it may not write are told once the
    // display is given back.
    std::vector<std::string> outsideNames;
    std::optional<posix::ConfinedFileServices> confined;
    if (recording) {
        try {
            confined.emplace(
                fileServices, posix::ConfinedFileServices::Writes::InFolder,
                [&outsideNames](const std::string& path) { outsideNames.push_back(path); });
        } catch (const RuntimeError&) {
            writeTo(stderr, "quildot: --replay: the working folder cannot be told\n");
            return 2;
        }
    }
    const auto tellOutside = [&] {
        for (const std::string& path : outsideNames) {
            writeTo(stderr, "quildot: --replay: " + path + " is outside the working folder " +
                                confined->folder() + ", where a replay writes: not written\n");
        }
        outsideNames.clear();
    };
    FileServices& files = confined ? static_cast<FileServices&>(*confined) : fileServices;
    posix::PosixKeptCopies personsCopies;
    NoKeptCopies noCopies;
    KeptCopies& keptCopies = recording ? static_cast<KeptCopies&>(noCopies) : personsCopies;
    SessionPlan plan;
    plan.replay = recording ? &*recording : nullptr;
    plan.speed = line.speed;
    if (recordFile) {
        plan.record = [&recordFile](std::string_view bytes) { return recordFile->write(bytes); };
        plan.recordedStart = startRecorded;
    }
    plan.startFile = startFile.typedName;
    plan.startPath = startFile.file;
    plan.whenLost = [&] {
        personsCopies.reportFailure();
        tellOutside();
    };
    EditorSession session({*backend, console, files, keptCopies}, options, std::move(plan));
    RecordingWriter* writer = session.writer();
    if (writer != nullptr) {
        const RecordingWriter::Pending pending = writer->pending();
        recordFile->writeOnCrash(pending.data, pending.size, pending.complete, pending.writer);
    }
    const int status = session.run();
    tellOutside();
    if (writer != nullptr && writer->failed()) {
        writeTo(stderr, "quildot: --record " + line.recordFile + ": " + recordFile->failure() +
                            "; the recording ends early\n");
    }
    if (writer != nullptr && writer->events() > mostEvents) {
        writeTo(stderr, "quildot: --record " + line.recordFile + ": the session took " +
                            std::to_string(writer->events()) + " events, more than the " +
                            std::to_string(mostEvents) +
                            " a recording may hold: --replay and timelapse refuse it\n");
    }
    return status;
}
