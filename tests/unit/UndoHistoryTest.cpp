/*
 * These tests pin down how an undo history records steps, moves through them and limits its
 * memory. A step holds painted cells, a colour change or a replaced picture, and undo and redo
 * hand it back as a pointer that is null when nothing is left in that direction. Size counts the
 * steps held, undoable those before the current position. Separate cases cover the clean state,
 * sharing of equal pictures, and the dropping of the oldest steps at a byte limit.
 */
#include "editor/UndoHistory.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

using Kind = UndoHistory::Step::Kind;

// Records a one-cell step through the required sequence of begin, add and end. The cell lies at
// {x, 0}, where the move also ends.
void paint(UndoHistory& history, std::uint8_t x, std::int16_t before, std::int16_t after) {
    history.beginCells({0, 0});
    history.addCell({x, 0, before, after});
    history.endCells({static_cast<std::int16_t>(x), 0});
}

TEST(UndoHistory, StepsGoBackAndForthAndANewStepClearsRedo) {
    UndoHistory history;
    paint(history, 1, 0, 5);
    history.addColour(15, 5);
    history.beginCells({1, 0});
    history.endCells({2, 0}); // a move that changed no cell is no step
    EXPECT_EQ(history.size(), 2U);

    const auto* colour = history.undo();
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->kind, Kind::Colour);
    EXPECT_EQ(colour->colourBefore, 15);
    const auto* cells = history.undo();
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->cells, (std::vector<UndoHistory::CellChange>{{1, 0, 0, 5}}));
    EXPECT_EQ(history.undo(), nullptr);
    // Pointer equality shows that undo left the step in place and redo returned the same one. One
    // of the two steps is now undoable, the colour step still redoable.
    EXPECT_EQ(history.redo(), cells);
    EXPECT_EQ(history.undoable(), 1U);

    paint(history, 3, 0, 7); // the colour step can no longer be redone
    EXPECT_EQ(history.size(), 2U);
    EXPECT_EQ(history.redo(), nullptr);
}

TEST(UndoHistory, RevisionsMarkedCleanStayCleanWhenUndoneBackTo) {
    UndoHistory history;
    EXPECT_TRUE(history.clean()) << "the picture at start-up is new";
    paint(history, 1, 0, 5);
    EXPECT_FALSE(history.clean());
    history.markClean(); // saved
    paint(history, 2, 0, 5);
    history.addColour(15, 5);
    EXPECT_FALSE(history.clean());
    history.undo();
    EXPECT_FALSE(history.clean()) << "a colour is not part of the picture";
    history.undo();
    EXPECT_TRUE(history.clean());
    // Two revisions are clean at once, the start-up picture and the saved one, so marking the
    // second must not forget the first.
    history.undo();
    EXPECT_TRUE(history.clean()) << "back to the empty picture";
    history.redo();
    EXPECT_TRUE(history.clean()) << "redone to the saved picture";
    history.redo();
    EXPECT_FALSE(history.clean());
}

TEST(UndoHistory, AnUnchangedPictureIsHeldOnce) {
    CellGrid cells{};
    cells[2][3] = 9;
    UndoHistory history;
    const auto first = history.snapshot(5, 5, cells);
    EXPECT_EQ(first->at(2, 3), 9);
    // This compares pointers, not contents: a fresh copy with equal cells would fail.
    EXPECT_EQ(history.snapshot(5, 5, cells), first) << "nothing changed since";
    const auto loaded = UndoHistory::makePicture(5, 5, cells);
    history.addPicture(first, loaded);
    EXPECT_EQ(history.snapshot(5, 5, cells), loaded) << "what the Load left";
    const auto bytesOnce = history.bytes();
    // Two pictures were held before. This step's first picture is the one already loaded, so only
    // its second is new, and the growth must stay below the earlier total.
    history.addPicture(history.snapshot(5, 5, cells), UndoHistory::makePicture(5, 5, cells));
    EXPECT_LT(history.bytes() - bytesOnce, bytesOnce) << "the shared picture is counted once";
    EXPECT_TRUE(UndoHistory::makePicture(30, 30, CellGrid{})->cells.empty())
        << "an empty picture holds no cells";
}

TEST(UndoHistory, TenThousandStepsFitAndTheOldestGoAtTheLimit) {
    UndoHistory history;
    CellGrid cells{};
    for (int i = 0; i < 10'000; ++i) {
        // Every fifth step replaces a whole 30 x 30 picture of different cells.
        if (i % 5 == 4) {
            cells[static_cast<std::size_t>(i % 30)][0] = static_cast<std::int16_t>(i);
            cells[29][29] = 1;
            history.addPicture(UndoHistory::makePicture(30, 30, cells),
                               UndoHistory::makePicture(30, 30, CellGrid{}));
        } else {
            // At i = 0 the cell goes from 0 to 0 and still makes a step, because a cell was added;
            // the count of 10,000 relies on that.
            paint(history, static_cast<std::uint8_t>(i % 30), 0, static_cast<std::int16_t>(i));
        }
    }
    EXPECT_EQ(history.size(), 10'000U);
    EXPECT_LE(history.bytes(), UndoHistory::defaultByteLimit);

    UndoHistory small(64 * 1024);
    for (int i = 0; i < 10'000; ++i)
        paint(small, 1, 0, static_cast<std::int16_t>(i));
    EXPECT_LE(small.bytes(), 64U * 1024);
    EXPECT_LT(small.size(), 10'000U);
    // Over 100 steps in 65,536 bytes means an average below 649 bytes a step.
    EXPECT_GT(small.size(), 100U);
    const auto* newest = small.undo();
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->cells.front().after, 9'999) << "the newest steps stay";
}

// The cells of every step stay the step's own while steps are cleared for a new one and the
// oldest go at the limit: each step kept undoes to exactly the cells it painted, newest first.
TEST(UndoHistory, EachStepKeepsItsOwnCellsAsStepsComeAndGo) {
    UndoHistory history(16 * 1024);
    const auto stepOf = [](int i) {
        std::vector<UndoHistory::CellChange> cells;
        // Step 5, for example, has 5 % 4 + 1 = 2 cells, each going from 5 to 6, so neighbouring
        // steps differ in length and values.
        for (int c = 0; c <= i % 4; ++c) // steps of one to four cells
            cells.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(i % 30),
                             static_cast<std::int16_t>(i), static_cast<std::int16_t>(i + 1)});
        return cells;
    };
    const auto add = [&history](const std::vector<UndoHistory::CellChange>& cells) {
        history.beginCells({0, 0});
        for (const auto& cell : cells)
            history.addCell(cell);
        history.endCells({0, 0});
    };
    add(stepOf(1));
    add(stepOf(2));
    history.undo();
    add(stepOf(3)); // clears the step of 2 and its cells
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history.undo()->cells, stepOf(3));
    EXPECT_EQ(history.undo()->cells, stepOf(1));
    // Both steps are redone first, since adding step 4 from an earlier position would clear them.
    history.redo();
    history.redo();

    for (int i = 4; i < 2000; ++i)
        add(stepOf(i));
    ASSERT_LT(history.size(), 1000U) << "the oldest steps went";
    // Numbers run down without a gap here: with fewer than 1000 steps left, the oldest is at least
    // 1001, well past the cleared step 2.
    for (int i = 1999; history.undoable() > 0; --i) {
        ASSERT_EQ(history.undo()->cells, stepOf(i)) << "step " << i;
    }
}

} // namespace
} // namespace quildot::testing
