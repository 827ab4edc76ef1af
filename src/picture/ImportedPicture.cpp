/*
 * Builds a picture file from image pixels, or a text saying why it cannot. matchColours numbers
 * the pixels; a single unmatched one leaves bytes empty and fills refusal, otherwise the numbers
 * are moved into a cell grid and encoded.
 */
#include "picture/ImportedPicture.h"

#include "picture/PictureCodec.h"

namespace quildot {

ImportedPicture pictureFromPixels(int width, int height, std::span<const std::uint8_t> rgba,
                                  const ColourMatchRules& rules,
                                  std::span<const std::uint8_t> sourceIndices,
                                  std::span<const Rgb8> sourcePalette, const char* nearestHint) {
    const ColourMatchResult match = matchColours(rgba, rules, sourceIndices, sourcePalette);
    ImportedPicture picture;
    if (match.unmatched > 0) {
        const std::size_t i = match.firstUnmatched;
        // Appended piece by piece: a chain of + makes a string for every step, and the browser
        // build pays for each of them in its download.
        std::string& why = picture.refusal;
        why = "pixel (";
        // The pixel index runs row by row, so the remainder is the column and the quotient the
        // row: index 23 at width 10 is (3, 2).
        why += std::to_string(i % static_cast<std::size_t>(width));
        why += ", ";
        why += std::to_string(i / static_cast<std::size_t>(width));
        why += ") has the colour #";
        for (std::size_t c = 0; c < 3; ++c) {
            // High half of the byte first, then the low half, so 0x1f gives "1f" and a zero keeps
            // both digits.
            why += "0123456789abcdef"[rgba[4 * i + c] >> 4];
            why += "0123456789abcdef"[rgba[4 * i + c] & 15];
        }
        why += ", which is not in the palette; ";
        why += std::to_string(match.unmatched);
        why += match.unmatched == 1 ? " pixel has" : " pixels have";
        why += " no exact match (";
        why += nearestHint;
        why += ')';
        return picture;
    }
    CellGrid cells{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Swaps from row-by-row order to the grid's column-first order. The indexing is
            // unchecked, so the caller must keep both sizes within 31 and pass at least width *
            // height pixels.
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                match.indices[static_cast<std::size_t>(y * width + x)];
        }
    }
    picture.bytes =
        encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), cells);
    return picture;
}

} // namespace quildot
