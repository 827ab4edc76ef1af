/*
 * Turns the framebuffer into character cells and appends the bytes that take the terminal from
 * what it shows to the new picture. render fills target_ through cellAt, compares it with shown_,
 * and passes the cells that differ to moveTo and writeCell, which weigh escape sequences by their
 * length in bytes. shown_, the cursor and the colours fg_ and bg_ mirror the terminal, so the
 * bytes must reach it complete and in order; after other output to the terminal, call invalidate.
 * A change of size in resize also makes the next render start from a cleared screen.
 */
#include "platform/terminal/CellRenderer.h"

#include <algorithm>

namespace quildot::terminal {

namespace {

constexpr int upperHalf = 0x2580;
constexpr int lowerHalf = 0x2584;
constexpr int fullBlock = 0x2588;
constexpr int brailleBlank = 0x2800;

// Rewriting a few unchanged cells beats a cursor move only over short gaps.
constexpr int longestRewrittenGap = 8;
// Cells looked at ahead when choosing how to write one.
constexpr int lookahead = 24;

// Writes three-byte UTF-8, which covers the block and braille characters used here: 0x2580 becomes
// E2 96 80.
void appendGlyph(std::string& out, int glyph) {
    if (glyph == 0) {
        out += ' ';
        return;
    }
    out += static_cast<char>(0xE0 | (glyph >> 12));
    out += static_cast<char>(0x80 | ((glyph >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (glyph & 0x3F));
}

// Must agree with what appendGlyph writes, since the choice between ways to write a cell rests on
// it.
int glyphBytes(int glyph) {
    return glyph == 0 ? 1 : 3;
}

// Expects a value that is not negative; 0 counts as one digit.
int digitCount(int value) {
    int count = 1;
    while (value >= 10) {
        value /= 10;
        ++count;
    }
    return count;
}

// The weights add up to 1000, which keeps the sum in whole numbers: white gives 255000. The result
// serves for comparison only.
int luminance(Rgb c) {
    return 299 * c.red + 587 * c.green + 114 * c.blue;
}

// The square of the distance is enough to tell which of two colours is nearer, so no root is
// taken.
int distance(Rgb a, Rgb b) {
    const int dr = a.red - b.red;
    const int dg = a.green - b.green;
    const int db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// Braille dot bits: dots 1-3 and 7 down the left column, 4-6 and 8 down the right.
constexpr std::array<std::array<std::uint8_t, 4>, 2> brailleBit{
    {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}}};

} // namespace

// Rounding down at both ends makes neighbouring spans meet without a gap when there are fewer
// sub-rows than picture rows. With 200 picture rows and 80 sub-rows, index 1 starts at 200 / 80 =
// 2 and ends before 400 / 80 = 5, so it shows rows 2 to 4. With 250 sub-rows, indices 0 and 1 both
// start at row 0, and the max gives each its one row. count must not be 0.
RowSpan pictureRows(int index, int count) {
    const int first = index * screenHeight / count;
    return {first, std::max(first + 1, (index + 1) * screenHeight / count)};
}

CellRenderer::CellRenderer(CellMode mode, const Palette& palette, ColorForm form)
    : mode_(mode), colors_(palette, form), gridColumns_(mode == CellMode::HalfBlock ? 320
                                                        : mode == CellMode::Braille ? 160
                                                                                    : 80),
      gridRows_(mode == CellMode::HalfBlock ? 100
                : mode == CellMode::Braille ? 50
                                            : 25) {
    // The grid's own size stands in for the terminal's until the real one is set. terminalColumns_
    // is still 0 here, so resize does not return early and the cell buffers get their size.
    resize(gridColumns_, gridRows_);
}

void CellRenderer::resize(int columns, int rows, double cellAspect) {
    // The same size again keeps shown_, so the next render still writes differences only.
    if (columns == terminalColumns_ && rows == terminalRows_ && cellAspect == cellAspect_) return;
    terminalColumns_ = columns;
    terminalRows_ = rows;
    cellAspect_ = cellAspect;
    // Cells of unlikely shapes come from made-up pixel sizes: such cells are taken as 1:2.
    const double aspect = cellAspect >= 1.0 && cellAspect <= 4.0 ? cellAspect : 2.0;
    // 4:3 is gridColumns_ x 3/4 cell widths high.
    const int wanted = static_cast<int>(gridColumns_ * 0.75 / aspect + 0.5);
    // For half-blocks with cells of 1:2, wanted is 320 x 0.75 / 2 = 120. A terminal of 110 rows
    // gets 110, and one of 24 rows still gets 100, of which render draws what fits.
    const int fewest = mode_ == CellMode::HalfBlock ? 100 : mode_ == CellMode::Braille ? 50 : 1;
    const int most = mode_ == CellMode::BrailleOverview ? 50 : 1000;
    // The lower bound is at least 1 in each mode, so subRows is never 0 and pictureRows can divide
    // by it.
    gridRows_ = std::clamp(std::min(wanted, rows), fewest, std::max(fewest, most));
    // A grid larger than the terminal starts at its left or top edge instead of at a negative
    // place, and loses its far side.
    left_ = std::max(0, (columns - gridColumns_) / 2);
    top_ = std::max(0, (rows - gridRows_) / 2);
    const auto cells = static_cast<std::size_t>(gridColumns_ * gridRows_);
    shown_.assign(cells, Cell{0, 0, 0});
    target_.assign(cells, Cell{0, 0, 0});
    // The fresh buffers say nothing true about the terminal, so the next render has to clear it
    // and write each cell that fits.
    cleared_ = false;
}

std::optional<std::array<int, 2>> CellRenderer::screenPixelAt(int column, int row) const {
    const int x = column - left_;
    const int y = row - top_;
    if (x < 0 || y < 0 || x >= gridColumns_ || y >= gridRows_) return std::nullopt;
    const int across = screenWidth / gridColumns_;         // pixels a cell shows across: 1, 2 or 4
    const int down = mode_ == CellMode::HalfBlock ? 2 : 4; // sub-rows a cell
    // The sub-row just below the middle of the cell is taken, then the middle row of its span. In
    // braille mode with 50 rows, grid cell (3, 5) gives x = 3 x 2 + 1 = 7 and sub-row 5 x 4 + 2 =
    // 22, which is picture row 22.
    const RowSpan rows = pictureRows(y * down + down / 2, subRows());
    return std::array<int, 2>{x * across + across / 2, (rows.first + rows.end - 1) / 2};
}

Cell CellRenderer::cellAt(FramebufferView framebuffer, int column, int row) const {
    return mode_ == CellMode::HalfBlock ? halfBlockCell(framebuffer, column, row)
                                        : brailleCell(framebuffer, column, row);
}

Cell CellRenderer::halfBlockCell(FramebufferView framebuffer, int column, int row) const {
    // There are at least 100 grid rows in this mode, hence at least 200 sub-rows, so a half never
    // spans more than one picture row and its first row is all of it. A column is one pixel wide,
    // so it serves as the x of the pixel.
    const int count = subRows();
    const int upper = pictureRows(2 * row, count).first;
    const int lower = pictureRows(2 * row + 1, count).first;
    const auto top =
        colors_.canonical(framebuffer[static_cast<std::size_t>(upper * screenWidth + column)]);
    const auto bottom =
        colors_.canonical(framebuffer[static_cast<std::size_t>(lower * screenWidth + column)]);
    // The halves are compared as canonical indices, so two palette entries that the terminal shows
    // alike make a plain cell. Pattern 0 must go with equal colours: choices relies on it when it
    // writes the cell as a space or a full block.
    return top == bottom ? Cell{0, top, top} : Cell{1, top, bottom};
}

// The two most frequent colours of the block; the brighter one is drawn as the dots, so that
// text and outlines stay lit on a dark ground. A pixel of a third colour takes the nearer one.
Cell CellRenderer::brailleCell(FramebufferView framebuffer, int column, int row) const {
    const int dot = mode_ == CellMode::Braille ? 1 : 2; // pixels a dot covers across
    const int x0 = column * 2 * dot;
    std::array<RowSpan, 4> dotRows{};
    for (int dy = 0; dy < 4; ++dy)
        dotRows[static_cast<std::size_t>(dy)] = pictureRows(row * 4 + dy, subRows());
    auto at = [&](int x, int y) {
        return colors_.canonical(framebuffer[static_cast<std::size_t>(y * screenWidth + x0 + x)]);
    };
    // colour and count run side by side in the order colours are first met. The colours are bytes,
    // so there can be no more than 256 of them and the arrays cannot overflow.
    std::array<std::uint8_t, 256> colour{};
    std::array<int, 256> count{};
    int distinct = 0;
    for (const RowSpan& span : dotRows) {
        for (int y = span.first; y < span.end; ++y) {
            for (int x = 0; x < 2 * dot; ++x) {
                const auto c = at(x, y);
                int k = 0;
                while (k < distinct && colour[static_cast<std::size_t>(k)] != c)
                    ++k;
                if (k == distinct) colour[static_cast<std::size_t>(distinct++)] = c;
                ++count[static_cast<std::size_t>(k)];
            }
        }
    }
    // Past this line there are at least two colours, so the search below sets second at k = 1 at
    // the latest and it is never used as -1.
    if (distinct == 1) return {0, colour[0], colour[0]};
    // One pass keeps the two highest counts. With counts 3, 5, 4 the 5 takes first and pushes the
    // 3 down to second, then the 4 replaces the 3. Equal counts leave the colour met earlier in
    // place.
    int first = 0;
    int second = -1;
    for (int k = 1; k < distinct; ++k) {
        if (count[static_cast<std::size_t>(k)] > count[static_cast<std::size_t>(first)]) {
            second = first;
            first = k;
        } else if (second < 0 ||
                   count[static_cast<std::size_t>(k)] > count[static_cast<std::size_t>(second)]) {
            second = k;
        }
    }
    std::uint8_t lit = colour[static_cast<std::size_t>(first)];
    std::uint8_t dark = colour[static_cast<std::size_t>(second)];
    const int litLuminance = luminance(colors_.rgb(lit));
    const int darkLuminance = luminance(colors_.rgb(dark));
    // At equal brightness the higher index becomes the lit one. The roles of a pair thus do not
    // depend on which colour covers more pixels, and a cell does not turn inside out when the
    // counts shift.
    if (litLuminance < darkLuminance || (litLuminance == darkLuminance && lit < dark)) {
        std::swap(lit, dark);
    }
    const Rgb litRgb = colors_.rgb(lit);
    const Rgb darkRgb = colors_.rgb(dark);
    std::uint8_t pattern = 0;
    for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            // One lit pixel lights the whole dot, so a line one pixel wide is not lost where a dot
            // covers several pixels.
            bool lighted = false;
            const RowSpan& span = dotRows[static_cast<std::size_t>(dy)];
            for (int y = span.first; y < span.end && !lighted; ++y) {
                for (int x = 0; x < dot && !lighted; ++x) {
                    const auto c = at(dx * dot + x, y);
                    const Rgb rgb = colors_.rgb(c);
                    // A third colour exactly as far from both counts as dark, because the
                    // comparison is strict.
                    lighted =
                        c == lit || (c != dark && distance(rgb, litRgb) < distance(rgb, darkRgb));
                }
            }
            if (lighted)
                pattern |= brailleBit[static_cast<std::size_t>(dx)][static_cast<std::size_t>(dy)];
        }
    }
    if (pattern == 0) return {0, dark, dark};
    return {pattern, lit, dark};
}

void CellRenderer::buildGrid(FramebufferView framebuffer) {
    for (int row = 0; row < gridRows_; ++row) {
        for (int column = 0; column < gridColumns_; ++column) {
            target_[static_cast<std::size_t>(row * gridColumns_ + column)] =
                cellAt(framebuffer, column, row);
        }
    }
}

// The ways a cell can be written: a half-block cell either way up, or as a space or a full
// block when both halves agree.
int CellRenderer::choices(const Cell& cell, std::array<Choice, 2>& out) const {
    // A colour of -1 is one the glyph does not show: a space shows the background alone, a full
    // block the foreground alone. A plain cell can therefore use whichever of the two colours is
    // already set. For a split cell, the lower half with the colours exchanged looks the same as
    // the upper half.
    if (mode_ == CellMode::HalfBlock) {
        if (cell.pattern == 0) {
            out[0] = {0, -1, cell.bg};
            out[1] = {fullBlock, cell.fg, -1};
        } else {
            out[0] = {upperHalf, cell.fg, cell.bg};
            out[1] = {lowerHalf, cell.bg, cell.fg};
        }
        return 2;
    }
    if (cell.pattern == 0) {
        out[0] = {0, -1, cell.bg};
    } else {
        out[0] = {brailleBlank + cell.pattern, cell.fg, cell.bg};
    }
    return 1;
}

// Counts the bytes writeCell would spend on colours, and must follow the same rules as it does.
// With "38;5;20" and "48;5;16" both needed, that is 3 + 7 + 7 and 1 for the semicolon, 18 in all;
// a colour already set, or -1, costs nothing.
int CellRenderer::sgrCost(const Choice& choice, int fg, int bg) const {
    const bool needFg = choice.fg >= 0 && choice.fg != fg;
    const bool needBg = choice.bg >= 0 && choice.bg != bg;
    if (!needFg && !needBg) return 0;
    int cost = 3; // CSI ... m
    if (needFg)
        cost += static_cast<int>(colors_.foreground(static_cast<std::uint8_t>(choice.fg)).size());
    if (needBg)
        cost += static_cast<int>(colors_.background(static_cast<std::uint8_t>(choice.bg)).size());
    return cost + (needFg && needBg ? 1 : 0);
}

// The bytes the cells `next` cost when each takes its cheapest way from colours (fg, bg) on.
int CellRenderer::rolloutCost(int fg, int bg, const Cell* next, int count) const {
    int total = 0;
    for (int i = 0; i < count; ++i) {
        std::array<Choice, 2> options{};
        const int n = choices(next[i], options);
        int bestCost = -1;
        const Choice* best = nullptr;
        for (int k = 0; k < n; ++k) {
            const Choice& c = options[static_cast<std::size_t>(k)];
            const int cost = sgrCost(c, fg, bg) + glyphBytes(c.glyph);
            // Each cell takes what is cheapest for itself without looking further. The work then
            // grows only in step with count, and the sum is an estimate, not the true minimum.
            if (best == nullptr || cost < bestCost) {
                best = &c;
                bestCost = cost;
            }
        }
        total += bestCost;
        // The colours this cell leaves behind are the ones the next cell starts from; -1 leaves
        // them as they were.
        if (best->fg >= 0) fg = best->fg;
        if (best->bg >= 0) bg = best->bg;
    }
    return total;
}

// Writes a cell the cheapest way, looking ahead at the cells written after it: a colour set now
// may save setting it again for every one of them.
void CellRenderer::writeCell(const Cell& cell, const Cell* next, int count, std::string& out) {
    std::array<Choice, 2> options{};
    const int n = choices(cell, options);
    int best = 0;
    int bestCost = 0;
    // A plain cell of colour A is to be written while the background is C, with each colour text 7
    // bytes long, and a cell with A above C follows. A space costs 10 + 1 and then 10 + 3 for the
    // next cell, 24 in all. A full block costs 10 + 3, but the next cell then needs no colours and
    // costs 3, so 16 wins.
    for (int k = 0; k < n; ++k) {
        const Choice& c = options[static_cast<std::size_t>(k)];
        int cost = sgrCost(c, fg_, bg_) + glyphBytes(c.glyph);
        if (n > 1 || count > 0) {
            // With count 0 the rollout is 0 and does not read next, so render may pass a null
            // pointer for the cells of a gap.
            cost += rolloutCost(c.fg >= 0 ? c.fg : fg_, c.bg >= 0 ? c.bg : bg_, next, count);
        }
        if (k == 0 || cost < bestCost) {
            best = k;
            bestCost = cost;
        }
    }
    const Choice& choice = options[static_cast<std::size_t>(best)];
    const bool needFg = choice.fg >= 0 && choice.fg != fg_;
    const bool needBg = choice.bg >= 0 && choice.bg != bg_;
    // fg_ and bg_ change together with the bytes that set them; if they drifted apart, later cells
    // would leave out colours they need.
    if (needFg || needBg) {
        out += "\x1b[";
        if (needFg) {
            out += colors_.foreground(static_cast<std::uint8_t>(choice.fg));
            fg_ = choice.fg;
        }
        if (needBg) {
            if (needFg) out += ';';
            out += colors_.background(static_cast<std::uint8_t>(choice.bg));
            bg_ = choice.bg;
        }
        out += 'm';
    }
    appendGlyph(out, choice.glyph);
    ++cursorColumn_;
    // Without autowrap the cursor stays in the last column; better not to rely on it.
    if (left_ + cursorColumn_ >= terminalColumns_) cursorRow_ = cursorColumn_ = -1;
}

// The bytes it takes to rewrite the unchanged cells from..to-1 in the colours already set, or -1
// when one of them needs other colours.
int CellRenderer::freeRewriteCost(int row, int from, int to) const {
    int cost = 0;
    for (int column = from; column < to; ++column) {
        std::array<Choice, 2> options{};
        const int n =
            choices(shown_[static_cast<std::size_t>(row * gridColumns_ + column)], options);
        int cheapest = -1;
        for (int k = 0; k < n; ++k) {
            const Choice& choice = options[static_cast<std::size_t>(k)];
            // Only ways that need no colour sequence count. In a gap of three plain cells in the
            // current background, each is a space, so the cost is 3.
            if (sgrCost(choice, fg_, bg_) == 0 &&
                (cheapest < 0 || glyphBytes(choice.glyph) < cheapest)) {
                cheapest = glyphBytes(choice.glyph);
            }
        }
        if (cheapest < 0) return -1;
        cost += cheapest;
    }
    return cost;
}

namespace {

// The shortest bytes that move the cursor from (fromRow, fromColumn), -1 when not known, to
// (row, column); all 0-based, in terminal cells.
std::string movement(int fromRow, int fromColumn, int row, int column) {
    // Parameters equal to 1 may be left out, so the top left corner is ESC [ H, and row 4, column
    // 0 is ESC [ 5 H.
    std::string absolute = "\x1b[";
    if (row > 0 || column > 0) appendNumber(absolute, row + 1);
    if (column > 0) {
        absolute += ';';
        appendNumber(absolute, column + 1);
    }
    absolute += 'H';
    if (fromRow < 0 || fromColumn < 0) return absolute;

    // Gives single bytes when they are no longer than the counted sequence; an empty `one` means
    // that there is no such byte. Three steps left are three backspaces against the 4 bytes of ESC
    // [ 3 D, while five steps become ESC [ 5 D.
    auto repeat = [](std::string_view one, int times, char final) {
        std::string text;
        const int sequenceBytes = 3 + (times > 1 ? digitCount(times) : 0);
        if (!one.empty() && times * static_cast<int>(one.size()) <= sequenceBytes) {
            for (int k = 0; k < times; ++k)
                text += one;
        } else {
            text = "\x1b[";
            if (times > 1) appendNumber(text, times);
            text += final;
        }
        return text;
    };
    std::string vertical;
    // LF scrolls only on the last line of the terminal, and here the target lies below the cursor
    // and inside the terminal, so it just moves down.
    if (row > fromRow) vertical = repeat("\n", row - fromRow, 'B'); // LF keeps the column
    if (row < fromRow) vertical = repeat({}, fromRow - row, 'A');
    std::string horizontal;
    if (column > fromColumn) horizontal = repeat({}, column - fromColumn, 'C');
    if (column < fromColumn) {
        horizontal = repeat("\b", fromColumn - column, 'D');
        // Going back to the left edge first can be shorter: from column 70 to column 1, CR and ESC
        // [ C take 4 bytes, ESC [ 69 D takes 5.
        std::string home = "\r";
        if (column > 0) home += repeat({}, column, 'C');
        if (home.size() < horizontal.size()) horizontal = home;
    }
    std::string relative = vertical + horizontal;
    return relative.size() < absolute.size() ? relative : absolute;
}

} // namespace

// cursorRow_ and cursorColumn_ count from the corner of the picture, so top_ and left_ are added
// for the terminal. Right after writeCell the cursor already stands on the next cell, and a
// neighbour costs no bytes here.
void CellRenderer::moveTo(int row, int column, std::string& out) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    const bool known = cursorRow_ >= 0 && cursorColumn_ >= 0;
    out += movement(known ? top_ + cursorRow_ : -1, known ? left_ + cursorColumn_ : -1, top_ + row,
                    left_ + column);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void CellRenderer::render(FramebufferView framebuffer, std::string& out) {
    buildGrid(framebuffer);
    // After a clear every cell of the picture is written: erasing paints the current background
    // only where the terminal does so (not in every multiplexer), so nothing is assumed of it.
    const bool everyCell = !cleared_;
    if (everyCell) {
        const std::uint8_t black = colors_.canonical(0);
        out += "\x1b[0;";
        out += colors_.background(black);
        out += "m\x1b[2J";
        std::fill(shown_.begin(), shown_.end(), Cell{0, black, black});
        // The reset leaves the terminal's default foreground, which is no palette entry, so the
        // first glyph that shows a foreground must set it. The background has just been set and is
        // known.
        fg_ = -1;
        bg_ = black;
        cursorRow_ = cursorColumn_ = -1;
        cleared_ = true;
    }
    // The part that fits is all that gets compared and written, but the index still steps by the
    // full gridColumns_, as the buffers hold the whole grid.
    const int rows = std::min(gridRows_, terminalRows_ - top_);
    const int columns = std::min(gridColumns_, terminalColumns_ - left_);
    std::vector<int> changed;
    std::vector<Cell> ahead;
    for (int row = 0; row < rows; ++row) {
        changed.clear();
        ahead.clear();
        for (int column = 0; column < columns; ++column) {
            const auto index = static_cast<std::size_t>(row * gridColumns_ + column);
            if (everyCell || target_[index] != shown_[index]) {
                // ahead stays in step with changed, so the entries after k are the cells that will
                // be written next in this row, which is what writeCell looks ahead at.
                changed.push_back(column);
                ahead.push_back(target_[index]);
            }
        }
        for (std::size_t k = 0; k < changed.size(); ++k) {
            const int column = changed[k];
            const auto index = static_cast<std::size_t>(row * gridColumns_ + column);
            // Unchanged cells between the cursor and the next change may be cheaper to write again
            // than to jump over: three spaces are 3 bytes, ESC [ 3 C is 4. When everything is
            // redrawn, no column is skipped and there is no such gap.
            if (cursorRow_ == row && cursorColumn_ >= 0 && cursorColumn_ < column &&
                column - cursorColumn_ <= longestRewrittenGap) {
                const int rewrite = freeRewriteCost(row, cursorColumn_, column);
                const int move = static_cast<int>(
                    movement(top_ + cursorRow_, left_ + cursorColumn_, top_ + row, left_ + column)
                        .size());
                if (rewrite >= 0 && rewrite <= move) {
                    for (int g = cursorColumn_; g < column; ++g) {
                        // writeCell takes a way without a colour sequence here as well, since the
                        // shortest sequence costs more than the 2 bytes a glyph can save. The
                        // colours thus stay as freeRewriteCost assumed them.
                        writeCell(shown_[static_cast<std::size_t>(row * gridColumns_ + g)], nullptr,
                                  0, out);
                    }
                }
            }
            moveTo(row, column, out);
            const int count = std::min(lookahead, static_cast<int>(changed.size() - k - 1));
            writeCell(target_[index], ahead.data() + k + 1, count, out);
            // From here on the cell counts as drawn, so the bytes in out must not be dropped.
            shown_[index] = target_[index];
        }
    }
}

} // namespace quildot::terminal
