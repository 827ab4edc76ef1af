/*
 * Turns the bytes of a picture file into opaque RGBA pixels, or into a refusal text. PictureBytes
 * gathers a file that comes in pieces, keeping a bounded start but counting every byte, and hands
 * both to picturePixels. The signature check works on its own, without decoding.
 */
#include "picture/PicturePixels.h"

#include "picture/ColourMatch.h"
#include "picture/PictureCodec.h"

#include <algorithm>
#include <array>

namespace quildot {

PicturePixels picturePixels(std::span<const std::uint8_t> bytes, std::int64_t fileSize) {
    const DecodedPicture picture = decodePicture(bytes, fileSize);
    PicturePixels pixels;
    if (!picture.showable()) {
        // Other findings can stand before the one that explains the refusal, so only these two
        // kinds are searched for.
        const auto reason =
            std::find_if(picture.findings.begin(), picture.findings.end(), [](const auto& f) {
                return f.kind == FindingKind::EmptySize || f.kind == FindingKind::BadRecordNumber;
            });
        pixels.refusal = reason != picture.findings.end() ? describeFinding(*reason)
                                                          : "Load ends the editor with it";
        return pixels;
    }
    pixels.width = picture.width;
    pixels.height = picture.height;
    // The loops write through an unchecked iterator, so this size must match them: 31 x 31 cells
    // take 3844 bytes.
    pixels.rgba.resize(static_cast<std::size_t>(picture.width * picture.height) * 4);
    const std::array<Rgb8, 256>& palette = paletteRgb8();
    auto out = pixels.rgba.begin();
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            // The low 8 bits always index within the 256 entries: a stored 300 shows colour 44.
            const Rgb8 colour = palette[picture.shownColour(x, y)];
            *out++ = colour.red;
            *out++ = colour.green;
            *out++ = colour.blue;
            *out++ = 255;
        }
    }
    return pixels;
}

void PictureBytes::append(std::span<const std::uint8_t> piece) {
    // Testing full() first keeps the unsigned subtraction from wrapping. With room for 10 bytes, a
    // piece of 25 adds 10 to kept_ and 25 to size_.
    const std::size_t room = full() ? 0 : pictureReachBytes - kept_.size();
    kept_.insert(kept_.end(), piece.begin(),
                 piece.begin() + static_cast<std::ptrdiff_t>(std::min(piece.size(), room)));
    size_ += static_cast<std::int64_t>(piece.size());
}

void PictureBytes::skip(std::int64_t count) {
    if (count > 0) size_ += count;
}

bool PictureBytes::full() const {
    return kept_.size() >= pictureReachBytes;
}

bool hasPictureSignature(std::span<const std::uint8_t> head) {
    if (head.size() < pictureSignatureBytes) return false;
    for (const std::size_t record : {std::size_t{0}, std::size_t{128}}) {
        if (head[record] < 1 || head[record] > 31) return false;
        // Starting at the value's high byte also rejects large sizes: bytes 31, 1 mean 287.
        if (std::any_of(head.begin() + static_cast<std::ptrdiff_t>(record) + 1,
                        head.begin() + static_cast<std::ptrdiff_t>(record) + 128,
                        [](std::uint8_t b) { return b != 0; })) {
            return false;
        }
    }
    return true;
}

} // namespace quildot
