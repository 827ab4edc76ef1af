/*
 * Puts text on the framebuffer as 8 x 8 glyphs, or sends it as bytes to standard output when that
 * is redirected. Printed items pass a fit rule and then go byte by byte through printChar, which
 * chooses the target; typed characters enter through echoChar and only ever draw. Both drawing
 * paths end in drawGlyphAt and share one text cursor. The visible input cursor is XORed into the
 * same pixels, so code that draws text, scrolls or moves the text cursor takes it off first.
 */
#include "screen/Screen.h"

#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cstring>

namespace quildot {

namespace {

constexpr std::uint8_t textColour = 15;
constexpr std::uint8_t backgroundColour = 0;
constexpr int windowRows = 24; // line breaks scroll rows 1...24; row 25 stays

// Positions count from 1: row 2, column 3 gives 8 * 320 + 16 = 2576, the cell's top left pixel.
std::size_t cellOffset(int row, int column) {
    const auto top = static_cast<std::size_t>(row - 1) * 8;
    const auto left = static_cast<std::size_t>(column - 1) * 8;
    return top * screenWidth + left;
}

} // namespace

Screen::Screen(Display& display, Tone& tone, Console& console)
    : display_(display), tone_(tone), console_(console), textToScreen_(console.stdoutIsTerminal()),
      echoToScreen_(console.stdoutIsTerminal() || console.stdinIsTerminal()) {}

void Screen::failNotOpen(Where where) {
    throw RuntimeError(ErrorCode::IllegalFunctionCall, where);
}

void Screen::open(Where where) {
    // A failed open throws before any state changes, so open_ keeps its value.
    if (!display_.open(pixels_, defaultPalette())) {
        throw RuntimeError(ErrorCode::IllegalFunctionCall, where);
    }
    open_ = true;
    screenUsed_ = true;
    pixels_.fill(0);
    cursor_ = {1, 1};
    drawnCursor_ = CursorShape::None;
    changed();
}

void Screen::clear() {
    drawnCursor_ = CursorShape::None; // its pixels go with the rest
    pixels_.fill(backgroundColour);
    if (keyLine_) drawRow25();
    cursor_ = {1, 1};
    changed();
}

void Screen::locate(std::int16_t row, std::int16_t column, Where where) {
    // With the key line on, row 25 is taken and the last row allowed is 24. Column 41, the
    // full-row state, cannot be set from here.
    const int lastRow = keyLine_ ? windowRows : textRows;
    if (row < 1 || row > lastRow || column < 1 || column > textColumns) {
        throw RuntimeError(ErrorCode::IllegalFunctionCall, where);
    }
    setTextCursor(row, column);
}

void Screen::setTextCursor(int row, int column) {
    hideCursor();
    cursor_ = {row, column};
}

void Screen::printText(std::string_view text, bool lineBreak) {
    printItem(text, lineBreak);
}

void Screen::printNumber(std::int16_t value, bool lineBreak) {
    std::array<char, 8> text{};
    std::size_t length = 0;
    text[length++] = value < 0 ? '-' : ' ';
    // Widened to int before the sign change, since -32768 has no positive counterpart in 16 bits.
    int magnitude = value < 0 ? -static_cast<int>(value) : value;
    std::array<char, 5> digits{};
    std::size_t count = 0;
    // Digits come out lowest first and are copied back reversed; the do loop gives 0 its one
    // digit. The longest text is sign, five digits and a space: 7 of the 8 chars.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = ' ';
    printItem({text.data(), length}, lineBreak);
}

void Screen::printItem(std::string_view text, bool lineBreak) {
    // An item that does not fit the rest of the row starts on the next one, unless it already
    // starts a row.
    const int used = textToScreen_ ? cursor_.column - 1 : bytesSinceLineBreak_;
    const auto length = static_cast<int>(text.size());
    // With the cursor at column 38, 37 columns are used: 3 characters still fit, 4 start a new
    // row. An item longer than 40 on an empty row stays there and wraps as it is drawn.
    if (length > textColumns - used && used > 0) newLine();
    writeText(text);
    if (lineBreak) newLine();
}

void Screen::writeText(std::string_view text) {
    for (const char c : text)
        printChar(static_cast<std::uint8_t>(c));
}

void Screen::printChar(std::uint8_t code) {
    if (!textToScreen_) {
        writeOutputByte(code);
        return;
    }
    switch (code) {
    case 7:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 28:
    case 29:
    case 30:
    case 31: actOnControl(code); break;
    default: drawWithWrap(code);
    }
}

void Screen::writeOutputByte(std::uint8_t code) {
    // Either code alone becomes a full CR LF and restarts the count that printItem uses as the
    // filled part of the row.
    if (code == 10 || code == 13) {
        console_.write("\r\n");
        bytesSinceLineBreak_ = 0;
        return;
    }
    const char byte = static_cast<char>(code);
    console_.write({&byte, 1});
    ++bytesSinceLineBreak_;
}

void Screen::actOnControl(std::uint8_t code) {
    switch (code) {
    case 7: beep(); break;
    // Draws at least one space: from column 1 or 8 the cursor ends at 9. From column 40 it ends at
    // 41, where 40 % 8 is 0, so the wrap is left to the next character.
    case 9: do { drawWithWrap(' ');
        } while ((cursor_.column - 1) % 8 != 0);
        break;
    case 10:
    case 13: screenNewLine(); break;
    case 11: setTextCursor(1, 1); break;
    case 12:
        // Must come before the fill: a cursor still marked as drawn would be XORed onto the blank
        // cells by the next hide.
        hideCursor();
        std::fill_n(pixels_.begin(), windowRows * 8 * screenWidth, backgroundColour);
        drawRow25();
        cursor_ = {1, 1};
        changed();
        break;
    case 28:
        // Columns 40 and 41 both step to the start of the next row, except on rows 24 and 25,
        // where the cursor rests at column 40.
        if (cursor_.column < textColumns) {
            setTextCursor(cursor_.row, cursor_.column + 1);
        } else if (cursor_.row <= windowRows - 1) {
            setTextCursor(cursor_.row + 1, 1);
        } else {
            setTextCursor(cursor_.row, textColumns);
        }
        break;
    case 29:
        if (cursor_.column > 1) {
            setTextCursor(cursor_.row, std::min(cursor_.column - 1, textColumns));
        } else if (cursor_.row >= 2 && cursor_.row <= windowRows) {
            setTextCursor(cursor_.row - 1, textColumns);
        } else {
            setTextCursor(cursor_.row, 1);
        }
        break;
    case 30:
        setTextCursor(cursor_.row >= 2 && cursor_.row <= windowRows ? cursor_.row - 1 : cursor_.row,
                      cursor_.column);
        break;
    case 31:
        setTextCursor(cursor_.row <= windowRows - 1 ? cursor_.row + 1 : cursor_.row,
                      cursor_.column);
        break;
    default: break;
    }
}

void Screen::echoChar(std::uint8_t code) {
    if (!echoToScreen_) return;
    // Code 255 is a prefix: it draws nothing itself but makes the next code act as a control. A
    // second 255 draws that glyph, and a code with no action is dropped.
    if (echoPrefix_) {
        echoPrefix_ = false;
        if (code == 255) {
            drawWithWrap(code);
        } else if (code == 7 || (code >= 9 && code <= 13) || (code >= 28 && code <= 31)) {
            actOnControl(code);
        } else if (code == 8) {
            // From column 41 this steps to 40, from column 1 it stays. drawCell does not advance,
            // so the cursor remains on the blanked cell.
            setTextCursor(cursor_.row, std::max(1, std::min(cursor_.column, textColumns + 1) - 1));
            drawCell(' ');
        }
        return;
    }
    if (code == 255) {
        echoPrefix_ = true;
    } else if (code == 13) {
        screenNewLine();
    } else {
        drawWithWrap(code);
    }
}

void Screen::newLine() {
    if (textToScreen_) {
        screenNewLine();
        return;
    }
    writeOutputByte(13);
    // The echo of a typed line still shows on the screen: the next prompt starts on a new row.
    if (echoToScreen_) screenNewLine();
}

void Screen::screenNewLine() {
    hideCursor();
    cursor_.column = 1;
    // From row 25 the cursor also goes to row 24 and the window scrolls, so row 25 is never
    // scrolled.
    if (cursor_.row >= windowRows) {
        cursor_.row = windowRows;
        scrollWindow();
    } else {
        ++cursor_.row;
    }
}

void Screen::scrollWindow() {
    constexpr std::size_t rowBytes = std::size_t{8} * screenWidth;
    // Source and target overlap, which memmove allows and memcpy does not.
    std::memmove(pixels_.data(), pixels_.data() + rowBytes, (windowRows - 1) * rowBytes);
    std::fill_n(pixels_.begin() + (windowRows - 1) * rowBytes, rowBytes, backgroundColour);
    changed();
}

void Screen::drawWithWrap(std::uint8_t code) {
    // The wrap waits for the next character. A row of exactly 40 leaves the cursor at column 41,
    // so a line break after it moves down one row, not two.
    if (cursor_.column > textColumns) screenNewLine();
    drawCell(code);
    ++cursor_.column;
}

void Screen::drawCell(std::uint8_t code) {
    hideCursor();
    drawGlyphAt(cursor_.row, cursor_.column, code);
}

void Screen::drawGlyphAt(int row, int column, std::uint8_t code) {
    const auto& glyph = fontGlyphs()[code];
    std::uint8_t* cell = pixels_.data() + cellOffset(row, column);
    for (int y = 0; y < 8; ++y) {
        const std::uint8_t bits = glyph[static_cast<std::size_t>(y)];
        for (int x = 0; x < 8; ++x) {
            cell[y * screenWidth + x] = (bits & (0x80 >> x)) != 0 ? textColour : backgroundColour;
        }
    }
    changed();
}

void Screen::showCursor(bool insert) {
    hideCursor();
    // At column 41 there is no cell to mark; its offset would fall in the pixels of the following
    // line.
    if (!echoToScreen_ || cursor_.column > textColumns) return;
    drawnCursor_ = insert ? CursorShape::LowerHalf : CursorShape::Full;
    drawnCursorAt_ = cursor_;
    xorInputCursor();
}

void Screen::hideCursor() {
    if (drawnCursor_ == CursorShape::None) return;
    xorInputCursor();
    drawnCursor_ = CursorShape::None;
}

// XOR with 15 swaps text and background colour, and a second pass restores the pixels. It works on
// the remembered position and shape, not on cursor_, so both must stay unchanged between the two
// passes.
void Screen::xorInputCursor() {
    std::uint8_t* cell = pixels_.data() + cellOffset(drawnCursorAt_.row, drawnCursorAt_.column);
    const int firstRow = drawnCursor_ == CursorShape::LowerHalf ? 4 : 0;
    for (int y = firstRow; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            cell[y * screenWidth + x] ^= 15;
    }
    changed();
}

void Screen::beep() {
    if (console_.stdoutIsTerminal()) {
        tone_.beep();
    } else {
        console_.write("\x07");
        // The byte counts towards the fit rule like other redirected output.
        ++bytesSinceLineBreak_;
    }
}

void Screen::toggleKeyLine() {
    keyLine_ = !keyLine_;
    hideCursor();
    drawRow25();
}

// Row 25: blank, or the key line of the five function keys with their empty labels.
void Screen::drawRow25() {
    static constexpr std::string_view keyLineText = "1       2       3       4       5       ";
    for (int column = 1; column <= textColumns; ++column) {
        const char c = keyLine_ ? keyLineText[static_cast<std::size_t>(column - 1)] : ' ';
        drawGlyphAt(textRows, column, static_cast<std::uint8_t>(c));
    }
}

void Screen::close() {
    // A second close, or one without an open, does nothing.
    if (!screenUsed_ || !open_) return;
    if (keyLine_) {
        keyLine_ = false;
        drawRow25();
    }
    display_.close();
    open_ = false;
}

} // namespace quildot
