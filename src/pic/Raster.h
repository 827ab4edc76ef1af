#pragma once

#include "pic/PngCodec.h"
#include "picture/PictureCodec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

// A loaded picture at actual size: each cell one pixel of the colour the preview shows.
IndexedImage pictureImage(const DecodedPicture& picture);

// Every pixel as a square of scale x scale pixels.
IndexedImage scaled(const IndexedImage& image, int scale);

// The pictures in a sheet of `columns` columns, left to right and then top to bottom, each in
// a cell as large as the largest of them, at its cell's top-left; `padding` pixels of colour
// `background` between the cells. All sizes in pixels of the images given.
IndexedImage sheet(std::span<const IndexedImage> images, int columns, int padding,
                   std::uint8_t background);

// `image` in the middle of a square of side x side pixels of colour `background` (an odd
// margin puts the extra pixel right and below). The image must fit.
IndexedImage centred(const IndexedImage& image, int side, std::uint8_t background);

// Binary PPM (P6) of the image's colours; PAM (P7) with an alpha channel when `transparent` is
// a colour number, that colour being fully transparent.
std::vector<std::uint8_t> encodePpm(const IndexedImage& image);
std::vector<std::uint8_t> encodePam(const IndexedImage& image, int transparent);

// The palette for other tools.
enum class PaletteFormat : std::uint8_t { Gpl, Pal, Hex, Act, Png };
std::vector<std::uint8_t> encodePalette(PaletteFormat format);

} // namespace quildot::pic
