/*
 * Turns RGBA pixels into colour numbers of the 256-entry default palette. matchColours tries a
 * pixel's own source index first, then exactColour, then nearestColour if the rules allow it. The
 * lookups share two tables, each built on first use and constant afterwards: the palette in 8-bit
 * colour, and its OKLab form derived from that.
 */
#include "picture/ColourMatch.h"

#include "screen/Screen.h"

#include <array>
#include <cmath>

namespace quildot {

namespace {

struct Lab {
    double l;
    double a;
    double b;
};

// Undoes the sRGB transfer curve, giving 0 to 1. Component 10 is about 0.0392 and takes the
// straight part; 11 is about 0.0431 and takes the power.
double linear(std::uint8_t component) {
    const double c = component / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// sRGB to OKLab, with the matrices of the colour space's published definition.
Lab toOkLab(Rgb8 colour) {
    const double r = linear(colour.red);
    const double g = linear(colour.green);
    const double b = linear(colour.blue);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    return {0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s,
            1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s,
            0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s};
}

// Filling this table calls paletteRgb8, so that one is complete first; paletteRgb8 must not call
// back here, because re-entering a static's initialisation is undefined.
const std::array<Lab, 256>& paletteLab() {
    static const std::array<Lab, 256> lab = [] {
        std::array<Lab, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = toOkLab(paletteRgb8()[i]);
        return table;
    }();
    return lab;
}

} // namespace

const std::array<Rgb8, 256>& paletteRgb8() {
    static const std::array<Rgb8, 256> rgb = [] {
        std::array<Rgb8, 256> table{};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = toRgb8(defaultPalette()[i]);
        return table;
    }();
    return rgb;
}

std::optional<std::uint8_t> exactColour(Rgb8 colour) {
    const auto& palette = paletteRgb8();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (palette[i] == colour) return static_cast<std::uint8_t>(i);
    }
    return std::nullopt;
}

std::uint8_t nearestColour(Rgb8 colour) {
    const Lab target = toOkLab(colour);
    const auto& palette = paletteLab();
    std::size_t best = 0;
    double bestDistance = INFINITY;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const double dl = palette[i].l - target.l;
        const double da = palette[i].a - target.a;
        const double db = palette[i].b - target.b;
        const double distance = dl * dl + da * da + db * db;
        // Strictly less keeps the lowest number on a tie. Squared distances sort like their roots,
        // so no square root is taken.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return static_cast<std::uint8_t>(best);
}

ColourMatchResult matchColours(std::span<const std::uint8_t> rgba, const ColourMatchRules& rules,
                               std::span<const std::uint8_t> sourceIndices,
                               std::span<const Rgb8> sourcePalette) {
    ColourMatchResult result;
    const std::size_t pixels = rgba.size() / 4;
    result.indices.resize(pixels);
    const bool indexed = sourceIndices.size() == pixels;
    for (std::size_t i = 0; i < pixels; ++i) {
        const Rgb8 colour{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
        std::uint8_t& out = result.indices[i];
        // Tested before any matching, so a transparent pixel is not counted as unmatched: alpha
        // 127 stops here, 128 goes on.
        if (rgba[4 * i + 3] < 128) {
            out = rules.transparentIndex;
            continue;
        }
        if (indexed) {
            const std::uint8_t index = sourceIndices[i];
            // The size test must come first, as the source palette may have fewer than 256
            // entries. If entries 3 and 9 shared a colour, a pixel with index 9 would stay 9 here,
            // while exactColour would give 3.
            if (index < sourcePalette.size() && sourcePalette[index] == colour &&
                paletteRgb8()[index] == colour) {
                out = index;
                continue;
            }
        }
        if (const auto exact = exactColour(colour)) {
            out = *exact;
        } else if (rules.nearest) {
            out = nearestColour(colour);
        } else {
            // Has to precede the increment: a count still at 0 is what marks this pixel as the
            // first.
            if (result.unmatched == 0) result.firstUnmatched = i;
            ++result.unmatched;
            out = 0;
        }
    }
    return result;
}

} // namespace quildot
