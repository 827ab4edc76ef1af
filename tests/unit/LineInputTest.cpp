/*
 * Drives the line editor with scripted keys on fakes and checks the returned value, the screen,
 * the cursor and the beeps. A Rig is given its keys before a read starts; the read then either
 * ends at Enter, or runs out of script and leaves by ScriptExhausted, which shows the line as it
 * stands in the middle of editing. Rows are read back from the framebuffer by matching 8 x 8 cells
 * with the font, so a visible input cursor has to be removed before its row reads as text. Rows
 * and columns count from 1, edit positions from 0.
 */
#include "input/LineInput.h"

#include "runtime/RuntimeError.h"
#include "runtime/Termination.h"
#include "support/EditorHarness.h"
#include "support/ScriptedKeys.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace quildot {
namespace {

using testing::FakeConsole;
using testing::ScriptedBackend;
using testing::ScriptedKeys;
using testing::ScriptExhausted;

namespace key {
// Keys with a character code carry it in the first number. Where the first number is 224 or 0, the
// second one tells the key.
constexpr KeyPair enter{13, 28};
constexpr KeyPair escape{27, 1};
constexpr KeyPair backspace{8, 14};
constexpr KeyPair tab{9, 15};
constexpr KeyPair home{224, 71};
constexpr KeyPair up{224, 72};
constexpr KeyPair left{224, 75};
constexpr KeyPair right{224, 77};
constexpr KeyPair end{224, 79};
constexpr KeyPair down{224, 80};
constexpr KeyPair insert{224, 82};
constexpr KeyPair del{224, 83};
constexpr KeyPair ctrlLeft{224, 115};
constexpr KeyPair ctrlRight{224, 116};
constexpr KeyPair ctrlEnd{224, 117};
constexpr KeyPair pgUp{224, 73};
constexpr KeyPair f1{0, 59};
constexpr KeyPair f12{0, 134};
constexpr KeyPair shiftF11{0, 135};
constexpr KeyPair altX{0, 45};
constexpr KeyPair ctrlBreak{0, 0};
// Takes the capital letter or the sign: 'C' (67) gives 3 and ']' (93) gives 29. A small 'c' would
// give 35, which is the character '#'.
constexpr KeyPair ctrl(char letter) {
    return {static_cast<std::uint8_t>(letter - '@'), 0x20};
}
} // namespace key

// The framebuffer offset of pixel (x, y) of a text cell.
std::size_t cellPixel(int row, int column, int x, int y) {
    return static_cast<std::size_t>((row - 1) * 8 + y) * screenWidth +
           static_cast<std::size_t>((column - 1) * 8 + x);
}

// The code whose glyph a text cell shows, -1 for none; blank glyphs read as the space.
int cellCode(const Screen& screen, int row, int column) {
    const auto& pixels = screen.framebuffer();
    std::array<std::uint8_t, 8> bits{};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const auto p = pixels[cellPixel(row, column, x, y)];
            if (p == 15) {
                // The leftmost pixel goes into the highest bit, x = 0 into 0x80 and x = 7 into
                // 0x01, so that a line of the cell compares directly with a byte of the font.
                bits[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
            } else if (p != 0) {
                return -1;
            }
        }
    }
    // Tested before the search, because other codes may have a blank glyph too. The search returns
    // the lowest code that matches, and rowText could not trim a row whose blanks came back as
    // such a code.
    if (bits == fontGlyphs()[' ']) return ' ';
    for (int code = 0; code < 256; ++code) {
        if (bits == fontGlyphs()[static_cast<std::size_t>(code)]) return code;
    }
    return -1;
}

// The row as text, trailing blanks removed; '?' for a cell that shows no glyph.
std::string rowText(const Screen& screen, int row) {
    std::string text;
    for (int column = 1; column <= textColumns; ++column) {
        const int code = cellCode(screen, row, column);
        text += code < 0 ? '?' : static_cast<char>(code);
    }
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is the
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Removes the input cursor and tells which shape it had: 'F' the full block, 'L' the lower half,
// '-' none.
char takeCursorShape(Screen& screen) {
    // This has to be a copy: hideCursor changes the framebuffer, and the shape is found by
    // comparing the pixels before and after it.
    const auto before = screen.framebuffer();
    screen.hideCursor();
    const TextPosition at = screen.textCursor();
    const auto changedAt = [&](int y) {
        const std::size_t offset = cellPixel(at.row, at.column, 0, y);
        return before[offset] != screen.framebuffer()[offset];
    };
    // The top line of the cell is tested first. A full block changes the top and the bottom line,
    // a lower half the bottom one alone, so the other order would report both as 'L'.
    if (changedAt(0)) return 'F';
    return changedAt(7) ? 'L' : '-';
}

// A Screen and a Keyboard on fakes, the prompt's row placed as the editor places it.
struct Rig {
    // With `stdinTerminal` false the read takes the bytes fed to `console` instead of the scripted
    // keys. Row 21 leaves three rows below the prompt before text scrolls at row 24.
    explicit Rig(bool stdinTerminal = true) : console(stdinTerminal) {
        screen.open();
        screen.locate(21, 1);
    }

    // The order of the members matters: they are built from top to bottom, and `screen`,
    // `keyboard` and `input` are given references to those above them.
    ScriptedKeys keys;
    ScriptedBackend display; // the display and the tone; its own keys are not used
    FakeConsole console;
    Screen screen{display, display, console};
    Keyboard keyboard{keys, console};
    LineInput input{screen, keyboard};

    [[nodiscard]] int beeps() const { return display.beeps(); }
    void type(std::string_view text) { keys.type(text); }
    void type(std::initializer_list<KeyPair> pairs) { keys.type(pairs); }
    // Runs `read` until it waits for a key the script does not have; then removes the input
    // cursor, so that the rows read as text, and returns its shape.
    template <typename Read> char untilScriptEnds(Read read) {
        // A read that returns normally fails the test here, so a script for this helper must not
        // complete an accepted line.
        EXPECT_THROW(read(), ScriptExhausted);
        return takeCursorShape(screen);
    }
    // The default prompt takes two columns, so position p of the line stands in column p + 3.
    char editUntilScriptEnds(std::string_view prompt = "? ") {
        return untilScriptEnds([&] { input.readString(prompt); });
    }
    [[nodiscard]] std::string row(int r) const { return rowText(screen, r); }
};

TEST(LineInput, TypedDigitsFollowThePromptAndEnterMovesToTheNextRow) {
    Rig rig;
    rig.type("12");
    rig.type({key::enter});
    EXPECT_EQ(rig.input.readInteger("Width  = "), 12);
    EXPECT_EQ(rig.row(21), "Width  = 12");
    EXPECT_EQ(cellCode(rig.screen, 21, 10), '1');
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 1}));
}

TEST(LineInput, EnterOnAnEmptyLineGivesZeroAndTheEmptyString) {
    Rig rig;
    rig.type({key::enter, key::enter});
    EXPECT_EQ(rig.input.readInteger("Width  = "), 0);
    EXPECT_EQ(rig.input.readString("Filename = "), "");
    EXPECT_EQ(rig.row(22), "Filename =");
    EXPECT_EQ(rig.row(23), "");
    EXPECT_EQ(rig.beeps(), 0);
}

// One script on a fresh line and the state it leaves. There is no Enter in the scripts, so the
// line is still being edited when it is checked.
struct EditCase {
    const char* name;
    std::vector<KeyPair> script;
    std::string_view shown; // behind the prompt "? "
    int position;
    char cursor; // the input cursor's shape: 'F' full block (overwrite), 'L' lower half (insert)
    int beeps;
};

std::vector<KeyPair> operator+(std::vector<KeyPair> a, const std::vector<KeyPair>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The second number is 0x20 for each character, as in key::ctrl; the first one alone tells them
// apart.
std::vector<KeyPair> text(std::string_view characters) {
    std::vector<KeyPair> pairs;
    for (const char c : characters)
        pairs.push_back({static_cast<std::uint8_t>(c), 0x20});
    return pairs;
}

// The line starts in overwrite mode. Ins and Ctrl+R switch to insert mode, and a second Ins, a
// move or Ctrl+J ends it, while a refused key leaves it on. Backspace at position 0 removes the
// character under the cursor, as Del does. Right at the end adds a blank. Tab stops lie 8
// positions apart: from position 2 a tab adds six blanks, so the "x" lands on position 8 and the
// cursor on 9; from position 8 it adds eight.
const EditCase editCases[] = {
    {"typed", text("abc"), "abc", 3, 'F', 0},
    {"overwrite", text("abc") + std::vector{key::home} + text("X"), "Xbc", 1, 'F', 0},
    {"overwrite past the end", text("abc") + std::vector{key::left, key::left} + text("XYZW"),
     "aXYZW", 5, 'F', 0},
    {"insert", text("abc") + std::vector{key::home, key::insert} + text("X"), "Xabc", 1, 'L', 0},
    {"insert with Ctrl+R", text("abc") + std::vector{key::ctrl('R')} + text("de"), "abcde", 5, 'L',
     0},
    {"Left ends insert mode", text("abc") + std::vector{key::insert, key::left, key::end}, "abc", 3,
     'F', 0},
    {"Ins twice", text("abc") + std::vector{key::insert, key::insert}, "abc", 3, 'F', 0},
    {"Ctrl+J ends insert mode", text("ab") + std::vector{key::insert, key::ctrl('J')}, "ab", 2, 'F',
     0},
    {"beeps keep insert mode", text("ab") + std::vector{key::insert, key::up, key::f1}, "ab", 2,
     'L', 1},
    {"Backspace", text("abc") + std::vector{key::backspace}, "ab", 2, 'F', 0},
    {"Backspace inside", text("abc") + std::vector{key::left, key::backspace}, "ac", 1, 'F', 0},
    {"Backspace at position 0", text("abc") + std::vector{key::home, key::backspace}, "bc", 0, 'F',
     0},
    {"Backspace on an empty line", {key::backspace, key::ctrl('H')}, "", 0, 'F', 0},
    {"Del", text("abc") + std::vector{key::home, key::del}, "bc", 0, 'F', 0},
    {"Del at the end", text("abc") + std::vector{key::del}, "abc", 3, 'F', 0},
    {"Right", text("abc") + std::vector{key::home, key::right, key::ctrl('\\')}, "abc", 2, 'F', 0},
    {"Right at the end types a blank", text("ab") + std::vector{key::right} + text("c"), "ab c", 4,
     'F', 0},
    {"Left at 0", text("a") + std::vector{key::left, key::left, key::ctrl(']')}, "a", 0, 'F', 0},
    {"Home and End", text("abc") + std::vector{key::home, key::end}, "abc", 3, 'F', 0},
    {"Ctrl+K and Ctrl+N", text("abc") + std::vector{key::ctrl('K'), key::ctrl('N')}, "abc", 3, 'F',
     0},
    {"word left", text("abc def") + std::vector{key::ctrlLeft}, "abc def", 4, 'F', 0},
    {"word left twice", text("abc def") + std::vector{key::ctrl('B'), key::ctrl('B')}, "abc def", 0,
     'F', 0},
    {"word left over punctuation", text("ab..cd  ") + std::vector{key::ctrl('B')}, "ab..cd", 4, 'F',
     0},
    {"word right", text("abc def") + std::vector{key::home, key::ctrlRight}, "abc def", 4, 'F', 0},
    {"word right to the end",
     text("ab..cd") + std::vector{key::home, key::ctrl('F'), key::ctrl('F')}, "ab..cd", 6, 'F', 0},
    {"erase to the end",
     text("abc def") + std::vector{key::left, key::left, key::left, key::left, key::ctrlEnd}, "abc",
     3, 'F', 0},
    {"erase to the end with Ctrl+E", text("abc") + std::vector{key::home, key::ctrl('E')}, "", 0,
     'F', 0},
    {"erase the line", text("abc") + std::vector{key::left, key::escape}, "", 0, 'F', 0},
    {"erase the line with Ctrl+U", text("abc") + std::vector{key::ctrl('U')} + text("x"), "x", 1,
     'F', 0},
    {"tab", text("ab") + std::vector{key::tab} + text("x"), "ab      x", 9, 'F', 0},
    {"tab on a tab stop", text("abcdefgh") + std::vector{key::ctrl('I')} + text("x"),
     "abcdefgh        x", 17, 'F', 0},
    {"beeping keys",
     text("ab") +
         std::vector{
             key::up, key::down, key::pgUp, key::altX, key::shiftF11, key::ctrl('G'), {0, 3}},
     "ab", 2, 'F', 7},
    {"silent keys", text("ab") + std::vector{key::f1, key::f12, key::ctrl('J')}, "ab", 2, 'F', 0},
};

TEST(LineInput, EditingKeys) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        // A new Rig for each case, so that insert mode, left-over keys and the count of beeps do
        // not carry over.
        Rig rig;
        rig.keys.type(c.script);
        // Has to come before the row is read: it also removes the cursor, whose pixels would spoil
        // the glyph under it.
        const char cursor = rig.editUntilScriptEnds();
        const std::string shown = "? " + std::string{c.shown};
        // The expected text is trimmed as rowText trims the row; for an empty line "? " becomes
        // "?".
        EXPECT_EQ(rig.row(21), shown.substr(0, shown.find_last_not_of(' ') + 1));
        const TextPosition at = rig.screen.textCursor();
        EXPECT_EQ(at, (TextPosition{21, 3 + c.position}));
        EXPECT_EQ(cursor, c.cursor);
        EXPECT_EQ(rig.beeps(), c.beeps);
    }
}

TEST(LineInput, CharacterCodesAreDrawnAsGlyphs) {
    Rig rig;
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xFFb"
    // would be one number, too large for a char.
    rig.type(std::string_view{"\x01\xFF"
                              "b\x80",
                              4});
    rig.type({key::enter});
    EXPECT_EQ(rig.input.readString("? "), std::string("\x01\xFF"
                                                      "b\x80",
                                                      4));
    EXPECT_EQ(cellCode(rig.screen, 21, 3), 1);
    // If the font leaves glyph 255 blank, cellCode reports the cell as a space.
    EXPECT_EQ(cellCode(rig.screen, 21, 4), fontGlyphs()[255] == fontGlyphs()[' '] ? ' ' : 255);
    EXPECT_EQ(cellCode(rig.screen, 21, 5), 'b'); // 255 used up the echo prefix
    EXPECT_EQ(cellCode(rig.screen, 21, 6), 0x80);
}

TEST(LineInput, OvertypedCellsAndRemovedTextDisappear) {
    Rig rig;
    rig.type("abcdef");
    // "abcdef" loses "a" and "b" at the front, then "f" at the end. The line is then three
    // characters shorter, and the three cells behind "cde" must have been blanked.
    rig.type({key::home, key::del, key::del, key::end, key::backspace});
    rig.editUntilScriptEnds();
    EXPECT_EQ(rig.row(21), "? cde");
}

TEST(LineInput, TheTwoHundredFiftySixthCharacterBeepsAndAddsNothing) {
    Rig rig;
    rig.type(std::string(255, 'a'));
    // The pauses keep "b" in a group of its own. 255 characters are 15 groups of 16 and one of 15;
    // "b" would complete that last group, bring the line to 256, and the whole group would be
    // refused, leaving 240.
    rig.keys.pause();
    rig.type("b");
    rig.keys.pause();
    rig.type({key::enter});
    EXPECT_EQ(rig.input.readString(""), std::string(255, 'a'));
    EXPECT_EQ(rig.beeps(), 1);
}

// Keys that arrive while others are waiting go in as groups of 16: the limit refuses a whole
// group at once.
TEST(LineInput, TypedAheadCharactersGoInAsGroupsOfSixteen) {
    Rig burst;
    burst.type(std::string(250, 'a'));
    // Without the pause the last ten "a" and "bcdefg" would form one group of 16, take the line
    // from 240 to 256 and be refused together.
    burst.keys.pause();
    burst.type("bcdefghijk"); // one group of 10: would make 260
    burst.type({key::enter});
    EXPECT_EQ(burst.input.readString(""), std::string(250, 'a'));
    EXPECT_EQ(burst.beeps(), 1);

    // Here each letter is a group of its own: "b" to "f" fill positions 250 to 254, and "g" to "k"
    // are refused one by one with a beep each.
    Rig slow;
    slow.type(std::string(250, 'a'));
    for (const char c : std::string_view{"bcdefghijk"}) {
        slow.keys.pause();
        slow.type(std::string(1, c));
    }
    slow.type({key::enter});
    EXPECT_EQ(slow.input.readString(""), std::string(250, 'a') + "bcdef");
    EXPECT_EQ(slow.beeps(), 5);

    Rig full; // 256 in one burst: the sixteenth group, 240...255, does not fit
    full.type(std::string(256, 'a'));
    full.type({key::enter});
    EXPECT_EQ(full.input.readString(""), std::string(240, 'a'));
    EXPECT_EQ(full.beeps(), 1);
}

TEST(LineInput, TabBlanksAreRefusedWholeAtTheLimit) {
    Rig rig;
    rig.type(std::string(250, 'a'));
    rig.type({key::tab});
    rig.type({key::enter});
    EXPECT_EQ(rig.input.readString(""), std::string(250, 'a'));
    EXPECT_EQ(rig.beeps(), 1);
}

TEST(LineInput, RedirectedInputPutsInAGroupOnlyWhenItIsFull) {
    Rig rig{false};
    rig.console.feed(std::string(256, 'a') + "\r");
    EXPECT_EQ(rig.input.readString(""), std::string(240, 'a'));
    EXPECT_EQ(rig.beeps(), 1);

    // 255 characters leave 15 waiting in an unfinished group when "\r" arrives. They still go in,
    // so the end of the line also puts in what has been collected.
    Rig exact{false};
    exact.console.feed(std::string(255, 'a') + "\r");
    EXPECT_EQ(exact.input.readString(""), std::string(255, 'a'));
    EXPECT_EQ(exact.beeps(), 0);
}

TEST(LineInput, EndOfRedirectedInputRaisesInputPastEndOfFileAtTheCaller) {
    Rig rig{false};
    // The code 0x1D is key::ctrl(']'), a Left. The two of them bring the edit position back to 0,
    // so the cursor checked below can stand behind "12" only if the error moved it there.
    rig.console.feed(std::string{"12\x1D\x1D", 4}); // two Lefts
    // The error must name the caller's line. The call to readInteger has to stay exactly two lines
    // below this one.
    const int line = __LINE__ + 2;
    try {
        rig.input.readInteger("Width  = ");
        FAIL() << "no error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), ErrorCode::InputPastEndOfFile);
        EXPECT_EQ(error.where().line(), static_cast<unsigned>(line));
    }
    EXPECT_EQ(rig.row(21), "Width  = 12");
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{21, 12})); // moved to the end
}

TEST(LineInput, BreakMovesToTheEndAndStopsTheProgram) {
    for (const KeyPair breakKey : {key::ctrl('C'), key::ctrlBreak}) {
        Rig rig;
        rig.type("ab");
        // Home puts the cursor at column 3 first, so that its final place at column 5 shows the
        // move to the end.
        rig.type({key::home, breakKey});
        try {
            rig.input.readString("? ");
            FAIL() << "no break";
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.reason, ProgramEnd::Reason::Break);
        }
        EXPECT_EQ(rig.row(21), "? ab");
        EXPECT_EQ(rig.screen.textCursor(), (TextPosition{21, 5}));
    }
}

// "Filename = " is 11 characters: the line's positions 0...28 stand on row 21, columns 12...40,
// and position 29 on is row 22.
TEST(LineInput, EditingAcrossTheRowBoundary) {
    Rig rig;
    // Of these 35 characters 29 fill row 21 to column 40 and six stand on row 22, which puts
    // position 35 in column 7.
    rig.type("abcdefghijklmnopqrstuvwxyz012345678");
    rig.editUntilScriptEnds("Filename = ");
    EXPECT_EQ(rig.row(21), "Filename = abcdefghijklmnopqrstuvwxyz012");
    EXPECT_EQ(rig.row(22), "345678");
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 7}));
}

TEST(LineInput, InsertingAndDeletingAcrossTheRowBoundary) {
    Rig rig;
    rig.type("abcdefghijklmnopqrstuvwxyz012345678");
    for (int i = 0; i < 6; ++i)
        rig.type({key::left});
    rig.keys.pause();
    rig.keys.type({key::left}); // to position 28
    // Comes after the Lefts because a Left ends insert mode. "XY" goes in before the "2": X takes
    // position 28, the last cell of row 21, and Y position 29, the first of row 22.
    rig.type({key::insert});
    rig.type("XY");
    rig.keys.pause();
    rig.type({key::del, key::del, key::del});
    rig.keys.pause();
    rig.type({key::backspace});
    rig.editUntilScriptEnds("Filename = ");
    // abc...xyz01 X Y 2345678 -> Del x3 -> ...01XY5678 -> Backspace -> ...01X5678
    EXPECT_EQ(rig.row(21), "Filename = abcdefghijklmnopqrstuvwxyz01X");
    EXPECT_EQ(rig.row(22), "5678");
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 1})); // position 29
}

TEST(LineInput, LeftAndRightStepAcrossTheRowBoundary) {
    // Goes from position 0 to 29, which is from column 12 of row 21 over column 40 to column 1 of
    // row 22.
    const auto typeAndGoRight = [](Rig& rig) {
        rig.type("abcdefghijklmnopqrstuvwxyz012345678");
        rig.type({key::home});
        for (int i = 0; i < 29; ++i)
            rig.type({key::right});
    };
    Rig rig;
    typeAndGoRight(rig);
    rig.editUntilScriptEnds("Filename = ");
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 1})); // position 29

    Rig back;
    typeAndGoRight(back);
    back.type({key::left});
    back.keys.pause();
    back.type("Y"); // overwrites position 28, the last cell of row 21
    back.editUntilScriptEnds("Filename = ");
    EXPECT_EQ(back.row(21), "Filename = abcdefghijklmnopqrstuvwxyz01Y");
    EXPECT_EQ(back.row(22), "345678");
    EXPECT_EQ(back.screen.textCursor(), (TextPosition{22, 1}));
}

TEST(LineInput, ALineEndingInColumnFortyPutsTheCursorOnTheNextRow) {
    Rig rig;
    rig.type(std::string(38, 'a')); // "? " + 38 fills row 21
    EXPECT_EQ(rig.editUntilScriptEnds(), 'F');
    // Position 38 would be column 41. The cursor is shown where the next character will go, not
    // held in column 40.
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 1}));

    Rig full; // a prompt that fills its row: the line starts on the next one
    EXPECT_EQ(full.editUntilScriptEnds(std::string(40, 'P')), 'F');
    EXPECT_EQ(full.screen.textCursor(), (TextPosition{22, 1}));
}

TEST(LineInput, EnterInsideAWrappedLineBreaksFromTheEditPosition) {
    Rig rig;
    rig.type("abcdefghijklmnopqrstuvwxyz012345678");
    // The line is returned whole wherever the cursor stands, but the move to the next row starts
    // from the cursor: from row 21 to row 22, onto the wrapped rest of the line, which stays on
    // the screen.
    rig.type({key::home, key::enter});
    EXPECT_EQ(rig.input.readString("Filename = "), "abcdefghijklmnopqrstuvwxyz012345678");
    EXPECT_EQ(rig.row(22), "345678");
    EXPECT_EQ(rig.screen.textCursor(), (TextPosition{22, 1}));
}

TEST(LineInput, CtrlTSwitchesTheKeyLineAcrossPrompts) {
    Rig rig;
    rig.type({key::ctrl('T')});
    rig.type("a");
    rig.type({key::enter});
    EXPECT_EQ(rig.input.readString("? "), "a");
    EXPECT_EQ(rig.row(25), "1       2       3       4       5");
    EXPECT_TRUE(rig.screen.keyLineOn());

    // The second prompt stands on row 22. The key line is still on from the first read, so this
    // Ctrl+T turns it off; neither Ctrl+T adds a character to its line.
    rig.type({key::ctrl('T'), key::enter});
    EXPECT_EQ(rig.input.readString("? "), "");
    EXPECT_EQ(rig.row(25), "");
    EXPECT_EQ(rig.row(21), "? a");
}

TEST(LineInput, ALineWithTextAfterTheItemIsAskedAgainBelow) {
    Rig rig;
    rig.type("12a");
    rig.type({key::enter});
    rig.type("5");
    rig.type({key::enter});
    rig.screen.locate(20, 1);
    rig.screen.writeText("above");
    rig.screen.locate(21, 1);
    EXPECT_EQ(rig.input.readInteger("Width  = "), 5);
    // The accepted line on row 24 scrolled the screen up by one row.
    EXPECT_EQ(rig.row(19), "above");
    // Before the scroll the refused line stood on row 21, a blank row on 22, the message on 23 and
    // the new prompt on 24.
    EXPECT_EQ(rig.row(20), "Width  = 12a");
    EXPECT_EQ(rig.row(21), "");
    EXPECT_EQ(rig.row(22), "Redo from start");
    EXPECT_EQ(rig.row(23), "Width  = 5");
    EXPECT_EQ(rig.row(24), "");
}

TEST(LineInput, ConversionErrorsShowTheirMessage) {
    // 32768 is one above the largest 16-bit integer, and &H10000 is 65536. "12.5%" is refused for
    // its form, not its size.
    for (const auto& [line, message] :
         {std::pair{"32768", "Overflow"}, std::pair{"1E5", "Overflow"},
          std::pair{"&H10000", "Overflow"}, std::pair{"12.5%", "Type mismatch"}}) {
        SCOPED_TRACE(line);
        Rig rig;
        rig.type(line);
        rig.type({key::enter});
        rig.untilScriptEnds([&] { rig.input.readInteger("Width  = "); });
        // The refused line, a blank row, two message rows and the new prompt take five rows. From
        // row 21 they would reach row 25, so the text moves up by one.
        EXPECT_EQ(rig.row(20), "Width  = " + std::string{line});
        EXPECT_EQ(rig.row(21), "");
        EXPECT_EQ(rig.row(22), message);
        EXPECT_EQ(rig.row(23), "Redo from start");
        EXPECT_EQ(rig.row(24), "Width  =");
    }
}

TEST(LineInput, ASecondRefusalAtTheBottomScrollsThreeRows) {
    Rig rig;
    rig.screen.locate(10, 1);
    rig.screen.writeText("marker");
    rig.screen.locate(21, 1);
    rig.type("12a");
    rig.type({key::enter});
    rig.type("1,2");
    rig.type({key::enter});
    rig.untilScriptEnds([&] { rig.input.readInteger("Width  = "); });
    // The first refusal fits on rows 21 to 24. The second starts on row 24 and needs three more,
    // for the blank, the message and the prompt, so "marker" moves from row 10 to 7.
    EXPECT_EQ(rig.row(7), "marker");
    EXPECT_EQ(rig.row(18), "Width  = 12a");
    EXPECT_EQ(rig.row(20), "Redo from start");
    EXPECT_EQ(rig.row(21), "Width  = 1,2");
    EXPECT_EQ(rig.row(22), "");
    EXPECT_EQ(rig.row(23), "Redo from start");
    EXPECT_EQ(rig.row(24), "Width  =");
}

TEST(LineInput, StringLinesAreConverted) {
    Rig rig;
    rig.type("  my file  ");
    rig.type({key::enter});
    rig.type("a,b");
    rig.type({key::enter});
    rig.type("\"a,b\"");
    rig.type({key::enter});
    // Blanks around the text are dropped and those inside kept. A comma without quotes ends the
    // item, so the plain a,b is refused and the quoted one is the second result.
    EXPECT_EQ(rig.input.readString("Filename = "), "my file");
    EXPECT_EQ(rig.input.readString("Filename = "), "a,b"); // after one "Redo from start"
    EXPECT_EQ(rig.row(22), "Redo from start");
}

} // namespace
} // namespace quildot
