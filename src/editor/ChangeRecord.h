#pragma once

#include "editor/EditorState.h"
#include "editor/UndoHistory.h"

#include <exception>
#include <memory>
#include <utility>

namespace quildot {

// The one record of the changes to the picture: every painted cell and every whole picture
// replaced (New, a new size, Load) goes through it. It knows whether the picture holds changes
// no Save has written, and, when it keeps the undo history, the steps to undo and redo.
//
// A step is a scope: a CellStep or a PictureStep taken before the change ends the step when it
// goes. The cells a CellStep saw painted are in the picture, so they are a step whichever way its
// scope ends; a picture that an error (which ends the program) left half replaced is no step.
class ChangeRecord {
public:
    explicit ChangeRecord(bool keepSteps);

    [[nodiscard]] bool keepsSteps() const { return history_ != nullptr; }
    // Only when it keeps the steps.
    [[nodiscard]] const UndoHistory& history() const { return *history_; }

    // Whether a cell changed since the picture was last saved, loaded or made new.
    [[nodiscard]] bool unsaved() const { return unsaved_; }

    // Cell (x, y) painted colour `after` over `before`; nothing when the colour stays.
    void painted(std::int16_t x, std::int16_t y, std::int16_t before, std::int16_t after) {
        if (before == after) return;
        unsaved_ = true;
        if (keepsSteps()) {
            history_->addCell(
                {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), before, after});
        }
    }

    // The cells painted while it lives are one step, from the cursor at `before` to where the
    // cursor is in `state` when it goes. Made when the record keeps no steps, it does nothing.
    class CellStep {
    public:
        CellStep() = default;
        CellStep(CellStep&& other) noexcept
            : record_(std::exchange(other.record_, nullptr)), state_(other.state_) {}
        CellStep& operator=(CellStep&&) = delete;
        ~CellStep() {
            if (record_ != nullptr) record_->history_->endCells({state_->cursorX, state_->cursorY});
        }

    private:
        friend class ChangeRecord;
        CellStep(ChangeRecord& record, const EditorState& state)
            : record_(&record), state_(&state) {}
        ChangeRecord* record_ = nullptr;
        const EditorState* state_ = nullptr;
    };
    [[nodiscard]] CellStep cellStep(UndoHistory::Cursor before, const EditorState& state) {
        if (!keepsSteps()) return {};
        history_->beginCells(before);
        return {*this, state};
    }

    // The picture in `state` replaced while it lives: the pictures before and after are one
    // step, and the picture it leaves holds no unsaved changes (made new or loaded).
    class PictureStep {
    public:
        PictureStep(const PictureStep&) = delete;
        PictureStep& operator=(const PictureStep&) = delete;
        ~PictureStep();

    private:
        friend class ChangeRecord;
        PictureStep(ChangeRecord& record, const EditorState& state);
        ChangeRecord& record_;
        const EditorState& state_;
        int exceptions_;
    };
    [[nodiscard]] PictureStep pictureStep(const EditorState& state) { return {*this, state}; }

    // The current colour changed from `before` to `after` by a pick (the picture stays).
    void colourPicked(std::int16_t before, std::int16_t after) {
        if (keepsSteps() && before != after) history_->addColour(before, after);
    }

    // The picture as it is now is in a file.
    void saved();
    // The picture is about to be thrown away: whether it held unsaved changes, which it no
    // longer does.
    bool discarded() {
        const bool unsaved = unsaved_;
        unsaved_ = false;
        return unsaved;
    }
    // After a tool showed cells and gave them back: the picture holds unsaved changes when it
    // did before the tool or the tool's cells changed it.
    void settle(bool unsavedBefore, bool changed) { unsaved_ = unsavedBefore || changed; }

    // The step to draw backwards or again, or nullptr. Once it is drawn, followHistory().
    const UndoHistory::Step* undo() { return history_->undo(); }
    const UndoHistory::Step* redo() { return history_->redo(); }
    // After an undo or a redo is drawn: the picture holds unsaved changes unless the history
    // stands at a picture that was saved, loaded or made new.
    void followHistory() { unsaved_ = !history_->clean(); }

private:
    bool unsaved_ = false;
    std::unique_ptr<UndoHistory> history_; // made only to keep the steps
};

} // namespace quildot
