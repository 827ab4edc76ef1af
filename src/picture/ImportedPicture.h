#pragma once

#include "picture/ColourMatch.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot {

// A picture file made from the pixels of an image from outside, or the reason it cannot be.
struct ImportedPicture {
    std::vector<std::uint8_t> bytes; // the picture file; empty when refused
    std::string refusal;             // empty unless a pixel has no colour number
};

// The picture file of `width` x `height` pixels (at most 31 each way, what the cell grid holds),
// `rgba` 4 bytes a pixel row by row, their colour numbers as matchColours gives them (with an
// indexed image's own indices and palette, when it has them). Without `nearest`, the image is
// refused when a pixel has no exact match: the text names the first such pixel, its colour and
// how many there are, and ends with `nearestHint`, how whoever asks takes the nearest colours.
ImportedPicture pictureFromPixels(int width, int height, std::span<const std::uint8_t> rgba,
                                  const ColourMatchRules& rules,
                                  std::span<const std::uint8_t> sourceIndices,
                                  std::span<const Rgb8> sourcePalette, const char* nearestHint);

} // namespace quildot
