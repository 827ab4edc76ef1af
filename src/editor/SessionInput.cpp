/*
 * Translates between option switches and their recorded names through one shared table, and builds
 * the replay and the writer that a session's input runs through.
 */
#include "editor/SessionInput.h"

#include "editor/OptionTable.h"

namespace quildot {

EditorOptions withRecordedOptions(EditorOptions options, const RecordingText& recording) {
    if (recording.version < 2) options.toolKeys = false;
    for (const std::string& option : recording.header.options) {
        for (const EditorSwitch& given : editorSwitches) {
            // Switches are only turned on here: one the header leaves out keeps its value, and an
            // unmatched name is ignored.
            if (given.turnsOn != nullptr && option == given.recorded) options.*given.turnsOn = true;
        }
    }
    return options;
}

std::vector<std::string> recordedOptionsOf(const EditorOptions& options) {
    std::vector<std::string> names;
    for (const EditorSwitch& given : editorSwitches) {
        if (given.turnsOn != nullptr && options.*given.turnsOn) names.emplace_back(given.recorded);
    }
    return names;
}

Replay& SessionInput::replay(const RecordingText& recording, double speed) {
    replay_.emplace(recording, speed, display_);
    // Wraps the console in use so far, so it has to come before console_ is redirected below.
    replayConsole_.emplace(*replay_, *console_);
    replayKeys_.emplace(*replay_, display_);
    console_ = &*replayConsole_;
    keys_ = &*replayKeys_;
    return *replay_;
}

RecordingWriter& SessionInput::record(RecordingWriter::Output output, bool displayShown,
                                      std::vector<std::string> options,
                                      std::optional<RecordedFile> startFile) {
    // After replay(), console_ is the replay's console, and the header takes its two terminal
    // answers from there.
    const RecordingHeader header{console_->stdinIsTerminal(), console_->stdoutIsTerminal(),
                                 displayShown, std::move(options), std::move(startFile)};
    writer_.emplace(std::move(output), header);
    return *writer_;
}

} // namespace quildot
