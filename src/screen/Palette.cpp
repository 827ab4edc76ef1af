#include "screen/Screen.h"

namespace quildot {

namespace {

// The 24 colours of one run, as indices (0...4) into its five levels: around the colour wheel
// from blue through magenta, red, yellow and green back to blue.
constexpr std::array<std::array<std::uint8_t, 3>, 24> runShape{{
    {0, 0, 4}, {1, 0, 4}, {2, 0, 4}, {3, 0, 4}, {4, 0, 4}, {4, 0, 3}, {4, 0, 2}, {4, 0, 1},
    {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 3, 0}, {4, 4, 0}, {3, 4, 0}, {2, 4, 0}, {1, 4, 0},
    {0, 4, 0}, {0, 4, 1}, {0, 4, 2}, {0, 4, 3}, {0, 4, 4}, {0, 3, 4}, {0, 2, 4}, {0, 1, 4},
}};

// The levels of the nine runs from entry 32 on: three brightnesses, each saturated, pale, paler.
constexpr std::array<std::array<std::uint8_t, 5>, 9> runLevels{{
    {0, 16, 31, 47, 63},
    {31, 39, 47, 55, 63},
    {45, 49, 54, 58, 63},
    {0, 7, 14, 21, 28},
    {14, 17, 21, 24, 28},
    {20, 22, 24, 26, 28},
    {0, 4, 8, 12, 16},
    {8, 10, 12, 14, 16},
    {11, 12, 13, 15, 16},
}};

constexpr std::array<PaletteEntry, 16> baseColours{{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
}};

constexpr std::array<std::uint8_t, 16> greys{0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};

constexpr Palette buildPalette() {
    Palette palette{};
    std::size_t entry = 0;
    for (const PaletteEntry colour : baseColours)
        palette[entry++] = colour;
    for (const std::uint8_t g : greys)
        palette[entry++] = {g, g, g};
    for (const auto& levels : runLevels) {
        for (const auto& shape : runShape) {
            palette[entry++] = {levels[shape[0]], levels[shape[1]], levels[shape[2]]};
        }
    }
    while (entry < palette.size())
        palette[entry++] = {0, 0, 0};
    return palette;
}

constexpr Palette palette = buildPalette();

} // namespace

const Palette& defaultPalette() {
    return palette;
}

} // namespace quildot
