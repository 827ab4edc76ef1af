/*
 * Wires one editor to its host's devices, with a replay or a recording placed around the input
 * first. The constructor does nearly all the work in its initializer list, and run() then drives
 * the editor and closes the recording.
 */
#include "editor/EditorSession.h"

#include <utility>

namespace quildot {

namespace {

EditorOptions sessionOptions(EditorOptions options, const SessionPlan& plan) {
    // A replay does with the keys what the recorded session did: its options come with it.
    if (recordingBuilt && plan.replay != nullptr)
        options = withRecordedOptions(options, *plan.replay);
    return options;
}

} // namespace

// Called from within the initializer of screen_, so that the replay and the recording are set up
// before the screen, the keyboard or the editor asks the input for its console or keys. It moves
// the output and the start picture out of `plan`, which is why it takes it by non-const reference.
SessionInput& EditorSession::prepared(SessionInput& input, Replay*& replay,
                                      RecordingWriter*& writer, Backend& display,
                                      const EditorOptions& options, SessionPlan& plan) {
    if (!recordingBuilt) return input;
    if (plan.replay != nullptr) replay = &input.replay(*plan.replay, plan.speed);
    if (plan.record) {
        writer = &input.record(std::move(plan.record), display.visible(),
                               recordedOptionsOf(options), std::move(plan.recordedStart));
    }
    return input;
}

// Members are initialized in the order the header declares them: replay_ and writer_ must stay
// ahead of screen_, or their nullptr defaults would overwrite what prepared() stored. The options
// are merged before that, so a recording made during a replay notes the replayed session's options
// too.
EditorSession::EditorSession(SessionDevices devices, EditorOptions options, SessionPlan plan)
    : options_(sessionOptions(options, plan)), input_(devices.console, devices.display),
      screen_(devices.display, devices.display,
              prepared(input_, replay_, writer_, devices.display, options_, plan).console()),
      keyboard_(input_.keys(), input_.console()), lineInput_(screen_, keyboard_),
      files_(devices.fileServices),
      editor_({screen_, keyboard_, lineInput_, files_, input_.console(), input_.keys(),
               devices.display, devices.keptCopies},
              options_),
      whenLost_(std::move(plan.whenLost)) {
    if (recordingBuilt && writer_ != nullptr) keyboard_.setTap(*writer_);
    editor_.loadAtStart(std::move(plan.startFile), std::move(plan.startPath));
    // The handler captures `this`, so the display must not call it once the session is destroyed.
    devices.display.whenLost([this] {
        editor_.endWithoutDisplay();
        if (recordingBuilt && writer_ != nullptr) writer_->finish();
        if (whenLost_) whenLost_();
    });
}

// May sleep: built to wait for the page in the browser.
int EditorSession::run() {
    const int status = editor_.run();
    // Finished only once the editor has returned, so that input taken during its end sequence
    // still reaches the recording.
    if (recordingBuilt && writer_ != nullptr) writer_->finish();
    return status;
}

} // namespace quildot
