#pragma once

#include "platform/Display.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quildot {

// Where the picture goes in a drawable area: the largest 4:3 box that fits, centred.
struct PictureBox {
    int x;
    int y;
    int width;
    int height;

    friend bool operator==(const PictureBox&, const PictureBox&) = default;
};

PictureBox pictureBox(int areaWidth, int areaHeight);

// The pixel of the 320 x 200 screen shown at (x, y) of the drawable area when the picture fills
// `box`; nullopt beside the picture (the letterbox) or outside the area.
struct ScreenPixel {
    int x;
    int y;

    friend bool operator==(const ScreenPixel&, const ScreenPixel&) = default;
};
std::optional<ScreenPixel> screenPixelAt(const PictureBox& box, int x, int y);

// Scales the 320 x 200 framebuffer to a box of any size, keeping pixels crisp: each output pixel
// takes the colours of the source pixels it covers, weighted by the area it covers of each. At a
// whole-number scale that is plain pixel repetition; in between, only the one output row or
// column that straddles two source pixels is a blend, so a 1-pixel line keeps one thickness
// instead of alternating between two as with nearest-neighbour sampling.
class PictureScaler {
public:
    // Sets the size of the box, in pixels; both at least 1.
    void resize(int width, int height);

    // Writes the picture, `colours` being the 32-bit value of each palette index (8 bits a
    // component), into `out`: `height` rows of `width` values, each row `pitch` bytes apart.
    void scale(FramebufferView pixels, const std::array<std::uint32_t, 256>& colours,
               std::uint32_t* out, int pitch);

    [[nodiscard]] int width() const { return static_cast<int>(columns_.size()); }
    [[nodiscard]] int height() const { return static_cast<int>(rows_.size()); }

private:
    // An output pixel covers source pixel `first` and, with `weight`/256 of its area, the next.
    struct Cover {
        std::uint16_t first;
        std::uint16_t weight;
    };
    static std::vector<Cover> covers(int outputSize, int sourceSize);
    void scaleRow(FramebufferView pixels, const std::array<std::uint32_t, 256>& colours, int row,
                  std::uint32_t* out) const;

    std::vector<Cover> columns_;
    std::vector<Cover> rows_;
    // Two source rows scaled across, and which rows they are.
    std::array<std::vector<std::uint32_t>, 2> across_;
    std::array<int, 2> acrossRow_{-1, -1};
};

// The colour of two 8-bit-a-component values mixed, `weight`/256 of the way from `a` to `b`.
std::uint32_t mixColours(std::uint32_t a, std::uint32_t b, std::uint32_t weight);

} // namespace quildot
