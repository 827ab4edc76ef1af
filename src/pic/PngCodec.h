#pragma once

#include "platform/PaletteColour.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

// An image of colour numbers, row by row from the top.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// An indexed PNG (colour type 3, bit depth 8) of `image` with the default palette's 256 colours
// as its PLTE, and a tRNS chunk that makes colour number `transparent` fully transparent when
// it is 0...255.
std::vector<std::uint8_t> encodeIndexedPng(const IndexedImage& image, int transparent = -1);

// A decoded PNG: its pixels as RGBA, and for an indexed PNG also each pixel's index and the PNG's
// own palette.
struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    std::vector<std::uint8_t> indices; // empty unless the PNG is indexed
    std::vector<Rgb8> palette;
};

// Decodes the PNG in `bytes`, provided it is at most `maxSide` x `upscale` pixels in each
// direction (the size is checked from the header, before any pixel is decoded; `upscale` lets
// an image through that may be a whole-number upscale of a picture of maxSide). Throws PngError
// with a message for a person: a size outside the limit names the size and maxSide.
DecodedPng decodePng(std::span<const std::uint8_t> bytes, int maxSide, int upscale = 1);

// The same, read from an open file as far as the PNG goes.
DecodedPng decodePng(std::FILE* file, int maxSide, int upscale = 1);

struct PngError {
    std::string message;
};

} // namespace quildot::pic
