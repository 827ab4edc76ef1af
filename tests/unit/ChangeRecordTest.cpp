#include "editor/ChangeRecord.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace quildot::testing {
namespace {

// A step is its scope: what is painted while it lives is one step, ended where the cursor is
// when it goes, also when an error ends the scope; a picture an error left half replaced is no
// step.
TEST(ChangeRecord, AStepIsItsScope) {
    ChangeRecord record(true);
    EditorState state;
    {
        const ChangeRecord::CellStep step = record.cellStep({0, 0}, state);
        record.painted(1, 0, 0, 5);
        record.painted(2, 0, 7, 7); // the same colour: no change
        state.cursorX = 2;
    }
    ASSERT_EQ(record.history().size(), 1U);
    EXPECT_TRUE(record.unsaved());
    record.saved();
    EXPECT_FALSE(record.unsaved());
    try {
        const ChangeRecord::CellStep step = record.cellStep({2, 0}, state);
        record.painted(3, 0, 0, 5);
        throw std::runtime_error("the program ends");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(record.history().size(), 2U) << "the painted cell is in the picture";
    EXPECT_TRUE(record.unsaved());
    try {
        const ChangeRecord::PictureStep step = record.pictureStep(state);
        state.cells[0][0] = 9;
        throw std::runtime_error("the file ends early");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(record.history().size(), 2U) << "a half-loaded picture";

    record.undo();
    const auto* step = record.undo();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->cursorAfter, (UndoHistory::Cursor{2, 0}));
    EXPECT_EQ(step->cells, (std::vector<UndoHistory::CellChange>{{1, 0, 0, 5}}));
    {
        const ChangeRecord::PictureStep picture = record.pictureStep(state);
        state.cells[0][0] = 4;
    }
    EXPECT_EQ(record.history().size(), 1U) << "a picture replaced: what could be redone went";
}

// Without the history, the record still knows what is unsaved: a replaced picture is new, and
// one thrown away says once that it held changes.
TEST(ChangeRecord, UnsavedWithoutTheHistory) {
    ChangeRecord record(false);
    EditorState state;
    EXPECT_FALSE(record.keepsSteps());
    {
        const ChangeRecord::CellStep step = record.cellStep({0, 0}, state);
        record.painted(0, 0, 0, 3);
    }
    EXPECT_TRUE(record.unsaved());
    EXPECT_TRUE(record.discarded());
    EXPECT_FALSE(record.discarded());
    record.painted(0, 0, 3, 4);
    record.settle(false, false); // a tool gave back every cell it showed
    EXPECT_FALSE(record.unsaved());
}

} // namespace
} // namespace quildot::testing
