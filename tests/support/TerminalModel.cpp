/*
 * Replays terminal output into a grid of cells and turns that grid back into picture pixels, so
 * that what a terminal shows can be compared with a framebuffer. Bytes enter through apply, which
 * sends control sequences to csi and sgr and characters to put; these share the cursor, the
 * current colours and the fault count. parseCapture builds such a grid from captured text.
 * halfBlockPixels or braillePixels then reads colours out of the cells, and paletteIndices maps
 * them to indices, where equal colours share one index.
 */
#include "support/TerminalModel.h"

#include "screen/Screen.h"

#include <algorithm>

namespace quildot::testing {

namespace {

// Splits parameters at ';' or ':' and keeps an omitted one as -1, so that it differs from a
// written 0: "1;;5" gives 1, -1, 5. Empty text gives a single -1, so the result is never empty.
// Other characters are skipped.
std::vector<int> numbers(std::string_view text) {
    std::vector<int> values;
    int value = -1;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
        } else if (c == ';' || c == ':') {
            values.push_back(value);
            value = -1;
        }
    }
    values.push_back(value);
    return values;
}

// The fallback stands in for a parameter that is omitted or beyond the end; a written 0 is kept.
int at(const std::vector<int>& values, std::size_t index, int fallback) {
    return index < values.size() && values[index] >= 0 ? values[index] : fallback;
}

CellColour paletteColour(std::uint8_t index) {
    const PaletteEntry& e = defaultPalette()[index];
    // Scales a 6-bit component to 8 bits, rounding to nearest: 0 gives 0, 21 gives 85, 42 gives
    // 170 and 63 gives 255. Decoded pixels are matched by exact equality, so a different rounding
    // here would make them miss.
    auto eight = [](std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); };
    return {eight(e.red), eight(e.green), eight(e.blue)};
}

// xterm's 256 colours above the 16 of the theme, should a capture use them.
CellColour xtermColour(int n) {
    // The 6 x 6 x 6 colour cube: 196 becomes 180, whose base-6 digits are 5, 0, 0, which gives
    // {255, 0, 0}.
    if (n >= 16 && n < 232) {
        constexpr std::uint8_t levels[] = {0, 95, 135, 175, 215, 255};
        n -= 16;
        return {levels[n / 36], levels[(n / 6) % 6], levels[n % 6]};
    }
    // The grey ramp, from 8 at 232 to 238 at 255.
    if (n >= 232 && n < 256) {
        const auto g = static_cast<std::uint8_t>(8 + 10 * (n - 232));
        return {g, g, g};
    }
    return defaultColour;
}

// The sixteen basic colours of this terminal's theme (SGR 30-37, then 90-97): the PC's.
CellColour basicColour(int n) {
    // The order is that of SGR, where 1 is red and 4 is blue. The index is not checked, so n must
    // be 0 to 15.
    constexpr CellColour colours[] = {
        {0, 0, 0},     {170, 0, 0},    {0, 170, 0},    {170, 85, 0},
        {0, 0, 170},   {170, 0, 170},  {0, 170, 170},  {170, 170, 170},
        {85, 85, 85},  {255, 85, 85},  {85, 255, 85},  {255, 255, 85},
        {85, 85, 255}, {255, 85, 255}, {85, 255, 255}, {255, 255, 255}};
    return colours[n];
}

} // namespace

TerminalModel::TerminalModel(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

void TerminalModel::put(char32_t glyph) {
    // The cell takes the colours in force now; a later SGR does not change it.
    if (row_ < rows_ && column_ < columns_) {
        TerminalCell& c = cells_[static_cast<std::size_t>(row_ * columns_ + column_)];
        c.glyph = glyph;
        c.fg = fg_;
        c.bg = bg_;
    }
    if (column_ < columns_ - 1) ++column_; // no autowrap: the last column is overwritten
}

void TerminalModel::sgr(std::string_view body) {
    const std::vector<int> v = numbers(body);
    for (std::size_t i = 0; i < v.size(); ++i) {
        // An omitted code counts as 0, so a bare ESC [ m resets both colours.
        const int code = v[i] < 0 ? 0 : v[i];
        if (code == 0) {
            fg_ = bg_ = defaultColour;
        } else if (code == 39) {
            fg_ = defaultColour;
        } else if (code == 49) {
            bg_ = defaultColour;
        } else if ((code == 38 || code == 48) && at(v, i + 1, 0) == 2) {
            const CellColour c{static_cast<std::uint8_t>(at(v, i + 2, 0)),
                               static_cast<std::uint8_t>(at(v, i + 3, 0)),
                               static_cast<std::uint8_t>(at(v, i + 4, 0))};
            (code == 38 ? fg_ : bg_) = c;
            // Steps over the 2 and the three components, with the loop's own ++i taking the 38 or
            // 48. Otherwise a component such as 31 would be read as a colour code of its own.
            i += 4;
        } else if ((code == 38 || code == 48) && at(v, i + 1, 0) == 5) {
            (code == 38 ? fg_ : bg_) = xtermColour(at(v, i + 2, 0));
            i += 2;
        } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
            // The last digit picks the colour and the 90s add 8: 33 gives entry 3, 93 gives entry
            // 11.
            fg_ = basicColour(code % 10 + (code >= 90 ? 8 : 0));
        } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
            bg_ = basicColour(code % 10 + (code >= 100 ? 8 : 0));
        } else {
            ++faults_; // attributes the terminal view never sets
        }
    }
}

void TerminalModel::csi(std::string_view body, char final) {
    const bool isPrivate =
        !body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=');
    // These leave before the switch, so they neither change the grid nor count as faults.
    if (isPrivate || body.find('$') != std::string_view::npos) return; // modes and questions
    const std::vector<int> v = numbers(body);
    switch (final) {
    case 'H':
    case 'f':
        // Positions count from 1 in the sequence and from 0 here. Missing ones mean 1, so a bare
        // ESC [ H goes to the top left; the clamp keeps the cursor inside the grid.
        row_ = std::clamp(at(v, 0, 1) - 1, 0, rows_ - 1);
        column_ = std::clamp(at(v, 1, 1) - 1, 0, columns_ - 1);
        break;
    case 'A': row_ = std::max(0, row_ - at(v, 0, 1)); break;
    case 'B': row_ = std::min(rows_ - 1, row_ + at(v, 0, 1)); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + at(v, 0, 1)); break;
    case 'D': column_ = std::max(0, column_ - at(v, 0, 1)); break;
    case 'm': sgr(body); break;
    case 'J':
        // Only a whole-screen erase is modelled. It fills the cells with the current colours, not
        // the defaults, and leaves the cursor where it is.
        if (at(v, 0, 0) == 2) {
            for (TerminalCell& c : cells_)
                c = {U' ', fg_, bg_};
        } else {
            ++faults_;
        }
        break;
    case 't':
    case 'c':
    case 'q':
    case 'u': break; // questions
    default: ++faults_; break;
    }
}

void TerminalModel::apply(std::string_view input) {
    // What the last call left unfinished goes in front, so input may be split anywhere: "ESC [ 3"
    // followed by "1m" still sets red.
    const std::string bytes = pending_ + std::string(input);
    pending_.clear();
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b == 0x1B) {
            // Each break out of the main loop on unfinished input leaves i at the first byte of
            // the sequence or character, so that all of it goes into pending_.
            if (i + 1 >= bytes.size()) break;
            const char n = bytes[i + 1];
            if (n == '[') {
                std::size_t j = i + 2;
                // Parameters run up to the first byte from 0x40 to 0x7E, which is the final byte
                // that names the command.
                while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E))
                    ++j;
                if (j >= bytes.size()) break;
                csi(std::string_view(bytes).substr(i + 2, j - i - 2), bytes[j]);
                i = j + 1;
            } else if (n == 'P' || n == '_' || n == ']') {
                std::size_t j = i + 2;
                std::size_t end = std::string::npos;
                std::size_t after = 0;
                // A string ends at BEL or at ESC \, whichever comes first. An ESC as the last byte
                // so far does not end it, since the backslash may come with the next call.
                for (; j < bytes.size(); ++j) {
                    if (bytes[j] == '\x07') {
                        end = j;
                        after = j + 1;
                        break;
                    }
                    if (bytes[j] == 0x1B && j + 1 < bytes.size() && bytes[j + 1] == '\\') {
                        end = j;
                        after = j + 2;
                        break;
                    }
                }
                if (end == std::string::npos) break;
                strings_.emplace_back(n, bytes.substr(i + 2, end - i - 2));
                // Added together with the string, so that both lists keep the same length and
                // order.
                stringPlaces_.emplace_back(row_, column_);
                i = after;
            } else {
                i += 2; // ESC \ and other two-byte sequences
            }
            continue;
        }
        if (b == '\r') {
            column_ = 0;
        } else if (b == '\n') {
            if (row_ == rows_ - 1) ++faults_; // would scroll
            // A line feed keeps the column; only a carriage return goes back to column 0.
            row_ = std::min(rows_ - 1, row_ + 1);
        } else if (b == '\b') {
            column_ = std::max(0, column_ - 1);
        } else if (b == '\a') {
        } else if (b < 0x20 || b == 0x7F) {
            ++faults_;
        } else if (b < 0x80) {
            put(b);
        } else {
            // The lead byte tells the length of a UTF-8 character, and each byte after it adds 6
            // bits: E2 96 80 gives 0x2, then 0x96, then 0x2580, the upper half block.
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (i + length > bytes.size()) break;
            char32_t code = b & (length == 2 ? 0x1Fu : length == 3 ? 0x0Fu : 0x07u);
            for (std::size_t k = 1; k < length; ++k) {
                code = (code << 6) | (static_cast<std::uint8_t>(bytes[i + k]) & 0x3Fu);
            }
            put(code);
            i += length;
            continue;
        }
        ++i;
    }
    // When all the input was used, i equals the size and this is empty.
    pending_ = bytes.substr(i);
}

TerminalModel parseCapture(std::string_view capture, int columns, int rows) {
    TerminalModel terminal(columns, rows);
    int row = 0;
    std::size_t start = 0;
    while (start < capture.size() && row < rows) {
        std::size_t end = capture.find('\n', start);
        if (end == std::string_view::npos) end = capture.size();
        // Each line is placed by a cursor move instead of its line feed, which would keep the
        // column and count as a fault on the last row. One model takes all lines, so colours carry
        // over.
        std::string line = "\x1b[";
        line += std::to_string(row + 1);
        line += "H";
        line += capture.substr(start, end - start);
        terminal.apply(line);
        start = end + 1;
        ++row;
    }
    return terminal;
}

namespace {

// For each picture row, the first of `count` sub-rows that shows it: sub-row i shows the rows
// from i * 200 / count up to (i + 1) * 200 / count, at least one.
std::vector<int> subRowOfPictureRows(int count) {
    // With 220 sub-rows for 200 picture rows, sub-rows 0 and 1 both show row 0, and 0 owns it; row
    // 1 belongs to sub-row 2. With 120, sub-row 1 covers rows 1 and 2. A count of 0 leaves every
    // entry at -1.
    std::vector<int> owner(screenHeight, -1);
    for (int i = 0; i < count; ++i) {
        const int first = i * screenHeight / count;
        const int end = std::max(first + 1, (i + 1) * screenHeight / count);
        for (int y = first; y < end && y < screenHeight; ++y) {
            if (owner[static_cast<std::size_t>(y)] < 0) owner[static_cast<std::size_t>(y)] = i;
        }
    }
    return owner;
}

} // namespace

std::vector<CellColour> halfBlockPixels(const TerminalModel& terminal, GridPlace place) {
    std::vector<CellColour> pixels(framebufferSize, defaultColour);
    // Each cell holds two sub-rows: sub / 2 selects the cell and sub % 2 its upper or lower half.
    const std::vector<int> owner = subRowOfPictureRows(2 * place.rows);
    for (int y = 0; y < screenHeight; ++y) {
        const int sub = owner[static_cast<std::size_t>(y)];
        const int row = place.top + sub / 2;
        // Picture rows that fall below the terminal keep defaultColour, so they show up as
        // differences.
        if (sub < 0 || row >= terminal.rows()) continue;
        for (int x = 0; x < screenWidth && place.left + x < terminal.columns(); ++x) {
            const TerminalCell& c = terminal.cell(place.left + x, row);
            CellColour top = defaultColour;
            CellColour bottom = defaultColour;
            switch (c.glyph) {
            // A blank shows only its background and a full block only its foreground, so the other
            // colour of the cell has no effect.
            case U' ': top = bottom = c.bg; break;
            case U'\u2588': top = bottom = c.fg; break;
            case U'\u2580':
                top = c.fg;
                bottom = c.bg;
                break;
            case U'\u2584':
                top = c.bg;
                bottom = c.fg;
                break;
            default: break;
            }
            pixels[static_cast<std::size_t>(y * screenWidth + x)] = sub % 2 == 0 ? top : bottom;
        }
    }
    return pixels;
}

std::vector<CellColour> braillePixels(const TerminalModel& terminal, int dot, GridPlace place) {
    // The bit of each dot by column, then row, as Unicode numbers them from U+2800: the bottom row
    // has 0x40 and 0x80, outside the run of the upper three.
    static constexpr int bits[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};
    // Without a row count, the grid is taken at its natural height: 50 rows for dot 1, 25 for dot
    // 2.
    if (place.rows == 0) place.rows = screenHeight / (4 * dot);
    std::vector<CellColour> pixels(framebufferSize, defaultColour);
    const std::vector<int> owner = subRowOfPictureRows(4 * place.rows);
    for (int y = 0; y < screenHeight; ++y) {
        const int sub = owner[static_cast<std::size_t>(y)];
        const int row = place.top + sub / 4;
        if (sub < 0 || row >= terminal.rows()) continue;
        for (int x = 0; x < screenWidth; ++x) {
            // A cell is 2 * dot pixels wide: with dot 2, x = 6 falls in the second cell, and (6 /
            // 2) % 2 = 1 picks its right-hand dots.
            const int column = place.left + x / (2 * dot);
            if (column >= terminal.columns()) break;
            const TerminalCell& c = terminal.cell(column, row);
            // -1 marks a glyph that is not braille and gives defaultColour; a blank is pattern 0
            // and shows its background.
            int pattern = -1;
            if (c.glyph == U' ') pattern = 0;
            if (c.glyph >= 0x2800 && c.glyph <= 0x28FF)
                pattern = static_cast<int>(c.glyph - 0x2800);
            CellColour colour = defaultColour;
            if (pattern >= 0) colour = (pattern & bits[(x / dot) % 2][sub % 4]) != 0 ? c.fg : c.bg;
            pixels[static_cast<std::size_t>(y * screenWidth + x)] = colour;
        }
    }
    return pixels;
}

// Going to colours and back replaces each index by the first one of the same colour. An expected
// picture needs this before it is compared with the result of paletteIndices.
ScreenPixels canonicalIndices(const ScreenPixels& pixels) {
    return paletteIndices(paletteColours(pixels));
}

ScreenPixels paletteIndices(const std::vector<CellColour>& pixels) {
    std::array<CellColour, 256> colours{};
    for (int i = 0; i < 256; ++i)
        colours[static_cast<std::size_t>(i)] = paletteColour(static_cast<std::uint8_t>(i));
    ScreenPixels indices{};
    for (std::size_t p = 0; p < indices.size() && p < pixels.size(); ++p) {
        // Stays when no entry matches exactly; there is no search for the nearest colour.
        indices[p] = notInPalette;
        for (int i = 0; i < 256; ++i) {
            if (colours[static_cast<std::size_t>(i)] == pixels[p]) {
                indices[p] = static_cast<std::uint8_t>(i);
                // Stopping at the first match is what gives duplicate colours a single index.
                break;
            }
        }
    }
    return indices;
}

std::vector<CellColour> paletteColours(const ScreenPixels& pixels) {
    std::vector<CellColour> colours(pixels.size());
    for (std::size_t p = 0; p < pixels.size(); ++p)
        colours[p] = paletteColour(pixels[p]);
    return colours;
}

} // namespace quildot::testing
