/*
 * Plays scripted keys through the whole editor and compares the final framebuffer with named
 * golden images, then checks single texts, pixels and state fields. A test queues its input on the
 * harness first and calls run() once, which returns when a wait finds no key left. The first key
 * only ends the title, so most scripts begin with x. The text scrolling test does without the
 * editor and drives a Screen directly.
 */
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

// The framebuffer holds one byte a pixel, row after row. x is not checked against screenWidth, so
// too large an x reads from a later row.
std::uint8_t at(const EditorHarness& h, int x, int y) {
    return h.pixels()[static_cast<std::size_t>(y * screenWidth + x)];
}

TEST(TitleScreen, ShowsBothLinesAndWaitsForOneKey) {
    EditorHarness h;
    h.run(); // no key: the wait for the title key ends the run
    expectMatchesGolden(h.pixels(), "title");
    // rowText counts rows from 1, as locate does, but substr counts from 0: offset 10 is column
    // 11.
    EXPECT_EQ(rowText(h.pixels(), 3).substr(10, 15), "QUILDOT Ver 0.1");
    EXPECT_EQ(rowText(h.pixels(), 5).substr(9, 23), "Programmed by: Tovrinel");
    EXPECT_TRUE(h.keys.closed()) << "the display is given back";
}

// Right would move the cursor and Enter would switch draw mode on, so both fields still at 0 show
// that the key was used up by the title.
TEST(TitleScreen, AnyKeyEndsItWithoutActing) {
    for (const KeyPair key : {KeyPair{'q', 16}, keys::right, keys::enter}) {
        EditorHarness h;
        h.keys.type({key});
        h.run();
        const auto& s = h.editor.state();
        EXPECT_EQ(s.cursorX, 0);
        EXPECT_EQ(s.drawMode, 0);
        EXPECT_EQ(rowText(h.pixels(), 12).substr(24, 9), "Command :") << "the canvas is up";
    }
}

TEST(TextScrolling, TextsScrollUpRowsOneTo24) {
    ScriptedBackend backend;
    FakeConsole console;
    Screen screen(backend, backend, console);
    screen.open();
    screen.locate(25, 1);
    screen.printText("row 25 stays", false);
    for (int i = 1; i <= 30; ++i) {
        screen.locate(24, 1);
        screen.printText("line " + std::to_string(i) + " of text", true);
    }
    expectMatchesGolden(screen.framebuffer(), "text-scrolled");
    EXPECT_EQ(rowText(screen.framebuffer(), 23).substr(0, 15), "line 30 of text");
    EXPECT_EQ(rowText(screen.framebuffer(), 25).substr(0, 12), "row 25 stays");
}

TEST(Canvas, StartUpShowsTheEmptyPictureAndThePanel) {
    EditorHarness h;
    h.keys.type("x");
    h.run();
    expectMatchesGolden(h.pixels(), "start-up");
    EXPECT_EQ(rowText(h.pixels(), 10).substr(24, 11), "Draw  :  0 ");
    EXPECT_EQ(at(h, 250, 49), 15) << "swatch in colour 15";
    EXPECT_EQ(at(h, 290, 60), 15);
    // The frame from (249, 9) to (275, 35) encloses 25 x 25 pixels, one for each cell, with cell
    // (0, 0) at (250, 10).
    EXPECT_EQ(at(h, 249, 9), 15) << "preview frame";
    EXPECT_EQ(at(h, 275, 35), 15);
    EXPECT_EQ(at(h, 250, 10), 0);
}

TEST(Canvas, CursorImageIsTheCapturedOutline) {
    EditorHarness h;
    h.keys.type("x");
    h.run();
    const Image& image = h.editor.state().cursorImage;
    EXPECT_EQ(image.word(0), 48);
    EXPECT_EQ(image.word(1), 6);
    // The two words checked above fill bytes 0 to 3, so pixels start at byte 4. For example, i = 8
    // gives r = 1 and c = 2, an interior pixel.
    for (std::size_t i = 0; i < 36; ++i) {
        const std::size_t r = i / 6;
        const std::size_t c = i % 6;
        const bool outline = r == 0 || r == 5 || c == 0 || c == 5;
        EXPECT_EQ(image.byte(4 + i), outline ? 5 : 0) << i;
    }
    // 4 + 36 bytes are 20 words, so the rest of the array starts at word 20.
    for (std::size_t w = 20; w < 51; ++w)
        EXPECT_EQ(image.word(w), 0);
}

// The size question comes with prompted input; New at other sizes is reached through G.
TEST(Canvas, NewAtLargestAndSmallestSize) {
    struct Case {
        const char* name;
        const char* keys;
        int lastPixel;
        int lastPixelColour; // the single cell of 1 x 1 carries the cursor
    };
    // Cells are 5 pixels apart, so the closing outline of 30 cells is at pixel 5 * 30 = 150, and
    // that of one cell at 5.
    for (const Case c :
         {Case{"new-30x30", "xG30\r30\r", 150, 15}, Case{"new-1x1", "xG1\r1\r", 5, 10}}) {
        EditorHarness h;
        h.keys.type(c.keys);
        h.run();
        expectMatchesGolden(h.pixels(), c.name);
        EXPECT_EQ(at(h, c.lastPixel, c.lastPixel), c.lastPixelColour) << c.name;
        EXPECT_EQ(at(h, c.lastPixel + 1, c.lastPixel), 0) << c.name;
        EXPECT_EQ(at(h, 0, 0), 10) << "the cursor on cell (0, 0)";
    }
}

// With draw mode on, a move paints the cell it arrives at. The walk reaches (2, 1) in 15, (1, 2)
// in 10, (2, 3) in 15 and (2, 0) in 4, then ends on (1, 1) in 10.
TEST(Painting, WalkInSeveralColours) {
    EditorHarness h;
    h.keys.type("x");
    h.keys.type({keys::enter, keys::right, keys::right, keys::down});
    h.keys.type("C10\r");
    h.keys.type({keys::left, keys::down});
    h.keys.type("C15\r");
    h.keys.type({keys::down, keys::right});
    h.keys.type("C4\r");
    h.keys.type({keys::up, keys::up, keys::up, keys::up, keys::up}); // against the top edge
    h.keys.type("C10\r");
    h.keys.type({keys::left, keys::down}); // back onto a cell of colour 10
    h.run();
    expectMatchesGolden(h.pixels(), "painted");
    const auto& s = h.editor.state();
    EXPECT_EQ(s.cells[1][1], 10) << "an interior of 10 keeps its colour";
    EXPECT_EQ(s.cells[1][2], 10);
    EXPECT_EQ(s.cells[1][3], 15);
    EXPECT_EQ(s.cells[2][0], 4) << "painted again against the edge";
    EXPECT_EQ(s.cells[1][0], 10);
    // This pixel and the next belong to cell (1, 3): one pixel in the preview, and on the canvas a
    // cell starting at (5, 15).
    EXPECT_EQ(at(h, 250 + 1, 10 + 3), 15) << "preview pixel";
    EXPECT_EQ(at(h, 5 + 2, 15 + 2), 15) << "white interior";
}

TEST(Painting, DrawModeToggledTwiceLooksAsBefore) {
    EditorHarness once;
    once.keys.type("x");
    once.run();
    EditorHarness twice;
    twice.keys.type("x");
    twice.keys.type({keys::enter, keys::enter});
    twice.run();
    expectMatchesGolden(twice.pixels(), "draw-mode-twice");
    EXPECT_EQ(once.pixels(), twice.pixels());
}

TEST(Painting, MovesWithoutDrawModeChangeNoCell) {
    EditorHarness h;
    h.keys.type("x");
    h.keys.type({keys::right, keys::down, {'M', 50}, {'P', 25}, {'K', 37}, {'H', 35}});
    h.keys.type("hkmp");
    h.run();
    const auto& s = h.editor.state();
    EXPECT_EQ(s.cursorX, 1);
    EXPECT_EQ(s.cursorY, 1);
    EXPECT_EQ(s.cells, CellGrid{});
}

// No Enter follows the digits, so the run ends with the question still open.
TEST(Prompts, WidthPromptWithTypedDigits) {
    EditorHarness h;
    h.keys.type("xG12");
    h.run();
    expectMatchesGolden(h.pixels(), "prompt-width");
    EXPECT_EQ(rowText(h.pixels(), 21).substr(0, 11), "Width  = 12");
}

TEST(Prompts, RefusedLineAsksAgainOnRow24) {
    EditorHarness h;
    h.keys.type("xGabc\r");
    h.run();
    expectMatchesGolden(h.pixels(), "prompt-refused");
    EXPECT_EQ(rowText(h.pixels(), 23).substr(0, 15), "Redo from start");
    EXPECT_EQ(rowText(h.pixels(), 24).substr(0, 9), "Width  = ");
}

TEST(Prompts, RefusedColourScrollsThePictureUntilTheNextNew) {
    EditorHarness h;
    h.keys.type("xCabc\r7\r");
    h.run();
    expectMatchesGolden(h.pixels(), "colour-refused-scrolled");
    EXPECT_EQ(h.editor.state().color, 7);
    // The refused answer scrolled the panel, but the swatch is drawn at fixed pixels, so it no
    // longer lines up with the text.
    EXPECT_EQ(at(h, 250, 49), 7) << "the swatch at its unshifted place";
    EXPECT_EQ(rowText(h.pixels(), 11).substr(24, 9), "Command :") << "shifted up one row";
}

} // namespace
} // namespace quildot::testing
