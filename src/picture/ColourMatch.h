#pragma once

#include "platform/PaletteColour.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quildot {

// How the pixels of an image from outside become colour numbers of the default palette. Pure:
// the pixels come in as RGBA bytes, whoever decoded them.
struct ColourMatchRules {
    bool nearest = false;              // an unmatched colour takes the nearest palette colour
    std::uint8_t transparentIndex = 0; // what a pixel with alpha below 128 becomes
};

struct ColourMatchResult {
    std::vector<std::uint8_t> indices; // one colour number a pixel, row by row
    std::size_t unmatched = 0;         // pixels without an exact match (and no --nearest)
    std::size_t firstUnmatched = 0;    // the first of them, as a pixel index
};

// The colour numbers of `width` x `height` pixels of 4 bytes each (red, green, blue, alpha).
// A pixel with alpha below 128 becomes the transparent index. When the image is indexed,
// `sourceIndices` holds each pixel's index into `sourcePalette`; a pixel whose palette entry is
// the default palette's colour of the same index keeps that index, so that a colour number
// survives a round trip even where the palette repeats a colour. Every other pixel takes the
// lowest colour number of exactly its colour, or with `nearest` the closest colour in OKLab
// (the lowest number on a tie); without `nearest` a pixel with no exact match is counted as
// unmatched and its index is 0.
ColourMatchResult matchColours(std::span<const std::uint8_t> rgba, const ColourMatchRules& rules,
                               std::span<const std::uint8_t> sourceIndices = {},
                               std::span<const Rgb8> sourcePalette = {});

// The lowest colour number whose 8-bit colour is exactly `colour`.
std::optional<std::uint8_t> exactColour(Rgb8 colour);

// The colour number nearest to `colour` in OKLab, the lowest on a tie.
std::uint8_t nearestColour(Rgb8 colour);

// The default palette in 8-bit colour.
const std::array<Rgb8, 256>& paletteRgb8();

} // namespace quildot
