/*
 * Turns pictures into images of colour numbers, enlarges and arranges those images, and writes
 * them or the palette as bytes of several file formats. An image holds one byte a pixel, row after
 * row without gaps, and the layout steps move these numbers unchanged; only the encoders look up
 * their RGB values. A sheet takes two steps: sheetLayout works out sizes and places in 64 bits,
 * then sheet allocates and fills the pixels, so the caller can compare the size with
 * sheetPixelLimit in between. Functions here return new images or bytes, except paste, which
 * writes into an image it is given.
 */
#include "pic/Raster.h"

#include "picture/ColourMatch.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace quildot::pic {

namespace {

void append(std::vector<std::uint8_t>& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

void appendNumber(std::vector<std::uint8_t>& out, int value) {
    // Twelve places hold any 32-bit int, sign included. to_chars writes no terminating zero, so
    // the returned end pointer alone tells how many digits there are.
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.insert(out.end(), digits.data(), end);
}

// A number right-aligned in three places, as palette files of other tools write them.
void appendNumber3(std::vector<std::uint8_t>& out, int value) {
    // 7 gets two spaces, 42 one and 255 none.
    if (value < 100) out.push_back(' ');
    if (value < 10) out.push_back(' ');
    appendNumber(out, value);
}

IndexedImage blank(int width, int height, std::uint8_t background) {
    // Both sides are widened before the multiplication, so that the product is not formed in int.
    return {width, height,
            std::vector<std::uint8_t>(
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height), background)};
}

} // namespace

IndexedImage pictureImage(const DecodedPicture& picture) {
    IndexedImage image = blank(picture.width, picture.height, 0);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            image.pixels[static_cast<std::size_t>(y * picture.width + x)] =
                picture.shownColour(x, y);
        }
    }
    return image;
}

IndexedImage scaled(const IndexedImage& image, int scale) {
    if (scale == 1) return image;
    IndexedImage out = blank(image.width * scale, image.height * scale, 0);
    auto to = out.pixels.begin();
    for (int y = 0; y < image.height; ++y) {
        // Each source row is written once, every pixel repeated `scale` times, and that finished
        // row is then copied scale - 1 times. At scale 2 the row 3 7 becomes 3 3 7 7, twice.
        const auto rowStart = to;
        for (int x = 0; x < image.width; ++x) {
            to =
                std::fill_n(to, scale, image.pixels[static_cast<std::size_t>(y * image.width + x)]);
        }
        // Kept apart from `to`, which moves on with each copy while the source range must stay the
        // first output row.
        const auto rowEnd = to;
        for (int repeat = 1; repeat < scale; ++repeat)
            to = std::copy(rowStart, rowEnd, to);
    }
    return out;
}

SheetLayout sheetLayout(std::span<const IndexedImage> images, int scale, int columns, int padding) {
    std::int64_t cellWidth = 0;
    std::int64_t cellHeight = 0;
    for (const IndexedImage& image : images) {
        cellWidth = std::max<std::int64_t>(cellWidth, image.width);
        cellHeight = std::max<std::int64_t>(cellHeight, image.height);
    }
    cellWidth *= scale;
    cellHeight *= scale;
    const auto count = static_cast<std::int64_t>(images.size());
    // With fewer pictures than columns the sheet is only as wide as the pictures need.
    const std::int64_t used = std::min<std::int64_t>(columns, count);
    // Rounds up, so that a partly filled last row counts: 7 pictures in 3 columns give (7 + 2) / 3
    // = 3 rows. `columns` must be at least 1.
    const std::int64_t rows = (count + columns - 1) / columns;
    SheetLayout layout;
    // Padding lies only between cells, hence one less than their number. Without pictures that
    // term is negative (-4 for a padding of 4), and the maximum makes the size 0.
    layout.width = std::max<std::int64_t>(0, used * cellWidth + (used - 1) * padding);
    layout.height = std::max<std::int64_t>(0, rows * cellHeight + (rows - 1) * padding);
    layout.frames.reserve(images.size());
    for (std::int64_t i = 0; i < count; ++i) {
        const IndexedImage& image = images[static_cast<std::size_t>(i)];
        // With 60 x 60 cells, 3 columns and a padding of 4, picture 4 is in column 1 of row 1, at
        // (64, 64).
        layout.frames.push_back(
            {(i % columns) * (cellWidth + padding), (i / columns) * (cellHeight + padding),
             std::int64_t{image.width} * scale, std::int64_t{image.height} * scale});
    }
    return layout;
}

IndexedImage sheet(std::span<const IndexedImage> images, const SheetLayout& layout, int scale,
                   std::uint8_t background) {
    // The casts to int rely on a layout within sheetPixelLimit. The layout must also come from
    // these same images and this scale, as the frames are taken by index and their sizes are not
    // compared again.
    IndexedImage out =
        blank(static_cast<int>(layout.width), static_cast<int>(layout.height), background);
    const auto stride = static_cast<std::size_t>(out.width);
    const auto size = static_cast<std::size_t>(scale);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IndexedImage& image = images[i];
        const SheetLayout::Frame& frame = layout.frames[i];
        for (int y = 0; y < image.height; ++y) {
            std::uint8_t* const row =
                out.pixels.data() +
                (static_cast<std::size_t>(frame.y) + static_cast<std::size_t>(y) * size) * stride +
                static_cast<std::size_t>(frame.x);
            std::uint8_t* to = row;
            for (int x = 0; x < image.width; ++x) {
                to = std::fill_n(to, size,
                                 image.pixels[static_cast<std::size_t>(y) *
                                                  static_cast<std::size_t>(image.width) +
                                              static_cast<std::size_t>(x)]);
            }
            // `to` now marks the end of the first enlarged row, which is copied to the rows below
            // it, one stride apart. Whatever no picture covers keeps the background.
            for (std::size_t repeat = 1; repeat < size; ++repeat)
                std::copy(row, to, row + repeat * stride);
        }
    }
    return out;
}

void paste(IndexedImage& target, const IndexedImage& image, int left, int top) {
    const auto width = static_cast<std::size_t>(image.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        // Source rows follow each other at the image's width, target rows at the target's, so each
        // row is copied by itself.
        std::copy_n(image.pixels.data() + y * width, width,
                    target.pixels.data() +
                        (static_cast<std::size_t>(top) + y) *
                            static_cast<std::size_t>(target.width) +
                        static_cast<std::size_t>(left));
    }
}

IndexedImage centred(const IndexedImage& image, int side, std::uint8_t background) {
    IndexedImage out = blank(side, side, background);
    // A picture 4 wide in a side of 9 starts at (9 - 4) / 2 = 2, leaving 3 pixels on its right.
    paste(out, image, (side - image.width) / 2, (side - image.height) / 2);
    return out;
}

std::vector<std::uint8_t> encodePpm(const IndexedImage& image) {
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() * 3 + 20);
    append(out, "P6\n");
    appendNumber(out, image.width);
    append(out, " ");
    appendNumber(out, image.height);
    append(out, "\n255\n");
    for (const std::uint8_t index : image.pixels) {
        const Rgb8 colour = paletteRgb8()[index];
        out.insert(out.end(), {colour.red, colour.green, colour.blue});
    }
    return out;
}

std::vector<std::uint8_t> encodePam(const IndexedImage& image, int transparent) {
    // Any number outside 0 to 255, such as -1, means no transparency and leaves out the alpha
    // channel.
    const bool alpha = transparent >= 0 && transparent <= 255;
    std::vector<std::uint8_t> out;
    out.reserve(image.pixels.size() * 4 + 80);
    append(out, "P7\nWIDTH ");
    appendNumber(out, image.width);
    append(out, "\nHEIGHT ");
    appendNumber(out, image.height);
    // The depth named here must match the bytes the loop below writes for each pixel, 4 or 3.
    append(out, alpha ? "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n"
                      : "\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n");
    for (const std::uint8_t index : image.pixels) {
        const Rgb8 colour = paletteRgb8()[index];
        out.insert(out.end(), {colour.red, colour.green, colour.blue});
        // The colour number decides, not its RGB value: another number with the same RGB stays
        // opaque.
        if (alpha) out.push_back(index == transparent ? 0 : 255);
    }
    return out;
}

std::vector<std::uint8_t> encodePalette(PaletteFormat format) {
    const auto& palette = paletteRgb8();
    std::vector<std::uint8_t> out;
    switch (format) {
    case PaletteFormat::Gpl:
        append(out, "GIMP Palette\nName: QUILDOT\nColumns: 16\n#\n");
        for (std::size_t i = 0; i < palette.size(); ++i) {
            appendNumber3(out, palette[i].red);
            out.push_back(' ');
            appendNumber3(out, palette[i].green);
            out.push_back(' ');
            appendNumber3(out, palette[i].blue);
            append(out, "\tcolour ");
            appendNumber(out, static_cast<int>(i));
            out.push_back('\n');
        }
        break;
    case PaletteFormat::Pal:
        // Lines end in CR LF here, while the Gpl and Hex forms end them with LF alone.
        append(out, "JASC-PAL\r\n0100\r\n256\r\n");
        for (const Rgb8& colour : palette) {
            appendNumber(out, colour.red);
            out.push_back(' ');
            appendNumber(out, colour.green);
            out.push_back(' ');
            appendNumber(out, colour.blue);
            append(out, "\r\n");
        }
        break;
    case PaletteFormat::Hex:
        for (const Rgb8& colour : palette) {
            constexpr std::string_view digits = "0123456789abcdef";
            for (const std::uint8_t c : {colour.red, colour.green, colour.blue}) {
                // High four bits first: a component of 165 is written as a5.
                out.push_back(static_cast<std::uint8_t>(digits[c >> 4]));
                out.push_back(static_cast<std::uint8_t>(digits[c & 15]));
            }
            out.push_back('\n');
        }
        break;
    case PaletteFormat::Act:
        for (const Rgb8& colour : palette)
            out.insert(out.end(), {colour.red, colour.green, colour.blue});
        break;
    case PaletteFormat::Png: {
        // Each pixel's position is its colour number, 16 to a row: colour 37 is in row 2, column
        // 5, counted from 0.
        IndexedImage swatch{16, 16, std::vector<std::uint8_t>(256)};
        for (std::size_t i = 0; i < 256; ++i)
            swatch.pixels[i] = static_cast<std::uint8_t>(i);
        out = encodeIndexedPng(swatch);
        break;
    }
    }
    return out;
}

} // namespace quildot::pic
