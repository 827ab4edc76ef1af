#pragma once

#include "support/GoldenImage.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quildot::testing {

struct CellColour {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    friend bool operator==(const CellColour&, const CellColour&) = default;
};

// The terminal's own default colours: no colour of the palette, so a cell drawn without setting
// its colours never matches a pixel.
inline constexpr CellColour defaultColour{1, 2, 3};

struct TerminalCell {
    char32_t glyph = U' ';
    CellColour fg = defaultColour;
    CellColour bg = defaultColour;
};

// A small terminal that knows what the terminal view writes: cursor moves, SGR colours, erasing,
// UTF-8 characters (autowrap off), and strings (DCS, APC, OSC), which it keeps for the tests.
class TerminalModel {
public:
    TerminalModel(int columns, int rows);

    void apply(std::string_view bytes);

    [[nodiscard]] const TerminalCell& cell(int column, int row) const {
        return cells_[static_cast<std::size_t>(row * columns_ + column)];
    }
    [[nodiscard]] int columns() const { return columns_; }
    [[nodiscard]] int rows() const { return rows_; }
    // The strings received, in order: the introducer ('P', '_', ']') and the body.
    [[nodiscard]] const std::vector<std::pair<char, std::string>>& strings() const {
        return strings_;
    }
    // Where the cursor was when each string came: row and column from 0.
    [[nodiscard]] const std::vector<std::pair<int, int>>& stringPlaces() const {
        return stringPlaces_;
    }
    void clearStrings() {
        strings_.clear();
        stringPlaces_.clear();
    }
    // Control sequences it does not know, and line feeds that would have scrolled.
    [[nodiscard]] int faults() const { return faults_; }

private:
    void csi(std::string_view body, char final);
    void sgr(std::string_view body);
    void put(char32_t glyph);

    int columns_;
    int rows_;
    std::vector<TerminalCell> cells_;
    int row_ = 0;
    int column_ = 0;
    CellColour fg_ = defaultColour;
    CellColour bg_ = defaultColour;
    std::string pending_; // an unfinished sequence or character from the last apply
    std::vector<std::pair<char, std::string>> strings_;
    std::vector<std::pair<int, int>> stringPlaces_;
    int faults_ = 0;
};

// The screen of `tmux capture-pane -p -e -N`: one line a row; the colours carry on from one line
// to the next.
TerminalModel parseCapture(std::string_view capture, int columns, int rows);

// The 320 x 200 pixels a terminal shows with half-blocks (one cell: one column, two rows) or
// braille (one cell: 2 x 4 dots of `dot` x `dot` pixels), from its top-left cell. A cell that is
// no such character gives defaultColour.
// The grid the view drew: its top-left terminal cell and its rows (the columns follow from the
// mode: 320, 160 or 80).
struct GridPlace {
    int left = 0;
    int top = 0;
    int rows = 0;
};
std::vector<CellColour> halfBlockPixels(const TerminalModel& terminal,
                                        GridPlace place = {0, 0, 100});
std::vector<CellColour> braillePixels(const TerminalModel& terminal, int dot, GridPlace place = {});

// Each palette index as the first index with its colour, so that pixels compare by colour.
ScreenPixels canonicalIndices(const ScreenPixels& pixels);
// The palette index of each colour (the first with it); `notInPalette` for other colours.
inline constexpr std::uint8_t notInPalette = 251; // never a first index: 248...255 are black
ScreenPixels paletteIndices(const std::vector<CellColour>& pixels);
// The colours of palette indices, as the terminal view shows them.
std::vector<CellColour> paletteColours(const ScreenPixels& pixels);

} // namespace quildot::testing
