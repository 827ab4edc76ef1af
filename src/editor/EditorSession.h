#pragma once

#include "editor/Editor.h"
#include "editor/SessionInput.h"
#include "platform/Backend.h"
#include "platform/FileServices.h"
#include "runtime/FileName.h"

#include <functional>
#include <optional>
#include <string>

namespace quildot {

// The browser's page neither records nor replays: its build leaves both out, and the site the
// browser downloads stays small.
#ifdef __EMSCRIPTEN__
inline constexpr bool recordingBuilt = false;
#else
inline constexpr bool recordingBuilt = true;
#endif

// What a session runs on, from its host: the display with its keys and sound, standard input and
// output, the file system, and where a picture thrown away unsaved goes.
struct SessionDevices {
    Backend& display;
    Console& console;
    FileServices& fileServices;
    KeptCopies& keptCopies;
};

// What a session does besides editing what is typed. Nothing of it, unless given (and neither
// recording nor replay where they are not built).
struct SessionPlan {
    // The keys come from this recording, `speed` times as fast as recorded (0: at once), and the
    // options it was made with are on as well. It must outlive the session.
    const RecordingText* replay = nullptr;
    double speed = 1;
    // Everything the editor takes goes here as a recording, as the session goes; the recording
    // names `recordedStart`, the picture the session starts with.
    RecordingWriter::Output record;
    std::optional<RecordedFile> recordedStart;
    // The picture loaded after the title key, as L with this name typed would; with `startPath`,
    // that file is opened instead of the name (see Editor::loadAtStart).
    std::string startFile;
    std::optional<FileName> startPath;
    // Called when the display is lost for good, after the editor has ended without it and the
    // recording is finished: what the host still has to say before the process ends.
    std::function<void()> whenLost;
};

// The whole editor as every host runs it (the program, the browser's entry, the time-lapse, the
// fuzz targets, the benchmarks, the tests in process): the screen, the keyboard and the line
// editor on the host's display and console, the record files on its file services, a replay or
// a recording around the keys, and the end without the display.
class EditorSession {
public:
    EditorSession(SessionDevices devices, EditorOptions options, SessionPlan plan = {});
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // The editor's whole run, the recording finished after it. Returns the exit status.
    int run();

    Editor& editor() { return editor_; }
    Screen& screen() { return screen_; }
    Keyboard& keyboard() { return keyboard_; }
    LineInput& lineInput() { return lineInput_; }
    RecordFileTable& files() { return files_; }
    // The replay of the plan, or nullptr.
    Replay* replay() { return replay_; }
    // The recording of the plan, or nullptr.
    RecordingWriter* writer() { return writer_; }

private:
    // The session's input, its replay and its recording set up as `plan` asks.
    static SessionInput& prepared(SessionInput& input, Replay*& replay, RecordingWriter*& writer,
                                  Backend& display, const EditorOptions& options,
                                  SessionPlan& plan);

    Replay* replay_ = nullptr;
    RecordingWriter* writer_ = nullptr;
    EditorOptions options_;
    SessionInput input_;
    Screen screen_;
    Keyboard keyboard_;
    LineInput lineInput_;
    RecordFileTable files_;
    Editor editor_;
    std::function<void()> whenLost_;
};

} // namespace quildot
