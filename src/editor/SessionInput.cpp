#include "editor/SessionInput.h"

namespace quildot {

Replay& SessionInput::replay(const Recording& recording, double speed) {
    replay_.emplace(recording, speed, display_);
    replayConsole_.emplace(*replay_, *console_);
    replayKeys_.emplace(*replay_, display_);
    console_ = &*replayConsole_;
    keys_ = &*replayKeys_;
    endKeys_ = keys_;
    return *replay_;
}

RecordingWriter& SessionInput::record(RecordingWriter::Output output, bool displayShown,
                                      std::vector<std::string> options) {
    const RecordingHeader header{console_->stdinIsTerminal(), console_->stdoutIsTerminal(),
                                 displayShown, std::move(options)};
    writer_.emplace(std::move(output), header);
    recordingKeys_.emplace(*keys_, *writer_);
    endKeys_ = &*recordingKeys_;
    return *writer_;
}

} // namespace quildot
