/*
 * Hands the undo history the picture as it was before and after a replacement, and marks the
 * history clean after that and after a save.
 */
#include "editor/ChangeRecord.h"

namespace quildot {

ChangeRecord::ChangeRecord(bool keepSteps) {
    if (keepSteps) history_ = std::make_unique<UndoHistory>();
}

ChangeRecord::PictureStep::PictureStep(ChangeRecord& record, const EditorState& state)
    : record_(record), state_(state), exceptions_(std::uncaught_exceptions()) {
    if (record_.keepsSteps())
        record_.history_->beginPicture(state.width, state.height, state.cells);
}

ChangeRecord::PictureStep::~PictureStep() {
    // More exceptions in flight than at construction means this scope is being unwound.
    if (std::uncaught_exceptions() > exceptions_ || !record_.keepsSteps()) return;
    record_.history_->endPicture(state_.width, state_.height, state_.cells);
    record_.history_->markClean();
}

void ChangeRecord::saved() {
    unsaved_ = false; // the file holds every change now
    if (keepsSteps()) history_->markClean();
}

} // namespace quildot
