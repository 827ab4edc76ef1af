// The pointer's tools against the same cells painted by keys: the screen, the state and the saved
// file come out the same, each use of a tool is one undo step, and none of it exists without the
// pointer.
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quildot::testing {
namespace {

using Action = PointerEvent::Action;
using Button = PointerEvent::Button;
using Script = std::function<void(ScriptedBackend&)>;
using Cells = std::vector<CellPlace>;
using Waiting = EditorStatus::Waiting;

constexpr EditorOptions pointerOnly{true, false, false};
constexpr EditorOptions both{true, true, false};
constexpr KeyPair ctrlZ{26, 44};

PointerEvent at(Action action, CellPlace cell, Button button = Button::Primary,
                bool shift = false) {
    return {action, button, static_cast<std::int16_t>(5 * cell.x + 2),
            static_cast<std::int16_t>(5 * cell.y + 2), shift};
}

// A press, the moves and a release at the last cell given.
void drag(ScriptedBackend& k, const Cells& cells, Button button = Button::Primary,
          bool shift = false) {
    k.point({at(Action::Press, cells.front(), button, shift)});
    for (std::size_t i = 1; i < cells.size(); ++i)
        k.point({at(Action::Move, cells[i], button, shift)});
    k.point({at(Action::Release, cells.back(), button, shift)});
}

void click(ScriptedBackend& k, CellPlace cell, Button button = Button::Primary,
           bool shift = false) {
    drag(k, {cell}, button, shift);
}

void tool(ScriptedBackend& k, Tool chosen) {
    k.choose({PanelChoice::Kind::Tool, static_cast<std::uint8_t>(chosen)});
}

void typeColour(ScriptedBackend& k, std::string_view number) {
    k.type("c");
    k.type(number);
    k.type({keys::enter});
}

// Paints cells by keys alone, in order, each by one draw-mode move onto it from its neighbour
// with draw mode off on the way; the cursor ends on the last cell, draw mode off. `cursor` is
// where the cursor is, and follows it.
void paintByKeys(ScriptedBackend& k, CellPlace& cursor, const Cells& cells) {
    const auto moveTo = [&k, &cursor](CellPlace to) {
        for (; cursor.x < to.x; ++cursor.x)
            k.type({keys::right});
        for (; cursor.x > to.x; --cursor.x)
            k.type({keys::left});
        for (; cursor.y < to.y; ++cursor.y)
            k.type({keys::down});
        for (; cursor.y > to.y; --cursor.y)
            k.type({keys::up});
    };
    for (const CellPlace cell : cells) {
        moveTo(cell.x > 0 ? CellPlace{cell.x - 1, cell.y} : CellPlace{cell.x + 1, cell.y});
        k.type({keys::enter, cell.x > 0 ? keys::right : keys::left, keys::enter});
        cursor = cell;
    }
}

struct Ran {
    std::unique_ptr<EditorHarness> harness;
    std::vector<std::uint8_t> saved;
};

// Runs the editor through the title key, the script and a Save as `name`, in a scratch folder.
Ran run(EditorOptions options, const Script& script, std::string name = "P") {
    const ScratchDirectory scratch;
    Ran ran{std::make_unique<EditorHarness>(options), {}};
    ran.harness->keys.type("x");
    script(ran.harness->keys);
    ran.harness->keys.type("s" + name + "\r");
    ran.harness->run();
    ran.saved = readBytes(scratch.path() / name);
    return ran;
}

void expectSame(const Ran& actual, const Ran& expected) {
    const EditorState& a = actual.harness->editor.state();
    const EditorState& e = expected.harness->editor.state();
    EXPECT_TRUE(actual.harness->pixels() == expected.harness->pixels()) << "the screens differ";
    EXPECT_EQ(a.cursorX, e.cursorX);
    EXPECT_EQ(a.cursorY, e.cursorY);
    EXPECT_EQ(a.cells, e.cells);
    EXPECT_EQ(a.color, e.color);
    EXPECT_FALSE(expected.saved.empty());
    EXPECT_EQ(actual.saved, expected.saved) << "the saved files differ";
}

std::set<std::pair<int, int>> cellsOfColour(const EditorHarness& h, std::int16_t colour) {
    std::set<std::pair<int, int>> found;
    const EditorState& s = h.editor.state();
    for (int x = 0; x < cellGridSize; ++x)
        for (int y = 0; y < cellGridSize; ++y)
            if (s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == colour)
                found.insert({x, y});
    return found;
}

std::set<std::pair<int, int>> setOf(const Cells& cells) {
    std::set<std::pair<int, int>> set;
    for (const CellPlace cell : cells)
        set.insert({cell.x, cell.y});
    return set;
}

// A background for the tools to paint over and give back: row 3 and column 4 in colour 9.
void background(ScriptedBackend& k, CellPlace& cursor) {
    typeColour(k, "9");
    Cells cells;
    for (int x = 0; x < 12; ++x)
        cells.push_back({x, 3});
    for (int y = 0; y < 12; ++y)
        cells.push_back({4, y});
    paintByKeys(k, cursor, cells);
}

TEST(PointerTools, ALineWanderingBeforeItsReleaseLeavesTheCellsKeysWouldPaint) {
    // The line from (1, 1) to (5, 3), after its end went by (12, 9) and the last column: the cells
    // it showed on the way have their colour back, those of the background included, and it ends
    // where the button was let go.
    const Ran line = run(pointerOnly, [](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        typeColour(k, "40");
        tool(k, Tool::Line);
        k.point({at(Action::Press, {1, 1}), at(Action::Move, {12, 9}),
                 PointerEvent{Action::Move, Button::Primary, 300, 100},
                 at(Action::Release, {5, 3})}); // let go where no move was reported
    });
    const Ran keys = run({}, [](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        typeColour(k, "40");
        paintByKeys(k, cursor, {{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}});
    });
    expectSame(line, keys);

    // While the button is held the line to where the pointer is now is on the screen; a key (the
    // Save here) ends the line as it is.
    const Ran held = run(pointerOnly, [](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        typeColour(k, "40");
        tool(k, Tool::Line);
        k.point({at(Action::Press, {1, 1}), at(Action::Move, {5, 3}), at(Action::Move, {12, 9})});
    });
    const Ran toThere = run({}, [](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        typeColour(k, "40");
        Cells cells{{1, 1}};
        forLineCells({1, 1}, {12, 9}, [&cells](CellPlace cell) { cells.push_back(cell); });
        paintByKeys(k, cursor, cells);
    });
    expectSame(held, toThere);
}

TEST(PointerTools, RectanglesOutlinedAndFilledEndOnTheCornerLetGo) {
    Cells outline;
    Cells filled;
    for (int y = 2; y <= 5; ++y) {
        for (int x = 3; x <= 8; ++x) {
            if (x == 3 && y == 2) continue; // the corner let go comes last
            filled.push_back({x, y});
            if (x == 3 || x == 8 || y == 2 || y == 5) outline.push_back({x, y});
        }
    }
    outline.push_back({3, 2});
    filled.push_back({3, 2});
    for (const bool fill : {false, true}) {
        const Ran rectangle = run(pointerOnly, [fill](ScriptedBackend& k) {
            CellPlace cursor{};
            background(k, cursor);
            typeColour(k, "40");
            k.type(fill ? "37" : "3"); // the rectangle by its key, the filled switch by its own
            drag(k, {{8, 5}, {1, 0}, {10, 10}, {3, 2}});
        });
        const Ran keys = run({}, [&](ScriptedBackend& k) {
            CellPlace cursor{};
            background(k, cursor);
            typeColour(k, "40");
            paintByKeys(k, cursor, fill ? filled : outline);
        });
        SCOPED_TRACE(fill ? "filled" : "outline");
        expectSame(rectangle, keys);
    }
}

TEST(PointerTools, FillPaintsTheSideJoinedRegionOfThePressedCellsColour) {
    // A ring of colour 9 round (3, 3)...(5, 5) on a 9 x 7 picture, with one cell of the ring's
    // inside already 9 and a cell outside touching the ring only at its corner.
    const auto picture = [](ScriptedBackend& k, CellPlace& cursor) {
        k.type("g9\r7\r");
        typeColour(k, "9");
        Cells ring;
        for (int x = 2; x <= 6; ++x) {
            ring.push_back({x, 2});
            ring.push_back({x, 6});
        }
        for (int y = 3; y <= 5; ++y) {
            ring.push_back({2, y});
            ring.push_back({6, y});
        }
        ring.push_back({4, 4});
        ring.push_back({7, 1}); // diagonal to the ring's corner: not joined to it
        paintByKeys(k, cursor, ring);
    };
    struct Case {
        const char* what;
        CellPlace pressed;
        Button button;
        Tool chosen;
    };
    const Case cases[] = {
        {"the ring's inside, round the 9 in its middle", {3, 3}, Button::Primary, Tool::Fill},
        {"the outside, a region with a hole, from the edge", {8, 6}, Button::Primary, Tool::Fill},
        {"the ring itself, with the middle button and the pencil",
         {2, 2},
         Button::Middle,
         Tool::Pencil},
        {"a lone cell in the corner, with the middle button and the line",
         {7, 1},
         Button::Middle,
         Tool::Line},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran filled = run(pointerOnly, [&](ScriptedBackend& k) {
            CellPlace cursor{};
            picture(k, cursor);
            typeColour(k, "40");
            tool(k, c.chosen);
            click(k, c.pressed, c.button);
        });
        // The region, found on the picture before the fill, painted by keys row by row with the
        // pressed cell last.
        const Ran before = run({}, [&](ScriptedBackend& k) {
            CellPlace cursor{};
            picture(k, cursor);
        });
        const EditorState& s = before.harness->editor.state();
        const auto colour = [&s](int x, int y) {
            return s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
        };
        std::set<std::pair<int, int>> region{{c.pressed.x, c.pressed.y}};
        for (bool grew = true; grew;) {
            grew = false;
            for (int x = 0; x < 9; ++x) {
                for (int y = 0; y < 7; ++y) {
                    if (region.contains({x, y}) || colour(x, y) != colour(c.pressed.x, c.pressed.y))
                        continue;
                    if (region.contains({x - 1, y}) || region.contains({x + 1, y}) ||
                        region.contains({x, y - 1}) || region.contains({x, y + 1})) {
                        region.insert({x, y});
                        grew = true;
                    }
                }
            }
        }
        Cells cells;
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                if (region.contains({x, y}) && CellPlace{x, y} != c.pressed)
                    cells.push_back({x, y});
        cells.push_back(c.pressed);
        const Ran keys = run({}, [&](ScriptedBackend& k) {
            CellPlace cursor{};
            picture(k, cursor);
            typeColour(k, "40");
            paintByKeys(k, cursor, cells);
        });
        expectSame(filled, keys);
        EXPECT_EQ(cellsOfColour(*filled.harness, 40).size(), region.size());
        EXPECT_EQ(filled.harness->editor.state().cells[9][0], 0) << "beside the picture";
    }
}

TEST(PointerTools, FillOverTheWholePictureAndPickAsTheSecondaryButton) {
    const Ran filled = run(pointerOnly, [](ScriptedBackend& k) {
        k.type("g30\r30\r");
        typeColour(k, "40");
        k.type("4");
        click(k, {29, 29});
        k.type("5");
        typeColour(k, "3");
        click(k, {0, 0}); // the pick tool takes 40 back
    });
    EXPECT_EQ(cellsOfColour(*filled.harness, 40).size(), 900U)
        << "every cell of the 30 x 30 picture, and none of the grid's spare row and column";
    EXPECT_EQ(filled.harness->editor.state().color, 40);
    EXPECT_EQ(filled.harness->editor.state().cursorX, 29);
}

// Each stroke as the cells the pointer moves through; what stays painted.
struct Stroke {
    const char* what;
    std::vector<Cells> strokes;
    Cells painted;
};

TEST(PointerTools, APixelPerfectStrokeGivesBackTheCornerOfEveryL) {
    const Stroke cases[] = {
        {"a staircase is a one-cell diagonal",
         {{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {2, 3}, {3, 3}}},
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"a straight line stays whole",
         {{{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
         {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"a corner turned in one stroke loses its corner cell",
         {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
         {{0, 0}, {1, 0}, {2, 1}, {2, 2}}},
        {"a square's corner drawn as two strokes stays",
         {{{0, 0}, {1, 0}, {2, 0}}, {{2, 0}, {2, 1}, {2, 2}}},
         {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}},
        {"back and forth is no L, but a turn at the cell come back to is",
         {{{0, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
         {{1, 0}, {0, 1}, {0, 2}}},
        {"a jump of the pointer is filled in before the rule looks",
         {{{0, 5}, {3, 8}, {3, 9}}},
         {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {3, 9}}},
    };
    for (const Stroke& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran perfect = run(pointerOnly, [&](ScriptedBackend& k) {
            k.type("6");
            typeColour(k, "40");
            for (const Cells& stroke : c.strokes)
                drag(k, stroke);
        });
        EXPECT_EQ(cellsOfColour(*perfect.harness, 40), setOf(c.painted));
        EXPECT_EQ(perfect.harness->editor.state().cursorX, c.strokes.back().back().x);
        EXPECT_EQ(perfect.harness->editor.state().cursorY, c.strokes.back().back().y);
    }
    // The corner gets its colour before the stroke, on the screen as keys would leave it; the
    // plain pencil keeps every cell.
    const Cells staircase{{0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}};
    const Ran perfect = run(pointerOnly, [&](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        k.type("6");
        typeColour(k, "40");
        drag(k, staircase);
    });
    const Ran keys = run({}, [](ScriptedBackend& k) {
        CellPlace cursor{};
        background(k, cursor);
        typeColour(k, "40");
        paintByKeys(k, cursor, {{0, 2}, {1, 3}, {2, 4}});
    });
    expectSame(perfect, keys);
    const Ran plain = run(pointerOnly, [&](ScriptedBackend& k) {
        k.type("66"); // on and off again
        typeColour(k, "40");
        drag(k, staircase);
    });
    EXPECT_EQ(cellsOfColour(*plain.harness, 40), setOf(staircase));
}

TEST(PointerTools, ShiftPressDrawsTheLineFromTheLastCellPaintedWithAnyTool) {
    struct Case {
        const char* what;
        Script step; // leaves the last cell painted at `from`
        CellPlace from;
    };
    const Case cases[] = {
        {"a draw-mode move",
         [](ScriptedBackend& k) {
             k.type({keys::enter, keys::right, keys::down, keys::enter});
         },
         {1, 1}},
        {"a pencil stroke",
         [](ScriptedBackend& k) {
             drag(k, {{2, 2}, {6, 2}});
         },
         {6, 2}},
        {"a pixel-perfect stroke",
         [](ScriptedBackend& k) {
             k.type("6");
             drag(k, {{2, 2}, {3, 2}, {3, 3}});
         },
         {3, 3}},
        {"a line",
         [](ScriptedBackend& k) {
             k.type("2");
             drag(k, {{0, 9}, {7, 4}});
         },
         {7, 4}},
        {"a rectangle",
         [](ScriptedBackend& k) {
             k.type("3");
             drag(k, {{9, 9}, {2, 5}});
         },
         {2, 5}},
        {"a fill, at the cell pressed",
         [](ScriptedBackend& k) {
             k.type("4");
             click(k, {8, 1});
         },
         {8, 1}},
        {"a Shift+press itself",
         [](ScriptedBackend& k) {
             click(k, {0, 0});
             click(k, {5, 0}, Button::Primary, true);
         },
         {5, 0}},
        {"a pick changes nothing of it",
         [](ScriptedBackend& k) {
             click(k, {3, 8});
             click(k, {20, 20}, Button::Secondary);
         },
         {3, 8}},
    };
    for (const Tool chosen : {Tool::Pencil, Tool::Line, Tool::Rectangle, Tool::Fill, Tool::Pick}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", then Shift with tool " +
                         std::to_string(static_cast<int>(chosen)));
            const Ran shifted = run(pointerOnly, [&](ScriptedBackend& k) {
                c.step(k);
                typeColour(k, "40");
                tool(k, chosen);
                drag(k, {{12, 10}, {14, 14}, {12, 9}}, Button::Primary, true);
            });
            Cells line{c.from};
            forLineCells(c.from, {12, 9}, [&line](CellPlace cell) { line.push_back(cell); });
            EXPECT_EQ(cellsOfColour(*shifted.harness, 40), setOf(line));
            EXPECT_EQ(shifted.harness->editor.state().cursorX, 12);
            EXPECT_EQ(shifted.harness->editor.state().cursorY, 9);
        }
    }
    // Before anything was painted, Shift+press is the tool's own press.
    const Ran first = run(pointerOnly, [](ScriptedBackend& k) {
        typeColour(k, "40");
        click(k, {4, 4}, Button::Primary, true);
    });
    EXPECT_EQ(cellsOfColour(*first.harness, 40), setOf({{4, 4}}));
}

TEST(PointerTools, EachUseIsOneUndoStepAndAUseThatChangesNothingMakesNone) {
    struct Case {
        const char* what;
        Script use;
        std::size_t steps;
    };
    const Case cases[] = {
        {"a line",
         [](ScriptedBackend& k) {
             k.type("2");
             drag(k, {{0, 0}, {9, 9}, {3, 1}});
         },
         1},
        {"a rectangle",
         [](ScriptedBackend& k) {
             k.type("3");
             drag(k, {{0, 0}, {5, 5}});
         },
         1},
        {"a fill",
         [](ScriptedBackend& k) {
             k.type("4");
             click(k, {7, 7});
         },
         1},
        {"a middle-button fill",
         [](ScriptedBackend& k) {
             click(k, {7, 7}, Button::Middle);
         },
         1},
        {"a pixel-perfect stroke",
         [](ScriptedBackend& k) {
             k.type("6");
             drag(k, {{0, 5}, {1, 5}, {1, 6}, {2, 6}});
         },
         1},
        {"a Shift line",
         [](ScriptedBackend& k) {
             click(k, {0, 0});
             click(k, {6, 6}, Button::Primary, true);
         },
         2},
        // Over the cells painted 15 already: a line that showed new cells on the way but ends on
        // painted ones, a fill of the colour it already has, a pick tool's press.
        {"a line back onto painted cells",
         [](ScriptedBackend& k) {
             k.type("2");
             drag(k, {{0, 3}, {9, 9}, {3, 3}});
         },
         0},
        {"a fill of the current colour",
         [](ScriptedBackend& k) {
             k.type("4");
             click(k, {1, 3});
         },
         0},
        {"a pixel-perfect stroke from a painted cell",
         [](ScriptedBackend& k) {
             k.type("6");
             drag(k, {{0, 3}, {0, 4}, {1, 4}});
         },
         1},
    };
    // Row 3 of four cells painted 15 by keys, the first step.
    const auto row = [](ScriptedBackend& k) {
        CellPlace cursor{};
        paintByKeys(k, cursor, {{0, 3}, {1, 3}, {2, 3}, {3, 3}});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran before = run(both, [&](ScriptedBackend& k) { row(k); });
        const std::size_t start = before.harness->editor.history().undoable();
        const Ran used = run(both, [&](ScriptedBackend& k) {
            row(k);
            c.use(k);
        });
        EXPECT_EQ(used.harness->editor.history().undoable(), start + c.steps);
        const Ran undone = run(both, [&](ScriptedBackend& k) {
            row(k);
            c.use(k);
            for (std::size_t i = 0; i < c.steps; ++i)
                k.type({ctrlZ});
        });
        EXPECT_EQ(undone.harness->editor.state().cells, before.harness->editor.state().cells);
        // A use without a step still moved the cursor, as a click of the pencil does.
        if (c.steps > 0) {
            EXPECT_TRUE(undone.harness->pixels() == before.harness->pixels())
                << "the screens differ";
        }
    }
    // A line that only showed cells on the way leaves a saved picture without unsaved changes.
    const ScratchDirectory scratch;
    const auto h = std::make_unique<EditorHarness>(pointerOnly);
    h->keys.type("x");
    row(h->keys);
    h->keys.type("sP\r2");
    drag(h->keys, {{0, 3}, {9, 9}, {3, 3}});
    h->run();
    EXPECT_FALSE(h->editor.unsavedChanges());
}

TEST(PointerTools, TheToolKeysAndThePanelMeanNothingWithoutThePointer) {
    const Ran typed = run({}, [](ScriptedBackend& k) {
        k.type("1234567");
        k.choose({PanelChoice::Kind::Tool, static_cast<std::uint8_t>(Tool::Fill)});
        click(k, {3, 3}, Button::Middle);
        k.type({keys::enter, keys::right, keys::enter});
    });
    const Ran plain = run({}, [](ScriptedBackend& k) {
        k.type({keys::enter, keys::right, keys::enter});
    });
    expectSame(typed, plain);
    EXPECT_TRUE(typed.harness->keys.statuses().empty());

    // A replay of a recording from before the tool keys: 2 chooses no line there.
    EditorOptions old = pointerOnly;
    old.toolKeys = false;
    const Ran replayed = run(old, [](ScriptedBackend& k) {
        k.type("2");
        drag(k, {{0, 0}, {4, 0}, {4, 4}});
    });
    EXPECT_EQ(cellsOfColour(*replayed.harness, 15).size(), 9U) << "a stroke, not a line";
}

TEST(PointerTools, TheStatusFollowsColourToolSwitchesAndWhatTheEditorWaitsFor) {
    const Ran ran = run(pointerOnly, [](ScriptedBackend& k) {
        k.type("c");
        k.type("40\r");
        k.type("3");
        k.choose({PanelChoice::Kind::FilledRectangle, 1});
        k.choose({PanelChoice::Kind::FilledRectangle, 1}); // no change, nothing told
        k.type("6");
        click(k, {2, 2}, Button::Secondary); // colour 0
    });
    const std::vector<EditorStatus> expected{
        {15, Tool::Pencil, false, false, Waiting::Busy},
        {15, Tool::Pencil, false, false, Waiting::Command},
        {15, Tool::Pencil, false, false, Waiting::ColourQuestion},
        {40, Tool::Pencil, false, false, Waiting::Command},
        {40, Tool::Rectangle, false, false, Waiting::Command},
        {40, Tool::Rectangle, false, true, Waiting::Command},
        {40, Tool::Rectangle, true, true, Waiting::Command},
        {0, Tool::Rectangle, true, true, Waiting::Command},
        {0, Tool::Rectangle, true, true, Waiting::OtherQuestion}, // the Save's file name
        {0, Tool::Rectangle, true, true, Waiting::Command},
    };
    const auto& told = ran.harness->keys.statuses();
    ASSERT_GE(told.size(), expected.size());
    EXPECT_EQ(std::vector<EditorStatus>(told.begin(), told.begin() + expected.size()), expected);
    EXPECT_EQ(told.back().waiting, Waiting::Busy) << "the end";
}

} // namespace
} // namespace quildot::testing
