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

// Where the pictures of a sheet go: `columns` columns, left to right and then top to bottom,
// each picture at its scale at the top-left of a cell as large as the largest of them,
// `padding` pixels between the cells. Sizes are counted in 64 bits, so a layout too large for
// any image is seen as such before anything is allocated.
struct SheetLayout {
    struct Frame {
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
    };
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<Frame> frames; // one a picture, in the order given
};

// The largest sheet made: 2^28 pixels (one byte each, as 16384 x 16384 would be).
inline constexpr std::int64_t sheetPixelLimit = std::int64_t{1} << 28;

SheetLayout sheetLayout(std::span<const IndexedImage> images, int scale, int columns, int padding);

// The sheet of a layout that sheetPixelLimit allows, the images (at actual size) scaled into
// their frames on `background`.
IndexedImage sheet(std::span<const IndexedImage> images, const SheetLayout& layout, int scale,
                   std::uint8_t background);

// `image` copied into `target` with its top left at (left, top); it must fit.
void paste(IndexedImage& target, const IndexedImage& image, int left, int top);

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
