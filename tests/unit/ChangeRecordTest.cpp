#include "editor/ChangeRecord.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace quildot::testing {
namespace {

// A step is its scope: what is painted while it lives is one step, ended where the cursor is
// when it goes; a step that an error leaves is not kept, and its cells still count as unsaved.
TEST(ChangeRecord, AStepIsItsScopeAndAnErrorLeavesNone) {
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
    EXPECT_EQ(record.history().size(), 1U);
    EXPECT_TRUE(record.unsaved());

    const auto* step = record.undo();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->cursorAfter, (UndoHistory::Cursor{2, 0}));
    EXPECT_EQ(step->cells, (std::vector<UndoHistory::CellChange>{{1, 0, 0, 5}}));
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
