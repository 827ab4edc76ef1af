#pragma once

#include "platform/Console.h"
#include "platform/Display.h"
#include "platform/Tone.h"
#include "runtime/CallSite.h"
#include "screen/Image.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quildot {

// A text position: row 1...25, column 1...41 (41: the row is full).
struct TextPosition {
    int row;
    int column;

    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

inline constexpr int textColumns = 40;
inline constexpr int textRows = 25;

// The 8 x 8 code page 437 font: 8 bytes a glyph from the top row, the leftmost dot the most
// significant bit.
const std::array<std::array<std::uint8_t, 8>, 256>& fontGlyphs();

// The default 256-colour palette of the mode.
const Palette& defaultPalette();

// The program's only output device: the 320 x 200 framebuffer of palette indices, its text grid
// of 40 x 25 cells and its drawing operations. Operations that can fail take the caller's site,
// which the report line of a fatal error names.
class Screen {
public:
    using Where = CallSite;

    Screen(Display& display, Tone& tone, Console& console);

    // Text layer.
    void open(Where where = Where::current());
    void clear();
    void locate(std::int16_t row, std::int16_t column, Where where = Where::current());
    void printText(std::string_view text, bool lineBreak);
    void printNumber(std::int16_t value, bool lineBreak);
    void writeText(std::string_view text);
    void printChar(std::uint8_t code);
    void echoChar(std::uint8_t code);
    void newLine();
    void setTextCursor(int row, int column);
    [[nodiscard]] TextPosition textCursor() const { return cursor_; }
    void showCursor(bool insert);
    void hideCursor();
    void beep();
    void toggleKeyLine();
    [[nodiscard]] bool keyLineOn() const { return keyLine_; }
    void close();

    // Drawing operations.
    void box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
             std::int16_t color);
    void fillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                 std::int16_t color);
    void setPixel(std::int16_t x, std::int16_t y, std::int16_t color);
    [[nodiscard]] std::int16_t pixel(std::int16_t x, std::int16_t y) const;
    void borderFill(std::int16_t x, std::int16_t y, std::int16_t fillColor,
                    std::int16_t borderColor, Where where = Where::current());
    void capture(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, Image& image,
                 Where where = Where::current());
    void xorImage(std::int16_t x, std::int16_t y, const Image& image,
                  Where where = Where::current());

    // The number of entries the fill queue of borderFill can hold (tests make it small).
    void setFillQueueCapacity(std::size_t entries) { fillQueueCapacity_ = entries; }

    [[nodiscard]] const std::array<std::uint8_t, framebufferSize>& framebuffer() const {
        return pixels_;
    }
    [[nodiscard]] bool isOpen() const { return open_; }
    // Whether text goes to the framebuffer (standard output is a terminal) or to standard output.
    [[nodiscard]] bool textToScreen() const { return textToScreen_; }

private:
    enum class CursorShape : std::uint8_t { None, Full, LowerHalf };

    // Every drawing operation starts with it; inline, since a key's move makes five of them.
    void requireOpen(Where where) const {
        if (!open_) [[unlikely]]
            failNotOpen(where);
    }
    [[noreturn]] static void failNotOpen(Where where);
    void changed() { display_.changed(); }
    // Text drawn on the framebuffer, whatever standard output is.
    void drawCell(std::uint8_t code);
    void drawWithWrap(std::uint8_t code);
    void actOnControl(std::uint8_t code);
    void screenNewLine();
    void scrollWindow();
    void drawRow25();
    void drawGlyphAt(int row, int column, std::uint8_t code);
    void xorInputCursor();
    void printItem(std::string_view text, bool lineBreak);
    void writeOutputByte(std::uint8_t code);

    Display& display_;
    Tone& tone_;
    Console& console_;
    std::array<std::uint8_t, framebufferSize> pixels_{};
    TextPosition cursor_{1, 1};
    CursorShape drawnCursor_ = CursorShape::None;
    TextPosition drawnCursorAt_{1, 1};
    bool echoPrefix_ = false;
    bool keyLine_ = false;
    bool open_ = false;
    bool screenUsed_ = false;
    // Text goes to the framebuffer only while standard output is a terminal; otherwise its bytes
    // go to standard output. Typed lines are echoed on the framebuffer while either is a terminal.
    bool textToScreen_;
    bool echoToScreen_;
    int bytesSinceLineBreak_ = 0; // the fit rule's "used" for redirected output
    std::size_t fillQueueCapacity_ = 8192;
};

} // namespace quildot
