/*
 * Checks pointer painting, undo and the window title by comparing whole editor runs. Typically one
 * run uses the option, another reaches the same result by a different route, often plain keys, and
 * expectSameScreen compares their final pixels and state. Each run gets a fresh editor, and a
 * script queues all its input before the editor starts, so tests see only the end of a run. Tests
 * that save or load use bare file names and hold a ScratchDirectory while their runs last.
 */
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace quildot::testing {
namespace {

using Action = PointerEvent::Action;
using Button = PointerEvent::Button;
using Script = std::function<void(ScriptedBackend&)>;

// The flags are positional: pointer, undo, window title. Tests pass {} for an editor that has none
// of them.
constexpr EditorOptions pointerOnly{true, false, false};
constexpr EditorOptions undoOnly{false, true, false};
constexpr EditorOptions both{true, true, false};

// The centre pixel of a cell of the canvas, and pixels elsewhere in it.
PointerEvent at(Action action, int cellX, int cellY, Button button = Button::Primary, int dx = 2,
                int dy = 2) {
    // Cells are 5 pixels apart, so the default offset of 2 puts cell (3, 2) at pixel (17, 12).
    // Offsets 0 to 4 stay within the cell.
    return {action, button, static_cast<std::int16_t>(5 * cellX + dx),
            static_cast<std::int16_t>(5 * cellY + dy)};
}

// Press and release share one cell, so this is a whole stroke without a move.
void click(ScriptedBackend& keys, int x, int y, Button button = Button::Primary) {
    keys.point({at(Action::Press, x, y, button), at(Action::Release, x, y, button)});
}

constexpr KeyPair ctrlZ{26, 44};
constexpr KeyPair ctrlY{25, 21};

// Runs the editor through the title key and the script until the script is used up.
std::unique_ptr<EditorHarness> run(EditorOptions options, const Script& script) {
    auto h = std::make_unique<EditorHarness>(options);
    h->keys.type("x"); // the title
    // The script only queues events here; nothing is handled until h->run(), so a script cannot
    // look at the editor between two events.
    script(h->keys);
    h->run();
    return h;
}

// Draw mode is not compared as a field, but the panel shows it, so both runs must end in the same
// mode for the pixels to match.
void expectSameScreen(const EditorHarness& actual, const EditorHarness& expected) {
    // Comparing inside EXPECT_TRUE keeps a failure to one message; EXPECT_EQ would print contents
    // of both framebuffers.
    EXPECT_TRUE(actual.pixels() == expected.pixels()) << "the screens differ";
    EXPECT_EQ(actual.editor.state().cursorX, expected.editor.state().cursorX);
    EXPECT_EQ(actual.editor.state().cursorY, expected.editor.state().cursorY);
    EXPECT_EQ(actual.editor.state().cells, expected.editor.state().cells);
    EXPECT_EQ(actual.editor.state().color, expected.editor.state().color);
    EXPECT_EQ(actual.editor.state().width, expected.editor.state().width);
}

// The closing Enter is needed: without it the question stays open and takes the keys that follow
// as part of its answer.
void typeColour(ScriptedBackend& keys, std::string_view number) {
    keys.type("c");
    keys.type(number);
    keys.type({keys::enter});
}

TEST(PointerPainting, AClickPaintsOneCellAndMovesTheCursorAsADrawModeMoveDoes) {
    const auto pointer = run(pointerOnly, [](ScriptedBackend& k) {
        typeColour(k, "40");
        click(k, 3, 2);
    });
    const auto keys = run({}, [](ScriptedBackend& k) {
        typeColour(k, "40");
        // Draw mode stays off until (2, 2), so the way there paints nothing. The next move paints
        // (3, 2), and the second Enter switches the mode off again, as the pointer run leaves it.
        k.type({keys::right, keys::right, keys::down, keys::down, keys::enter, keys::right,
                keys::enter});
    });
    expectSameScreen(*pointer, *keys);
    EXPECT_EQ(pointer->editor.state().cells[3][2], 40);
    EXPECT_EQ(pointer->editor.state().drawMode, 0) << "the pointer never changes draw mode";
}

// All three runs must end with cells (1, 4) to (7, 4) painted and the cursor on (7, 4). The jumps
// from 1 to 4 and from 4 to 7 skip cells that the editor has to fill in itself.
TEST(PointerPainting, ADragPaintsEveryCellItCrossesEvenWhenPositionsAreCellsApart) {
    // Seven cells of row 4: one position a cell, and the same stroke reported in two jumps.
    const auto slow = run(pointerOnly, [](ScriptedBackend& k) {
        k.point({at(Action::Press, 1, 4)});
        for (int x = 2; x <= 7; ++x)
            k.point({at(Action::Move, x, 4, Button::Primary, 1, 3)});
        k.point({at(Action::Release, 7, 4)});
    });
    const auto fast = run(pointerOnly, [](ScriptedBackend& k) {
        k.point({at(Action::Press, 1, 4), at(Action::Move, 4, 4), at(Action::Move, 7, 4),
                 at(Action::Release, 7, 4)});
    });
    const auto keys = run({}, [](ScriptedBackend& k) {
        // Switching draw mode on paints nothing by itself, so cell (0, 4) stays empty and the
        // seven moves to the right give seven cells.
        k.type({keys::down, keys::down, keys::down, keys::down, keys::enter});
        for (int x = 1; x <= 7; ++x)
            k.type({keys::right});
        k.type({keys::enter});
    });
    expectSameScreen(*slow, *keys);
    expectSameScreen(*fast, *keys);
    // No colour was chosen, so the stroke has the start-up colour 15, and the other cells are
    // still 0.
    int painted = 0;
    for (const auto& column : fast->editor.state().cells)
        for (const std::int16_t cell : column)
            painted += cell == 15 ? 1 : 0;
    EXPECT_EQ(painted, 7);
}

TEST(PointerPainting, ADiagonalJumpLeavesNoGapAndTheLineStaysInsideThePicture) {
    const auto h = run(pointerOnly, [](ScriptedBackend& k) {
        // From cell (0, 0) to (6, 3), then out beyond the right edge of a 25-cell canvas (the
        // panel) and back: only cells of the picture are painted.
        k.point({at(Action::Press, 0, 0), at(Action::Move, 6, 3),
                 PointerEvent{Action::Move, Button::Primary, 200, 20}, at(Action::Release, 6, 3)});
    });
    const auto& cells = h->editor.state().cells;
    // Every column from 0 to 6 holds a painted cell in rows 0...3, with no column skipped.
    for (int x = 0; x <= 6; ++x) {
        // One cell in each column is enough, because the line may round either way: halfway
        // between rows, as at x = 1 where y is 0.5, both rows are right.
        int inColumn = 0;
        for (int y = 0; y <= 3; ++y)
            inColumn += cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == 15;
        EXPECT_GE(inColumn, 1) << "column " << x;
    }
    // Pixel (200, 20) would be cell (40, 4). On the line there from (6, 3), column 24 is 18 of 34
    // steps along, just past half a row, which rounds to row 4.
    EXPECT_EQ(cells[24][4], 15) << "the line to the panel crosses the last column";
    // The release at (6, 3) does not bring the cursor back: it stays on the last cell painted
    // inside the picture.
    EXPECT_EQ(h->editor.state().cursorX, 24);
}

TEST(PointerPainting, PixelsOfTheCanvasMapToTheirCells) {
    struct Case {
        int x;
        int y;
        int cellX;
        int cellY;
    };
    // The shared outline belongs to the cell right of it or below it; the last outline to the
    // last cell.
    const Case cases[] = {{0, 0, 0, 0}, {4, 4, 0, 0},       {5, 5, 1, 1},
                          {9, 0, 1, 0}, {125, 125, 24, 24}, {124, 3, 24, 0}};
    // The cell is the pixel divided by 5, limited to the last one: 9 / 5 gives 1, while 125 / 5
    // gives 25 and is held at 24.
    for (const Case& c : cases) {
        // A press alone is enough, since the cursor moves at the press and not at the release.
        const auto h = run(pointerOnly, [&](ScriptedBackend& k) {
            k.point({PointerEvent{Action::Press, Button::Primary, static_cast<std::int16_t>(c.x),
                                  static_cast<std::int16_t>(c.y)}});
        });
        EXPECT_EQ(h->editor.state().cursorX, c.cellX) << c.x << "," << c.y;
        EXPECT_EQ(h->editor.state().cursorY, c.cellY) << c.x << "," << c.y;
    }
}

// Both runs paint (2, 1) by a click and differ only in the last step. Colour 7 in between makes
// sure that the final 40 comes from that step.
TEST(PointerPicking, TheSecondaryButtonTakesTheCellsColourAsAnsweringTheQuestionWould) {
    const auto pick = run(pointerOnly, [](ScriptedBackend& k) {
        typeColour(k, "40");
        click(k, 2, 1);
        typeColour(k, "7");
        click(k, 2, 1, Button::Secondary);
    });
    const auto keys = run(pointerOnly, [](ScriptedBackend& k) {
        typeColour(k, "40");
        click(k, 2, 1);
        typeColour(k, "7");
        typeColour(k, "40");
    });
    expectSameScreen(*pick, *keys);
    EXPECT_EQ(pick->editor.state().color, 40);
}

TEST(PointerPicking, AColourNumberOutsideThePaletteIsPickedAs15) {
    const ScratchDirectory scratch;
    {
        // A file whose cell (0, 0) holds -1, as Load keeps it.
        std::vector<std::uint8_t> file(3 * 128 + 2, 0);
        file[0] = 1;
        file[128] = 1;
        // Cell (0, 0) starts at byte 256 as a 16-bit number, so two bytes of 0xFF read as -1.
        file[256] = 0xFF;
        file[257] = 0xFF;
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the editor loads it.
        std::ofstream("ODD", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    const auto h = run(pointerOnly, [](ScriptedBackend& k) {
        // The editor starts with colour 15, the very value expected at the end, so another colour
        // is set first to tell a pick from no change.
        typeColour(k, "3");
        k.type("lodd");
        k.type({keys::enter});
        click(k, 0, 0, Button::Secondary);
    });
    EXPECT_EQ(h->editor.state().cells[0][0], -1);
    EXPECT_EQ(h->editor.state().color, 15);
}

// The stray pointer events must leave no trace, so the expected result is an editor that was only
// given colour 5.
TEST(PointerPainting, NothingHappensBesideTheCanvasAtTheTitleAtAQuestionOrWithoutTheOption) {
    const auto untouched = run(pointerOnly, [](ScriptedBackend& k) { typeColour(k, "5"); });
    const Script pointerEverywhere = [](ScriptedBackend& k) {
        // The canvas ends at pixel 125, so this press starts no stroke, and the move to (4, 4),
        // inside cell (0, 0), paints nothing although the button is down.
        k.point({PointerEvent{Action::Press, Button::Primary, 260, 100},
                 PointerEvent{Action::Move, Button::Primary, 4, 4},
                 PointerEvent{Action::Release, Button::Primary, 4, 4}});
        click(k, 30, 3); // beside the 25 x 25 picture
        // The two clicks arrive while the colour question is open. They neither paint nor pick,
        // and the answer remains 5.
        k.type("c");
        click(k, 1, 1);
        click(k, 1, 1, Button::Secondary);
        k.type("5");
        k.type({keys::enter});
    };
    const auto beside = run(pointerOnly, pointerEverywhere);
    expectSameScreen(*beside, *untouched);

    auto title = std::make_unique<EditorHarness>(pointerOnly);
    click(title->keys, 0, 0); // while the title shows
    title->keys.type("x");
    title->run();
    EXPECT_EQ(rowText(title->pixels(), 12).substr(24, 9), "Command :") << "the click was no key";

    const auto withoutOption = run({}, [](ScriptedBackend& k) {
        typeColour(k, "5");
        click(k, 3, 3);
        click(k, 3, 3, Button::Secondary);
    });
    expectSameScreen(*withoutOption, *untouched);
    // Besides leaving the screen alone, the editor without the option never turns pointer
    // reporting on in the backend.
    EXPECT_FALSE(withoutOption->keys.pointerReported());
    EXPECT_TRUE(beside->keys.pointerReported());
}

// The key comes between press and move. A stroke that went on would run from (1, 1) to (5, 1) and
// paint (3, 1), so that cell staying 0 shows that a new press is needed.
TEST(PointerPainting, AKeyInTheMiddleOfADragEndsTheStroke) {
    const auto h = run(pointerOnly, [](ScriptedBackend& k) {
        k.point({at(Action::Press, 1, 1)});
        k.type("x");
        k.point({at(Action::Move, 5, 1), at(Action::Release, 5, 1)});
    });
    EXPECT_EQ(h->editor.state().cells[1][1], 15);
    EXPECT_EQ(h->editor.state().cells[3][1], 0);
}

// Undo: each change is one step, drawn back as painting or Load would draw it.

void paintRowByKeys(ScriptedBackend& k, int cells) {
    // Paints cells 1 to `cells` of row 0, not cell (0, 0), and leaves draw mode on: a later move
    // in the same script paints as well.
    k.type({keys::enter});
    for (int i = 0; i < cells; ++i)
        k.type({keys::right});
}

// Undo takes the cursor back with the cell: after two of three steps are undone, it stands on (1,
// 0), as after painting one cell.
TEST(Undo, KeyPaintedCellsGoBackOneAtATimeAndComeBackWithRedo) {
    const auto undone = run(undoOnly, [](ScriptedBackend& k) {
        paintRowByKeys(k, 3);
        k.type({ctrlZ, ctrlZ});
    });
    const auto one = run({}, [](ScriptedBackend& k) { paintRowByKeys(k, 1); });
    expectSameScreen(*undone, *one);

    const auto redone = run(undoOnly, [](ScriptedBackend& k) {
        paintRowByKeys(k, 3);
        k.type({ctrlZ, ctrlZ, ctrlY, ctrlY, ctrlY}); // the third redo finds nothing
    });
    const auto three = run({}, [](ScriptedBackend& k) { paintRowByKeys(k, 3); });
    expectSameScreen(*redone, *three);
}

// The first Ctrl+Z takes back the pick, returning the colour from 0 to 9, and the second the whole
// stroke with its cursor move.
TEST(Undo, AStrokeIsOneStepAndAPickAnother) {
    const auto before = run(both, [](ScriptedBackend& k) {
        typeColour(k, "9");
        k.type({keys::down});
    });
    const auto undone = run(both, [](ScriptedBackend& k) {
        typeColour(k, "9");
        k.type({keys::down});
        k.point({at(Action::Press, 2, 2), at(Action::Move, 6, 5), at(Action::Release, 6, 5)});
        click(k, 0, 0, Button::Secondary); // colour 0
        k.type({ctrlZ, ctrlZ});
    });
    expectSameScreen(*undone, *before);
    // Nothing is left after two steps, so neither the typed colour nor the plain move down was
    // recorded as a step.
    EXPECT_EQ(undone->editor.history().undoable(), 0U);

    const auto stroke = run(pointerOnly, [](ScriptedBackend& k) {
        typeColour(k, "9");
        k.type({keys::down});
        k.point({at(Action::Press, 2, 2), at(Action::Move, 6, 5), at(Action::Release, 6, 5)});
    });
    const auto redone = run(both, [](ScriptedBackend& k) {
        typeColour(k, "9");
        k.type({keys::down});
        k.point({at(Action::Press, 2, 2), at(Action::Move, 6, 5), at(Action::Release, 6, 5)});
        k.type({ctrlZ, ctrlY});
    });
    expectSameScreen(*redone, *stroke);
}

// One Ctrl+Z must undo the whole replacement, although the painting before it made three steps of
// its own. The cursor was on (2, 1) when the picture was replaced, but comes back at (0, 0), as
// after a Load.
TEST(Undo, NewGridSizeAndLoadBringBackThePictureAsLoadDrawsIt) {
    // Must outlive all runs below: files A and B are written by the first two and B is loaded
    // again inside the loop.
    const ScratchDirectory scratch;
    const Script paint = [](ScriptedBackend& k) {
        typeColour(k, "12");
        k.type({keys::enter, keys::right, keys::down, keys::right, keys::enter});
    };
    // The painted picture saved and loaded by keys: what Load draws, cursor at (0, 0).
    const auto loaded = run({}, [&](ScriptedBackend& k) {
        paint(k);
        k.type("sA");
        k.type({keys::enter});
        k.type("lA");
        k.type({keys::enter});
    });
    // A 3 x 2 picture in another file, for the Load to replace.
    const auto small = run({}, [&](ScriptedBackend& k) {
        k.type("g3");
        k.type({keys::enter});
        k.type("2");
        // The first Enter ends the height, the second switches draw mode on, and the move paints
        // (1, 0), so B does not hold an empty picture.
        k.type({keys::enter, keys::enter, keys::right});
        k.type("sB");
        k.type({keys::enter});
    });
    const std::function<void(ScriptedBackend&)> replacements[] = {
        [](ScriptedBackend& k) { k.type("n"); },
        [](ScriptedBackend& k) {
            k.type("g5");
            k.type({keys::enter});
            k.type("7");
            k.type({keys::enter});
        },
        [](ScriptedBackend& k) {
            k.type("lB");
            k.type({keys::enter});
        },
    };
    for (const auto& replace : replacements) {
        const auto undone = run(undoOnly, [&](ScriptedBackend& k) {
            paint(k);
            replace(k);
            k.type({ctrlZ});
        });
        expectSameScreen(*undone, *loaded);
        const auto redone = run(undoOnly, [&](ScriptedBackend& k) {
            paint(k);
            replace(k);
            k.type({ctrlZ, ctrlY});
        });
        // Redo is measured against an editor without undo that made the replacement directly.
        const auto replaced = run({}, [&](ScriptedBackend& k) {
            paint(k);
            replace(k);
        });
        expectSameScreen(*redone, *replaced);
    }
}

TEST(Undo, ANewChangeClearsRedoAndNothingHappensAtAQuestionOrWithoutTheOption) {
    const auto h = run(undoOnly, [](ScriptedBackend& k) {
        paintRowByKeys(k, 2);
        // Ctrl+Z clears (2, 0) and puts the cursor back on (1, 0). Draw mode is still on, so the
        // move down paints (1, 1) and drops the undone step.
        k.type({ctrlZ, keys::down, ctrlY}); // the move down paints: nothing left to redo
    });
    EXPECT_EQ(h->editor.state().cells[2][0], 0);
    EXPECT_EQ(h->editor.state().cells[1][1], 15);
    // Equal counts mean that no undone step is waiting for redo.
    EXPECT_EQ(h->editor.history().undoable(), h->editor.history().size());

    const auto question = run(undoOnly, [](ScriptedBackend& k) {
        paintRowByKeys(k, 2);
        k.type("c");
        // The Backspace (character 8) after each control key removes whatever the answer took from
        // it, so that the line ends as 15.
        k.type({ctrlZ, {8, 14}, ctrlY, {8, 14}});
        k.type("15");
        k.type({keys::enter});
    });
    EXPECT_EQ(question->editor.state().cells[2][0], 15) << "Ctrl+Z at the question undid nothing";
    EXPECT_EQ(question->editor.history().undoable(), 2U);

    const auto plain = run({}, [](ScriptedBackend& k) { paintRowByKeys(k, 2); });
    const auto ignored = run({}, [](ScriptedBackend& k) {
        paintRowByKeys(k, 2);
        k.type({ctrlZ, ctrlY});
    });
    expectSameScreen(*ignored, *plain);
}

// `kept` is the number of copies stored by the end of the run. An unsaved picture is kept when New
// replaces it and when the run ends, but not if it equals the new or last saved picture.
TEST(Undo, APictureUndoneToItsSavedStateIsNotKept) {
    const ScratchDirectory scratch;
    struct Case {
        const char* name;
        Script script;
        std::size_t kept;
    };
    const Case cases[] = {
        {"painted, undone to the new picture",
         [](ScriptedBackend& k) {
             paintRowByKeys(k, 2);
             k.type({ctrlZ, ctrlZ});
         },
         0},
        {"saved, painted, undone to the save",
         [](ScriptedBackend& k) {
             paintRowByKeys(k, 1);
             k.type("sC");
             // Draw mode is still on after the save, so Right paints (2, 0) and the undo returns
             // to exactly what was saved.
             k.type({keys::enter, keys::right, ctrlZ});
         },
         0},
        {"saved, undone past the save",
         [](ScriptedBackend& k) {
             paintRowByKeys(k, 2);
             k.type("sC");
             // The save holds two cells and the undo leaves one, so the picture differs from its
             // file and is kept.
             k.type({keys::enter, ctrlZ});
         },
         1},
        {"saved, New, undone to the saved picture",
         [](ScriptedBackend& k) {
             paintRowByKeys(k, 1);
             k.type("sC");
             k.type({keys::enter});
             k.type("n");
             k.type({ctrlZ});
         },
         0},
        {"painted, New (kept), undone: kept again at the end",
         [](ScriptedBackend& k) {
             // New keeps the painted picture once. The undo brings it back still unsaved, so the
             // end of the run keeps it a second time.
             paintRowByKeys(k, 1);
             k.type("n");
             k.type({ctrlZ});
         },
         2},
    };
    for (const Case& c : cases) {
        const auto h = run(undoOnly, c.script);
        EXPECT_EQ(h->keptCopies.copies().size(), c.kept) << c.name;
    }
}

TEST(WindowTitle, ShowsSizeColourCursorAndDrawMode) {
    const auto h = run(EditorOptions{false, false, true}, [](ScriptedBackend& k) {
        typeColour(k, "40");
        // Three moves right and one down give (3, 1), and the Enter adds the final word "draw".
        k.type({keys::right, keys::right, keys::right, keys::down, keys::enter});
    });
    EXPECT_EQ(h->editor.titleText(),
              "QUILDOT \u2014 25 \u00d7 25 \u2014 colour 40 \u2014 (3, 1) \u2014 draw");
}

} // namespace
} // namespace quildot::testing
