/*
 * Works out once, when a table is made, how the terminal shows each palette entry in the chosen
 * colour form. The constructor brings an entry to 8 bits a channel, finds the nearest terminal
 * colour where the form has numbered ones, and builds the foreground and background parameters
 * that go between ESC [ and m. Entries that end up as the same terminal colour share one canonical
 * index, so comparing those indices compares what can be seen.
 */
#include "platform/terminal/ColorTable.h"

#include <charconv>

namespace quildot::terminal {

namespace {

int distance(Rgb a, Rgb b) {
    const int dr = a.red - b.red;
    const int dg = a.green - b.green;
    const int db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// The number of the nearest colour among `first`...`end`-1 as `colour` gives them.
template <typename Colour> int nearest(Rgb rgb, int first, int end, Colour colour) {
    int best = first;
    int bestDistance = distance(rgb, colour(first));
    for (int n = first + 1; n < end; ++n) {
        const int d = distance(rgb, colour(n));
        // On a tie the lower number stays, because the comparison is strict.
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

void appendNumber(std::string& out, int value) {
    // The longest int, with its sign, takes 11 characters, so to_chars always has room. It writes
    // no terminating zero, hence the append up to end.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

Rgb basicColour(int number) {
    constexpr std::array<Rgb, 16> colours{{{0, 0, 0},
                                           {170, 0, 0},
                                           {0, 170, 0},
                                           {170, 85, 0},
                                           {0, 0, 170},
                                           {170, 0, 170},
                                           {0, 170, 170},
                                           {170, 170, 170},
                                           {85, 85, 85},
                                           {255, 85, 85},
                                           {85, 255, 85},
                                           {255, 255, 85},
                                           {85, 85, 255},
                                           {255, 85, 255},
                                           {85, 255, 255},
                                           {255, 255, 255}}};
    // The mask keeps the index inside the table: 17 gives colour 1.
    return colours[static_cast<std::size_t>(number & 15)];
}

// Takes 16 to 255; a lower number would index before the start of levels. From 232 on come the
// greys, 8 to 238 in steps of 10. Below that is a cube with six levels a channel: 110 gives n =
// 94, so the digits are 2, 3 and 4 and the colour is 135, 175, 215.
Rgb indexedColour(int number) {
    if (number >= 232) {
        const auto grey = static_cast<std::uint8_t>(8 + 10 * (number - 232));
        return {grey, grey, grey};
    }
    constexpr std::array<std::uint8_t, 6> levels{0, 95, 135, 175, 215, 255};
    const int n = number - 16;
    return {levels[static_cast<std::size_t>(n / 36)], levels[static_cast<std::size_t>(n / 6 % 6)],
            levels[static_cast<std::size_t>(n % 6)]};
}

ColorTable::ColorTable(const Palette& palette, ColorForm form) : form_(form) {
    // The terminal's colour number for each entry: unused in the direct form.
    std::array<int, 256> number{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb own = toRgb8(palette[i]);
        std::string& text = rgbText_[i];
        appendNumber(text, own.red);
        text += ';';
        appendNumber(text, own.green);
        text += ';';
        appendNumber(text, own.blue);
        std::string& fg = fg_[i];
        std::string& bg = bg_[i];
        switch (form) {
        case ColorForm::Direct:
            rgb_[i] = own;
            fg = "38;2;" + text;
            bg = "48;2;" + text;
            break;
        case ColorForm::Indexed256:
            // 0...15 are left out: their colours are the terminal's theme, anything at all.
            number[i] = nearest(own, 16, 256, indexedColour);
            rgb_[i] = indexedColour(number[i]);
            fg = "38;5;";
            appendNumber(fg, number[i]);
            bg = "48;5;";
            appendNumber(bg, number[i]);
            break;
        case ColorForm::Basic16:
            number[i] = nearest(own, 0, 16, basicColour);
            rgb_[i] = basicColour(number[i]);
            // Colours 0 to 7 are codes 30 to 37, and the bright ones from 8 on start at 82 + 8 =
            // 90. Backgrounds lie 10 higher, at 40 and 100.
            appendNumber(fg, (number[i] < 8 ? 30 : 82) + number[i]);
            appendNumber(bg, (number[i] < 8 ? 40 : 92) + number[i]);
            break;
        }
        canonical_[i] = static_cast<std::uint8_t>(i);
        // The search goes up from 0, so the match is the lowest index with that colour, and that
        // entry is its own canonical one. The direct form compares the colours themselves, because
        // its numbers all stay 0.
        for (std::size_t j = 0; j < i; ++j) {
            const bool same =
                form == ColorForm::Direct ? rgb_[j] == rgb_[i] : number[j] == number[i];
            if (same) {
                canonical_[i] = static_cast<std::uint8_t>(j);
                break;
            }
        }
    }
}

} // namespace quildot::terminal
