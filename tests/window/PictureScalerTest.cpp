// Scaling the 320 x 200 picture into the window's 4:3 box.
#include "platform/window/PictureScaler.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace quildot {
namespace {

TEST(PictureBox, LargestCentredFourByThreeBox) {
    EXPECT_EQ(pictureBox(640, 480), (PictureBox{0, 0, 640, 480}));
    EXPECT_EQ(pictureBox(1280, 1024), (PictureBox{0, 32, 1280, 960}));
    EXPECT_EQ(pictureBox(700, 500), (PictureBox{17, 0, 666, 500}));
    EXPECT_EQ(pictureBox(1920, 1080), (PictureBox{240, 0, 1440, 1080}));
    EXPECT_EQ(pictureBox(1, 1), (PictureBox{0, 0, 1, 1}));
}

// The window's position -> the screen's pixel -> the canvas's cell (5 pixels a cell), at every
// shape of window: the usual sizes, wider (bars left and right), taller (bars above and below),
// full screen, and sizes that are no whole multiple of 320 x 240.
TEST(ScreenPixelAt, EveryCellIsHitAtItsCentreInEveryWindowShape) {
    const std::array<std::array<int, 2>, 7> shapes{
        {{640, 480}, {1600, 1200}, {1000, 480}, {640, 900}, {1920, 1080}, {333, 251}, {321, 241}}};
    for (const auto& [width, height] : shapes) {
        const PictureBox box = pictureBox(width, height);
        EXPECT_EQ(screenPixelAt(box, box.x, box.y), (ScreenPixel{0, 0})) << width << "x" << height;
        EXPECT_EQ(screenPixelAt(box, box.x + box.width - 1, box.y + box.height - 1),
                  (ScreenPixel{319, 199}))
            << width << "x" << height;
        EXPECT_EQ(screenPixelAt(box, box.x - 1, box.y), std::nullopt);
        EXPECT_EQ(screenPixelAt(box, box.x, box.y + box.height), std::nullopt);
        for (int cell = 0; cell < 31; ++cell) {
            // The middle of the cell's interior, as the window shows it.
            const double middle = 5.0 * cell + 3.0;
            const int x = box.x + static_cast<int>(middle * box.width / 320);
            const int y = box.y + static_cast<int>(middle * box.height / 200);
            const auto pixel = screenPixelAt(box, x, y);
            ASSERT_TRUE(pixel.has_value()) << width << "x" << height << " cell " << cell;
            EXPECT_EQ(pixel->x / 5, cell) << width << "x" << height;
            EXPECT_EQ(pixel->y / 5, cell) << width << "x" << height;
        }
    }
}

TEST(MixColours, EachByteOnItsOwn) {
    EXPECT_EQ(mixColours(0x12345678u, 0x9ABCDEF0u, 0), 0x12345678u);
    EXPECT_EQ(mixColours(0x00000000u, 0xFFFFFFFFu, 128), 0x7F7F7F7Fu);
    EXPECT_EQ(mixColours(0xFF000000u, 0x00FF0000u, 64), 0xBF3F0000u);
    EXPECT_EQ(mixColours(0x00FF00FFu, 0x00FF00FFu, 200), 0x00FF00FFu) << "no loss of a level";
}

// The index of (x, y) in rows `pitch` values long.
std::size_t place(int x, int y, int pitch) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
           static_cast<std::size_t>(x);
}

class Scaled : public ::testing::Test {
protected:
    // Every palette index gets a colour of its own.
    static std::array<std::uint32_t, 256> distinctColours() {
        std::array<std::uint32_t, 256> colours{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            colours[i] = 0xFF000000u | (i << 16) | ((255 - i) << 8) | ((i * 7) & 255);
        }
        return colours;
    }

    void scale(int width, int height) {
        width_ = width;
        height_ = height;
        PictureScaler scaler;
        scaler.resize(width, height);
        pitchValues_ = width + 3; // rows not packed, as a texture's may be
        out_.assign(static_cast<std::size_t>(pitchValues_) * static_cast<std::size_t>(height), 0);
        scaler.scale(FramebufferView(pixels_), colours_, out_.data(),
                     pitchValues_ * static_cast<int>(sizeof(std::uint32_t)));
    }

    [[nodiscard]] std::uint32_t at(int x, int y) const { return out_[place(x, y, pitchValues_)]; }
    [[nodiscard]] std::uint32_t source(int x, int y) const {
        return colours_[pixels_[place(x, y, screenWidth)]];
    }

    std::array<std::uint8_t, framebufferSize> pixels_{};
    std::array<std::uint32_t, 256> colours_ = distinctColours();
    std::vector<std::uint32_t> out_;
    int pitchValues_ = 0;
    int width_ = 0;
    int height_ = 0;
};

TEST_F(Scaled, WholeNumberScaleRepeatsPixels) {
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        pixels_[i] = static_cast<std::uint8_t>(i * 31 + i / 320);
    }
    scale(960, 600);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            ASSERT_EQ(at(x, y), source(x / 3, y / 3)) << x << "," << y;
        }
    }
}

TEST_F(Scaled, InBetweenScaleKeepsSourceRowCentresExact) {
    for (std::size_t i = 0; i < pixels_.size(); ++i) {
        pixels_[i] = static_cast<std::uint8_t>(i * 13 + i / 320 * 5);
    }
    scale(1280, 960); // 4 across, 4.8 down
    for (int row = 0; row < screenHeight; ++row) {
        const int y = static_cast<int>((row + 0.5) * 4.8);
        for (int column = 0; column < screenWidth; ++column) {
            ASSERT_EQ(at(column * 4 + 1, y), source(column, row)) << column << "," << row;
        }
    }
}

TEST_F(Scaled, OnePixelLineHasOneThicknessEverywhere) {
    // Horizontal white lines on every fifth row, black elsewhere. At 3.6 output rows a source
    // row each, every line covers 3.6 rows' worth of white, wherever it falls: solid rows plus
    // at most two blended edge rows, never the 3-or-4 rows of nearest-neighbour sampling.
    colours_[0] = 0xFF000000u;
    colours_[15] = 0xFFFFFFFFu;
    for (int row = 0; row < screenHeight; row += 5) {
        for (int x = 0; x < screenWidth; ++x) {
            pixels_[place(x, row, screenWidth)] = 15;
        }
    }
    scale(960, 720);
    for (int row = 0; row < screenHeight; row += 5) {
        double coverage = 0;
        int blended = 0;
        const int from = static_cast<int>(row * 3.6) - 1;
        for (int y = std::max(from, 0); y <= std::min(from + 6, height_ - 1); ++y) {
            const std::uint32_t level = at(100, y) & 0xFFu;
            coverage += level / 255.0;
            if (level != 0 && level != 255) ++blended;
        }
        EXPECT_NEAR(coverage, 3.6, 0.02) << "line on row " << row;
        EXPECT_LE(blended, 2) << "line on row " << row;
    }
}

} // namespace
} // namespace quildot
