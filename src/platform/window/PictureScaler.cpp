/*
 * Scales the palette picture to a 32-bit output of another size, blending neighbouring source
 * pixels where an output pixel straddles their border. resize() works out, for each output column
 * and row, the first source pixel and the weight of the next one; scale() relies on these tables,
 * so resize() has to come first. Each source row is stretched across once, then pairs of stretched
 * rows are blended downwards. pictureBox() and screenPixelAt() place the picture in its area and
 * map a point back to a source pixel.
 */
#include "platform/window/PictureScaler.h"

#include <algorithm>
#include <cstring>

namespace quildot {

// The largest 4:3 box that fits, centred: 1920 x 1080 would need height 1440, so it becomes 1440 x
// 1080 at x = 240. Sides are at least 1.
PictureBox pictureBox(int areaWidth, int areaHeight) {
    int width = areaWidth;
    int height = areaWidth * 3 / 4;
    if (height > areaHeight) {
        height = areaHeight;
        width = areaHeight * 4 / 3;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    return {(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

std::optional<ScreenPixel> screenPixelAt(const PictureBox& box, int x, int y) {
    if (box.width < 1 || box.height < 1) return std::nullopt;
    if (x < box.x || y < box.y || x >= box.x + box.width || y >= box.y + box.height) {
        return std::nullopt;
    }
    // The scaler shows source pixel i over the output pixels whose start lies in it.
    return ScreenPixel{(x - box.x) * screenWidth / box.width,
                       (y - box.y) * screenHeight / box.height};
}

// Blends two bytes at a time, each with 16 bits of room; the weights add up to 256, so a sum is at
// most 255 * 256 and never carries into its neighbour. Bytes 100 and 200 with weight 64 give (100
// * 192 + 200 * 64) / 256 = 125.
std::uint32_t mixColours(std::uint32_t a, std::uint32_t b, std::uint32_t weight) {
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t oddBytes =
        ((((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight)) & 0xFF00FF00u;
    const std::uint32_t evenBytes =
        (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    return oddBytes | evenBytes;
}

std::vector<PictureScaler::Cover> PictureScaler::covers(int outputSize, int sourceSize) {
    // Output pixel i covers the source interval [i * s, (i + 1) * s) with s = source / output;
    // everything is counted in units of 1 / outputSize to stay in integers.
    std::vector<Cover> result(static_cast<std::size_t>(outputSize));
    for (int i = 0; i < outputSize; ++i) {
        const long start = static_cast<long>(i) * sourceSize;
        const long end = start + sourceSize;
        const long first = std::min<long>(start / outputSize, sourceSize - 1);
        const long boundary = (first + 1) * outputSize;
        long weight = 0;
        // The last source pixel has no neighbour, so its weight stays 0 and first + 1 is never
        // read past the edge. With 2 source and 3 output pixels, i = 1 spans 2 to 4 around
        // boundary 3: weight (256 + 1) / 2 = 128, an even blend.
        if (end > boundary && first + 1 < sourceSize) {
            weight = ((end - boundary) * 256 + sourceSize / 2) / sourceSize;
            weight = std::min<long>(weight, 255);
        }
        result[static_cast<std::size_t>(i)] = {static_cast<std::uint16_t>(first),
                                               static_cast<std::uint16_t>(weight)};
    }
    return result;
}

void PictureScaler::resize(int width, int height) {
    columns_ = covers(width, screenWidth);
    rows_ = covers(height, screenHeight);
    for (auto& row : across_)
        row.assign(static_cast<std::size_t>(width), 0);
    acrossRow_ = {-1, -1};
}

void PictureScaler::scaleRow(FramebufferView pixels, const std::array<std::uint32_t, 256>& colours,
                             int row, std::uint32_t* out) const {
    const std::uint8_t* source = pixels.data() + static_cast<std::ptrdiff_t>(row) * screenWidth;
    for (const Cover& column : columns_) {
        const std::uint32_t colour = colours[source[column.first]];
        *out++ = column.weight == 0
                     ? colour
                     : mixColours(colour, colours[source[column.first + 1]], column.weight);
    }
}

void PictureScaler::scale(FramebufferView pixels, const std::array<std::uint32_t, 256>& colours,
                          std::uint32_t* out, int pitch) {
    // Pixels or colours may have changed since the last call, so no stretched row is reused.
    acrossRow_ = {-1, -1};
    const auto across = [&](int row) -> const std::uint32_t* {
        // Output rows go down the picture, so two slots hold every source row they need.
        const int slot = row & 1;
        if (acrossRow_[static_cast<std::size_t>(slot)] != row) {
            scaleRow(pixels, colours, row, across_[static_cast<std::size_t>(slot)].data());
            acrossRow_[static_cast<std::size_t>(slot)] = row;
        }
        return across_[static_cast<std::size_t>(slot)].data();
    };
    auto* line = reinterpret_cast<std::uint8_t*>(out);
    const std::size_t width = columns_.size();
    for (const Cover& row : rows_) {
        auto* target = reinterpret_cast<std::uint32_t*>(line);
        const std::uint32_t* upper = across(row.first);
        if (row.weight == 0) {
            std::memcpy(target, upper, width * sizeof(std::uint32_t));
        } else {
            const std::uint32_t* lower = across(row.first + 1);
            for (std::size_t i = 0; i < width; ++i) {
                target[i] = mixColours(upper[i], lower[i], row.weight);
            }
        }
        // The pitch counts bytes, hence the byte pointer.
        line += pitch;
    }
}

} // namespace quildot
