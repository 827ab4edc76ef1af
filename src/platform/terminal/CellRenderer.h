#pragma once

#include "platform/Display.h"
#include "platform/terminal/ColorTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quildot::terminal {

// How the framebuffer is drawn with characters.
enum class CellMode : std::uint8_t {
    HalfBlock,       // 1 x 2 pixels a cell, exact: 320 x 100 cells
    Braille,         // 2 x 4 pixels a cell, two colours a cell: 160 x 50 cells
    BrailleOverview, // 2 x 4 dots of 2 pixels across: 80 columns, as many rows as there are
};

// The picture rows that the sub-row `index` of `count` shows (a half of a half-block cell, a dot
// row of braille): the first, and one past the last. With more sub-rows than picture rows each
// shows one row, some rows twice; with fewer, each shows a band of two or three.
struct RowSpan {
    int first;
    int end;
};
RowSpan pictureRows(int index, int count);

// One character cell: the sub-pixels whose bits are set in `pattern` show `fg`, the others `bg`
// (canonical palette indices). A cell with pattern 0 has fg equal to bg.
struct Cell {
    std::uint8_t pattern;
    std::uint8_t fg;
    std::uint8_t bg;

    friend bool operator==(const Cell&, const Cell&) = default;
};

// Draws the framebuffer in a terminal with characters in the terminal's colour form (24-bit, 256
// colours or the sixteen basic ones: the nearest it has), rewriting only the cells
// that differ from what the terminal shows. The picture is centred; it takes as many rows as
// 4:3 asks for with the cells' shape, within the rows there are (half-blocks and braille keep
// every picture row, so take at least 100 and 50). Cells beyond the terminal are not drawn.
class CellRenderer {
public:
    CellRenderer(CellMode mode, const Palette& palette, ColorForm form = ColorForm::Direct);

    // The terminal's size in cells, and the height of a cell over its width (0 when not known:
    // cells are then taken to be twice as high as wide).
    void resize(int columns, int rows, double cellAspect = 0);
    // The next render clears the terminal and draws every cell.
    void invalidate() { cleared_ = false; }
    // Appends the bytes that make the terminal show `framebuffer`.
    void render(FramebufferView framebuffer, std::string& out);

    [[nodiscard]] CellMode mode() const { return mode_; }
    [[nodiscard]] ColorForm colorForm() const { return colors_.form(); }
    [[nodiscard]] int gridColumns() const { return gridColumns_; }
    [[nodiscard]] int gridRows() const { return gridRows_; }
    // The terminal cell of the picture's top-left cell, from 0.
    [[nodiscard]] int gridLeft() const { return left_; }
    [[nodiscard]] int gridTop() const { return top_; }
    // Sub-rows of the grid: two a cell for half-blocks, four for braille.
    [[nodiscard]] int subRows() const { return gridRows_ * (mode_ == CellMode::HalfBlock ? 2 : 4); }
    // The screen pixel in the middle of what terminal cell (column, row), counted from 0, shows;
    // nullopt beside the picture.
    [[nodiscard]] std::optional<std::array<int, 2>> screenPixelAt(int column, int row) const;
    // The cells the framebuffer gives, for tests.
    [[nodiscard]] Cell cellAt(FramebufferView framebuffer, int column, int row) const;

private:
    struct Choice {
        int glyph; // 0: space, else the code point
        int fg;    // -1: any
        int bg;
    };

    void buildGrid(FramebufferView framebuffer);
    [[nodiscard]] Cell halfBlockCell(FramebufferView framebuffer, int column, int row) const;
    [[nodiscard]] Cell brailleCell(FramebufferView framebuffer, int column, int row) const;
    [[nodiscard]] int choices(const Cell& cell, std::array<Choice, 2>& out) const;
    [[nodiscard]] int sgrCost(const Choice& choice, int fg, int bg) const;
    [[nodiscard]] int rolloutCost(int fg, int bg, const Cell* next, int count) const;
    void writeCell(const Cell& cell, const Cell* next, int count, std::string& out);
    [[nodiscard]] int freeRewriteCost(int row, int from, int to) const;
    void moveTo(int row, int column, std::string& out);

    CellMode mode_;
    ColorTable colors_;
    int gridColumns_;
    int gridRows_;
    int terminalColumns_ = 0;
    int terminalRows_ = 0;
    double cellAspect_ = 0;
    int left_ = 0;
    int top_ = 0;
    bool cleared_ = false;
    std::vector<Cell> shown_;
    std::vector<Cell> target_;
    // What the terminal's cursor and colours are now; -1 when not known.
    int cursorRow_ = -1;
    int cursorColumn_ = -1;
    int fg_ = -1;
    int bg_ = -1;
};

} // namespace quildot::terminal
