// The GIF compression against giflib's own: the same pixels must give the same bytes, through
// every code width, clears of the dictionary in the middle of a run, and any split into runs.
#include "pic/LzwEncoder.h"

#include <cstdint>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace quildot::pic {
namespace {

int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

// giflib's data sub-blocks for a `width` x `height` image of `pixels`: a file of that one image,
// less its header, screen descriptor, colour table, image descriptor and code size before them
// and the empty block and the trailer after.
std::vector<std::uint8_t> giflibBlocks(const std::vector<std::uint8_t>& pixels, int width,
                                       int height, int codeSize = 8) {
    std::vector<std::uint8_t> file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, appendBytes, &error);
    EXPECT_NE(gif, nullptr);
    ColorMapObject* colours = GifMakeMapObject(1 << codeSize, nullptr);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, codeSize, 0, colours), GIF_OK);
    GifFreeMapObject(colours);
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
    std::vector<GifByteType> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, row.begin());
        EXPECT_EQ(EGifPutLine(gif, row.data(), width), GIF_OK);
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    const std::size_t before = 6 + 7 + 3 * (std::size_t{1} << codeSize) + 10 + 1;
    if (file.size() < before + 2) {
        ADD_FAILURE() << "giflib wrote " << file.size() << " bytes";
        return {};
    }
    return {file.begin() + before, file.end() - 2};
}

struct Image {
    std::string name;
    int width, height;
    std::vector<std::uint8_t> pixels;
    int codeSize = 8;
};

// Runs of one colour of `shortest` to `longest` pixels, of colours below `colours`.
std::vector<std::uint8_t> runs(std::size_t count, int colours, int shortest, int longest,
                               unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> colour(0, colours - 1);
    std::uniform_int_distribution<int> length(shortest, longest);
    std::vector<std::uint8_t> pixels;
    while (pixels.size() < count)
        pixels.resize(pixels.size() + static_cast<std::size_t>(length(random)),
                      static_cast<std::uint8_t>(colour(random)));
    pixels.resize(count);
    return pixels;
}

std::vector<Image> images() {
    std::vector<std::uint8_t> transparent(640 * 480, 7);
    for (int y = 100; y < 120; ++y) {
        for (int x = 300; x < 316; ++x)
            transparent[static_cast<std::size_t>(y * 640 + x)] = static_cast<std::uint8_t>(x & y);
    }
    return {
        {"one pixel", 1, 1, {200}},
        {"one colour", 1000, 300, std::vector<std::uint8_t>(300000, 3)},
        {"every colour once", 256, 1, runs(256, 256, 1, 1, 1)},
        {"noise of 4 colours", 500, 400, runs(200000, 4, 1, 1, 2)},
        {"noise of 256 colours", 300, 200, runs(60000, 256, 1, 1, 3)},
        {"short runs", 1000, 500, runs(500000, 6, 1, 12, 4)},
        {"long runs", 1000, 1000, runs(1000000, 3, 50, 3000, 5)},
        {"a cell on a see-through screen", 640, 480, transparent},
        // Frames of few colours start at fewer bits a code, so the dictionary fills (and is
        // cleared) at other points.
        {"noise of 4 colours in 2 bits", 500, 400, runs(200000, 4, 1, 1, 2), 2},
        {"runs of 8 colours in 3 bits", 1000, 500, runs(500000, 8, 1, 12, 7), 3},
        {"noise of 32 colours in 5 bits", 300, 200, runs(60000, 32, 1, 1, 8), 5},
        {"one colour in 7 bits", 1000, 300, std::vector<std::uint8_t>(300000, 100), 7},
    };
}

TEST(LzwEncoder, WritesWhatGiflibWritesHoweverThePixelsAreSplit) {
    // One encoder for all, as for the frames of a GIF: an image of one code size follows an
    // image of another.
    LzwEncoder encoder;
    for (const Image& image : images()) {
        const std::vector<std::uint8_t> expected =
            giflibBlocks(image.pixels, image.width, image.height, image.codeSize);
        encoder.begin(image.codeSize);
        encoder.addPixels(image.pixels, 1);
        EXPECT_EQ(encoder.finish(), expected) << image.name << ", as runs";
        encoder.begin(image.codeSize);
        for (const std::uint8_t colour : image.pixels)
            encoder.add(colour, 1);
        EXPECT_EQ(encoder.finish(), expected) << image.name << ", pixel by pixel";
    }
}

TEST(LzwEncoder, EachPixelScaledIsThatManyPixels) {
    const std::vector<std::uint8_t> source = runs(40000, 5, 1, 30, 6);
    for (const std::size_t scale : {2U, 3U, 7U}) {
        std::vector<std::uint8_t> wide;
        for (const std::uint8_t colour : source)
            wide.insert(wide.end(), scale, colour);
        LzwEncoder encoder;
        encoder.begin();
        for (std::size_t row = 0; row < 200; ++row)
            encoder.addPixels(std::span(source).subspan(row * 200, 200), scale);
        EXPECT_EQ(encoder.finish(), giflibBlocks(wide, static_cast<int>(200 * scale), 200))
            << scale;
    }
}

} // namespace
} // namespace quildot::pic
