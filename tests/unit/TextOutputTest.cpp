/*
 * Drives a Screen through its text calls and checks the outcome in two places, the framebuffer and
 * the text cursor. The fixture opens the screen on a scripted backend and a fake console; its
 * tests then place the cursor, print, and read back whole rows or single pixels. Text positions
 * count from 1 and pixels from 0, so text row r covers pixel rows 8(r - 1) to 8r - 1. The last
 * test builds its own Screen on a redirected console, where the same calls yield bytes.
 */
#include "runtime/RuntimeError.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

class TextOutput : public ::testing::Test {
protected:
    void SetUp() override { screen.open(); }

    std::uint8_t at(int x, int y) const {
        return screen.framebuffer()[static_cast<std::size_t>(y * screenWidth + x)];
    }
    std::string row(int r) const { return rowText(screen.framebuffer(), r); }

    ScriptedBackend backend;
    FakeConsole console;
    // Declared last because members are constructed in order and this one is built from the two
    // above; it is also destroyed before them.
    Screen screen{backend, backend, console};
};

TEST_F(TextOutput, ItemThatFillsTheRowBreaksOnceAfterIt) {
    screen.locate(16, 25);
    // The true asks for a line break after the item. Filling column 40 must not add a second one,
    // or the cursor would end on row 18.
    screen.printText("Enter = Draw/Not", true); // 16 characters: columns 25...40
    EXPECT_EQ(row(16).substr(24), "Enter = Draw/Not");
    EXPECT_EQ(screen.textCursor(), (TextPosition{17, 1}));
}

TEST_F(TextOutput, ItemThatDoesNotFitStartsOnTheNextRow) {
    screen.locate(10, 35);
    // Eight characters from column 35 would end at column 42, so the whole item moves down instead
    // of being split, and row 10 stays blank.
    screen.printText("12345678", false);
    EXPECT_EQ(row(10), std::string(40, ' '));
    EXPECT_EQ(row(11).substr(0, 8), "12345678");
    EXPECT_EQ(screen.textCursor(), (TextPosition{11, 9}));
}

TEST_F(TextOutput, LongItemWrapsAfterColumn40) {
    screen.locate(3, 1);
    const std::string text = std::string(40, 'a') + "bc";
    // 42 characters fit no row, so this item is split: 40 on row 3, two on row 4, cursor at column
    // 3.
    screen.printText(text, false);
    EXPECT_EQ(row(3), std::string(40, 'a'));
    EXPECT_EQ(row(4).substr(0, 3), "bc ");
    EXPECT_EQ(screen.textCursor(), (TextPosition{4, 3}));
}

TEST_F(TextOutput, FullRowWaitsAtColumn41UntilTheNextCharacter) {
    screen.locate(5, 39);
    screen.writeText("ab");
    // Column 41 is a pending wrap, a position locate itself refuses. The next character first
    // moves to row 6, lands in column 1 and leaves the cursor at 2.
    EXPECT_EQ(screen.textCursor(), (TextPosition{5, 41}));
    screen.writeText("c");
    EXPECT_EQ(screen.textCursor(), (TextPosition{6, 2}));
    EXPECT_EQ(row(6).substr(0, 1), "c");
}

TEST_F(TextOutput, TwentyFiveBlanksClearColumnsOneToTwentyFive) {
    screen.fillBox(0, 150, 319, 199, 9);
    screen.locate(21, 1);
    // Blanks overwrite what is below them: 25 columns of 8 pixels clear x 0 to 199, and row 21 is
    // y 160 to 167.
    screen.printText(std::string(25, ' '), true);
    for (int y = 160; y < 168; ++y) {
        EXPECT_EQ(at(199, y), 0);
        EXPECT_EQ(at(200, y), 9);
    }
}

TEST_F(TextOutput, LineBreakOnRow24ScrollsRowsOneTo24Only) {
    screen.fillBox(0, 0, 319, 199, 3); // a picture everywhere, row 25 included
    screen.setPixel(0, 8, 4);          // first pixel of text row 2
    screen.locate(24, 1);
    screen.newLine();
    EXPECT_EQ(screen.textCursor(), (TextPosition{24, 1}));
    EXPECT_EQ(at(0, 0), 4) << "row 2 moved up to row 1";
    for (int y = 184; y < 192; ++y)
        EXPECT_EQ(at(100, y), 0) << "row 24 is blank";
    for (int y = 192; y < 200; ++y)
        EXPECT_EQ(at(100, y), 3) << "row 25 untouched";

    screen.locate(25, 1);
    // A break on row 25 also scrolls rows 1 to 24 and puts the cursor on row 24. The pixel of
    // colour 4 leaves the top, so 3 shows there again.
    screen.newLine();
    EXPECT_EQ(screen.textCursor(), (TextPosition{24, 1}));
    EXPECT_EQ(at(0, 0), 3);
    for (int y = 192; y < 200; ++y)
        EXPECT_EQ(at(100, y), 3);
}

TEST_F(TextOutput, NumbersCarrySignAndTrailingBlank) {
    const std::pair<std::int16_t, std::string> cases[] = {
        {0, " 0 "}, {1, " 1 "}, {-1, "-1 "}, {32767, " 32767 "}, {-32768, "-32768 "}};
    for (const auto& [value, text] : cases) {
        screen.locate(1, 1);
        // Blanks the row so that digits of the previous case cannot remain; the comparison takes
        // one character more than the text to prove that nothing follows it.
        screen.printText(std::string(40, ' '), false);
        screen.locate(1, 1);
        screen.printNumber(value, false);
        EXPECT_EQ(row(1).substr(0, text.size() + 1), text + " ") << value;
    }
}

TEST_F(TextOutput, DrawModeLineReadsAsTwoItems) {
    screen.locate(10, 25);
    screen.printText("Draw  : ", false);
    screen.printNumber(0, true);
    EXPECT_EQ(row(10).substr(24, 11), "Draw  :  0 ");
    EXPECT_EQ(screen.textCursor(), (TextPosition{11, 1}));
}

TEST_F(TextOutput, LocateAcceptsTheGridOnly) {
    EXPECT_NO_THROW(screen.locate(25, 1));
    for (const auto& [r, c] : {std::pair{26, 1}, {0, 1}, {1, 41}, {1, 0}, {-1, -1}}) {
        // Sets a known position before each refused call, so the last check shows that a failed
        // locate leaves the cursor alone.
        screen.locate(7, 7);
        try {
            screen.locate(static_cast<std::int16_t>(r), static_cast<std::int16_t>(c));
            ADD_FAILURE() << r << "," << c;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.code(), ErrorCode::IllegalFunctionCall);
        }
        EXPECT_EQ(screen.textCursor(), (TextPosition{7, 7}));
    }
}

TEST_F(TextOutput, EchoDrawsTheBellGlyphWherePrintBeeps) {
    screen.locate(1, 1);
    screen.printChar(7);
    EXPECT_EQ(backend.beeps(), 1);
    EXPECT_EQ(screen.textCursor(), (TextPosition{1, 1}));
    screen.echoChar(7);
    EXPECT_EQ(backend.beeps(), 1);
    EXPECT_EQ(screen.textCursor(), (TextPosition{1, 2}));
    bool drawn = false;
    // One pixel of colour 15 in the two middle rows of the first character cell is enough to count
    // as a drawn glyph.
    for (int x = 0; x < 8; ++x)
        drawn = drawn || at(x, 3) == 15 || at(x, 4) == 15;
    EXPECT_TRUE(drawn);
}

TEST_F(TextOutput, EchoPrefixShowsGlyph255AndActsOnControls) {
    screen.locate(2, 5);
    screen.echoChar(255); // the prefix alone draws nothing
    EXPECT_EQ(screen.textCursor(), (TextPosition{2, 5}));
    screen.echoChar(8); // after the prefix, 8 steps back and blanks
    EXPECT_EQ(screen.textCursor(), (TextPosition{2, 4}));
    screen.echoChar(255);
    // The second 255 is taken as the character after the prefix, so it is drawn and moves the
    // cursor from column 4 to 5.
    screen.echoChar(255);
    EXPECT_EQ(screen.textCursor(), (TextPosition{2, 5}));
}

TEST_F(TextOutput, InputCursorRestoresEveryPixel) {
    // Gives the 64 pixels of the first cell distinct values, 0 to 252, so that a pixel restored
    // wrongly or in the wrong place shows up.
    for (int i = 0; i < 64; ++i)
        screen.setPixel(static_cast<std::int16_t>(i % 8), static_cast<std::int16_t>(i / 8),
                        static_cast<std::int16_t>(i * 4));
    const auto before = screen.framebuffer();
    screen.locate(1, 1);
    for (const bool insert : {false, true}) {
        screen.showCursor(insert);
        // The cursor inverts with XOR 15: the bottom left pixel goes from 224 to 239 in both
        // shapes, while the top left one changes only without insert.
        EXPECT_EQ(at(0, 7), (56 * 4) ^ 15);
        EXPECT_EQ(at(0, 0), insert ? 0 : 15);
        screen.hideCursor();
        EXPECT_EQ(screen.framebuffer(), before);
    }
    screen.showCursor(false);
    screen.showCursor(true); // showing again first removes the old shape
    screen.hideCursor();
    EXPECT_EQ(screen.framebuffer(), before);
}

TEST_F(TextOutput, KeyLineShowsOnRow25AndSurvivesClear) {
    screen.toggleKeyLine();
    EXPECT_EQ(row(25), "1       2       3       4       5       ");
    // Row 25 is reserved while the key line shows; the same locate succeeds once it is switched
    // off.
    EXPECT_THROW(screen.locate(25, 1), RuntimeError);
    screen.clear();
    EXPECT_EQ(row(25), "1       2       3       4       5       ");
    screen.toggleKeyLine();
    EXPECT_EQ(row(25), std::string(40, ' '));
    EXPECT_NO_THROW(screen.locate(25, 1));
}

TEST_F(TextOutput, ControlCodesMoveTheCursor) {
    screen.locate(5, 40);
    // 28 steps right and 29 steps left, both wrapping at the row ends. At the end of row 24 the
    // step right has nowhere to go and the cursor stays.
    screen.printChar(28);
    EXPECT_EQ(screen.textCursor(), (TextPosition{6, 1}));
    screen.printChar(29);
    EXPECT_EQ(screen.textCursor(), (TextPosition{5, 40}));
    screen.locate(24, 40);
    screen.printChar(28);
    EXPECT_EQ(screen.textCursor(), (TextPosition{24, 40}));
    screen.locate(3, 3);
    // Tab stops lie 8 columns apart, so 3 goes to 9 and then to 17.
    screen.printChar(9);
    EXPECT_EQ(screen.textCursor(), (TextPosition{3, 9}));
    screen.printChar(9);
    EXPECT_EQ(screen.textCursor(), (TextPosition{3, 17}));
    screen.printChar(11);
    EXPECT_EQ(screen.textCursor(), (TextPosition{1, 1}));
}

TEST(RedirectedOutput, TextBecomesBytesWithCrLfAndTheFitRuleCountsThem) {
    ScriptedBackend backend;
    FakeConsole console(false, false);
    Screen screen(backend, backend, console);
    screen.open();
    screen.locate(10, 25);
    screen.printText("Draw  : ", false);
    screen.printNumber(1, true);
    // The fit rule counts characters since the last line break in the output, not from the cursor:
    // at column 25 the 35 letters would not fit, yet they follow without an extra break.
    screen.printText(std::string(35, 'a'), false);
    screen.printText("123456", false); // 6 > 40 - 35: a line break first
    screen.printChar(7);
    screen.printChar(10);
    EXPECT_EQ(console.output(), "Draw  :  1 \r\n" + std::string(35, 'a') + "\r\n123456\x07\r\n");
    EXPECT_EQ(screen.textCursor(), (TextPosition{10, 25})) << "the cursor stays";
    EXPECT_EQ(backend.beeps(), 0);
    screen.beep();
    EXPECT_EQ(console.output().back(), '\x07');
}

} // namespace
} // namespace quildot::testing
