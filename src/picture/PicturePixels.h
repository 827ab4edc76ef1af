#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot {

// A picture file as an image for other programs' image readers: one pixel a cell, in the 8-bit
// colour of the palette entry the editor's preview shows for it, every pixel opaque (colour 0
// too), so that a reader shows exactly the pixels of the picture's plain PNG export.
struct PicturePixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba; // red, green, blue, alpha: 4 bytes a pixel, row by row
    // Why the file gives no picture, in plain words; empty when it does. A file that Load makes
    // empty, or that ends the editor, gives none.
    std::string refusal;
};

// The pixels of a file of `fileSize` bytes whose first ones `bytes` holds: all of them, or at
// least pictureReachBytes (PictureCodec.h).
PicturePixels picturePixels(std::span<const std::uint8_t> bytes, std::int64_t fileSize);

// A picture file as it comes in, in pieces: the bytes Load reads are kept, the others counted.
class PictureBytes {
public:
    void append(std::span<const std::uint8_t> piece);
    // `count` bytes that are there but not read: they matter only by their number.
    void skip(std::int64_t count);
    // Whether every byte Load reads is in, so that the rest need only be counted.
    [[nodiscard]] bool full() const;
    [[nodiscard]] PicturePixels pixels() const { return picturePixels(kept_, size_); }

private:
    std::vector<std::uint8_t> kept_;
    std::int64_t size_ = 0;
};

// The least a reader must have seen to tell whether a file starts as a picture: the two size
// records and the first cell's value.
inline constexpr std::size_t pictureSignatureBytes = 258;

// Whether these first bytes of a file are those of a picture as a Save writes it, by the rule
// the picture's MIME type also follows: a height and a width of 1 to 31, each in the first two
// bytes of its record with the other 126 zero, and at least the first cell's value present.
// For a reader that must tell pictures from other files by content.
bool hasPictureSignature(std::span<const std::uint8_t> head);

} // namespace quildot
