// Thumbnails: the picture at the largest whole-number scale that fits, centred in a square with a
// transparent margin in a colour the picture does not show.
#include "pic/Thumbnail.h"

#include "pic/PngCodec.h"
#include "picture/PictureCodec.h"
#include "support/ScratchDirectory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quildot::testing {
namespace {

using pic::makeThumbnail;
using pic::Thumbnail;

// A picture whose cells differ as far as `colours` allow: cell (x, y) has colour
// (x + y * width) % colours.
DecodedPicture picture(int width, int height, int colours = 200) {
    CellGrid cells{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                static_cast<std::int16_t>((x + y * width) % colours);
    }
    return decodePicture(
        encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height), cells));
}

struct ThumbnailCase {
    int width, height, size;
    int side;      // of the square (with a margin), or of the scaled picture alone
    int scale;     // pixels a cell; 0: every nth cell, n = `every`
    int every;     // with scale 0
    int left, top; // where the picture starts
};

// Every pixel of the thumbnail, against the picture it was made from.
void expectThumbnailOf(const DecodedPicture& from, const Thumbnail& thumbnail,
                       const ThumbnailCase& c) {
    const pic::IndexedImage& image = thumbnail.image;
    ASSERT_EQ(image.width, c.side);
    ASSERT_EQ(image.height, c.side);
    const int shown = c.scale > 0 ? c.scale : 1;
    const int cellsWide = c.scale > 0 ? c.width : (c.width + c.every - 1) / c.every;
    const int cellsHigh = c.scale > 0 ? c.height : (c.height + c.every - 1) / c.every;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int pixel = image.pixels[static_cast<std::size_t>(y * image.width + x)];
            const int cx = (x - c.left) / shown;
            const int cy = (y - c.top) / shown;
            if (x < c.left || y < c.top || cx >= cellsWide || cy >= cellsHigh) {
                ASSERT_EQ(pixel, thumbnail.transparent) << "margin at " << x << ", " << y;
                continue;
            }
            const int n = c.scale > 0 ? 1 : c.every;
            const auto cell =
                from.cells[static_cast<std::size_t>(cx * n)][static_cast<std::size_t>(cy * n)];
            ASSERT_EQ(pixel, cell & 0xFF) << "at " << x << ", " << y;
        }
    }
}

TEST(Thumbnail, LargestWholeScaleCentredWithATransparentMargin) {
    const ThumbnailCase cases[] = {
        {30, 30, 128, 128, 4, 0, 4, 4},  // 120 of 128
        {1, 1, 128, 128, 128, 0, 0, 0},  // the whole square
        {3, 2, 128, 128, 42, 0, 1, 22},  // 126 x 84
        {25, 25, 256, 256, 10, 0, 3, 3}, //
        {2, 1, 3, 3, 1, 0, 0, 1},        // an odd margin: the extra pixel below
        {30, 30, 16, 16, 0, 2, 0, 0},    // too large: every second cell, 15 of 16
        {30, 7, 10, 10, 0, 3, 0, 3},     // every third: 10 x 3
        {30, 30, 1, 1, 0, 30, 0, 0},     // one pixel: cell (0, 0)
    };
    for (const ThumbnailCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.size));
        const DecodedPicture from = picture(c.width, c.height);
        const Thumbnail thumbnail = makeThumbnail(from, c.size);
        ASSERT_GE(thumbnail.transparent, 0);
        EXPECT_GE(thumbnail.transparent, 200) << "a colour the picture shows";
        expectThumbnailOf(from, thumbnail, c);
    }
}

// No colour number is left for a margin: the scaled picture alone, every pixel opaque.
TEST(Thumbnail, PictureOfAll256ColoursHasNoMargin) {
    const DecodedPicture from = picture(20, 20, 256); // colours 0 to 255 and again
    const Thumbnail thumbnail = makeThumbnail(from, 128);
    EXPECT_EQ(thumbnail.transparent, -1);
    expectThumbnailOf(from, thumbnail, {20, 20, 128, 120, 6, 0, 0, 0});
}

// The command: the PNG written whole, a picture that ends the editor refused with nothing
// written, an unreadable input named.
TEST(Thumbnail, CommandWritesThePngOrRefuses) {
    const ScratchDirectory dir;
    const std::vector<std::uint8_t> three = encodePicture(3, 2, CellGrid{});
    writeBytes(dir.path() / "THREE", three);
    ASSERT_EQ(pic::runThumbnail(64, "THREE", "three.png"), 0);
    const pic::DecodedPng png = pic::decodePng(readBytes(dir.path() / "three.png"), 64);
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 64);
    EXPECT_EQ(png.rgba[3], 0) << "the corner is margin, transparent";
    const std::size_t middle = (32 * 64 + 32) * 4; // inside the picture: colour 0, opaque black
    EXPECT_EQ(png.rgba[middle + 3], 255);
    EXPECT_EQ(png.rgba[middle], 0);

    writeBytes(dir.path() / "EMPTY", encodePicture(0, 5, CellGrid{}));
    EXPECT_EQ(pic::runThumbnail(64, "EMPTY", "empty.png"), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "empty.png"));
    EXPECT_EQ(pic::runThumbnail(64, "NOSUCH", "nosuch.png"), 1);
    EXPECT_EQ(pic::runThumbnail(64, "THREE", "nofolder/x.png"), 1);
}

// An output that exists as a regular file is written into: the same inode, read through a
// descriptor opened before, with its own permissions, no longer than the PNG. A link is
// replaced by the thumbnail, its target untouched; a refused picture leaves the output as it was.
TEST(Thumbnail, CommandWritesIntoTheOutputFileGiven) {
    const ScratchDirectory dir;
    writeBytes(dir.path() / "THREE", encodePicture(3, 2, CellGrid{}));
    writeBytes(dir.path() / "EMPTY", encodePicture(0, 5, CellGrid{}));
    const std::vector<std::uint8_t> old(100000, 'x');
    writeBytes(dir.path() / "given.png", old);
    ::chmod("given.png", 0640);
    const int held = ::open("given.png", O_RDONLY);
    ASSERT_GE(held, 0);
    struct stat before {};
    ::fstat(held, &before);

    EXPECT_EQ(pic::runThumbnail(64, "EMPTY", "given.png"), 1);
    EXPECT_EQ(readBytes(dir.path() / "given.png"), old);
    ASSERT_EQ(pic::runThumbnail(64, "THREE", "given.png"), 0);
    struct stat after {};
    ASSERT_EQ(::stat("given.png", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640U);
    std::vector<std::uint8_t> seen(200000);
    const ssize_t n = ::pread(held, seen.data(), seen.size(), 0);
    ::close(held);
    ASSERT_GT(n, 0);
    seen.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(seen, readBytes(dir.path() / "given.png"));
    EXPECT_EQ(pic::decodePng(seen, 64).width, 64);

    writeBytes(dir.path() / "target", old);
    std::filesystem::create_symlink("target", dir.path() / "link.png");
    ASSERT_EQ(pic::runThumbnail(64, "THREE", "link.png"), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir.path() / "link.png"));
    EXPECT_EQ(readBytes(dir.path() / "link.png"), seen);
    EXPECT_EQ(readBytes(dir.path() / "target"), old);
}

} // namespace
} // namespace quildot::testing
