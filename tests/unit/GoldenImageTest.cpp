/*
 * Checks the support code for golden images: screens of 320 x 200 palette indices are written as
 * PNG files, read back and compared with a stored picture. Each test works in a folder of its own
 * that the fixture makes beforehand and removes afterwards, so files left by one test cannot
 * decide another. Where the comparison is meant to fail, its failures are intercepted and handed
 * back as text, and the test passes only if the expected message and files came out.
 */
#include "support/GoldenImage.h"

#include "screen/Screen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quildot {
namespace {

namespace fs = std::filesystem;

// Every index 0...255 at many places, in a pattern that differs from row to row.
ScreenPixels everyIndex() {
    // The value is column + 3 * row, cut to eight bits: row 0 starts 0, 1, 2 and returns to 0 at
    // column 256, row 1 starts at 3. A row is wider than 256, so each row holds every index, and a
    // reader that shifts or swaps neighbouring rows gives a different screen.
    ScreenPixels pixels{};
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<std::uint8_t>(i % 320 + 3 * (i / 320));
    }
    return pixels;
}

class GoldenImage : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process ID and the test name together keep test programs that run at the same time
        // out of each other's folders. A folder left by a crashed run with the same ID is emptied
        // first.
        dir = fs::temp_directory_path() /
              ("quildot-golden-" + std::to_string(::getpid()) + "-" + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs a comparison and returns the messages of the failures it reported.
    std::vector<std::string> failuresOf(const ScreenPixels& pixels, std::string_view name) {
        ::testing::TestPartResultArray results;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter{
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &results};
            // The reporter catches failures only while it lives. The inner block ends it before
            // the caller's own assertions run, which must reach the real reporter.
            expectMatchesGolden(pixels, name, dir);
        }
        std::vector<std::string> messages;
        for (int i = 0; i < results.size(); ++i) {
            messages.emplace_back(results.GetTestPartResult(i).message());
        }
        return messages;
    }

    fs::path dir;
};

TEST_F(GoldenImage, WritingThenReadingKeepsEveryIndex) {
    const ScreenPixels pixels = everyIndex();
    writeIndexedPng(dir / "all.png", pixels);
    EXPECT_EQ(readIndexedPng(dir / "all.png"), pixels);
}

TEST_F(GoldenImage, FilesCarryTheProgramsPaletteInEightBits) {
    writeIndexedPng(dir / "all.png", everyIndex());
    png_image image{};
    // libpng's simplified API wants the version set and the rest zero before the read begins; the
    // header then fills in size, format and palette length.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, (dir / "all.png").c_str()), 0);
    EXPECT_EQ(image.width, 320U);
    EXPECT_EQ(image.height, 200U);
    EXPECT_EQ(image.colormap_entries, 256U);
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_COLORMAP, 0U);
    // Read as RGB, each pixel shows its palette entry widened from six bits.
    image.format = PNG_FORMAT_RGB;
    // The buffer size follows from the format, so RGB has to be chosen first: three bytes a pixel.
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
    const Palette& palette = defaultPalette();
    const ScreenPixels pixels = everyIndex();
    for (std::size_t i = 0; i < 256; ++i) { // the first row holds indices 0...255
        const PaletteEntry& c = palette[pixels[i]];
        // Adding 31, half of 63, rounds to the nearest step: 63 gives 255, and 32 gives 8191 / 63
        // = 130.
        EXPECT_EQ(rgb[3 * i], (c.red * 255 + 31) / 63) << i;
        EXPECT_EQ(rgb[3 * i + 1], (c.green * 255 + 31) / 63) << i;
        EXPECT_EQ(rgb[3 * i + 2], (c.blue * 255 + 31) / 63) << i;
    }
}

TEST_F(GoldenImage, ReadingRefusesWhatIsNoIndexedScreen) {
    EXPECT_THROW((void)readIndexedPng(dir / "missing.png"), std::runtime_error);
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // read.
    std::ofstream{dir / "garbage.png"} << "not a picture at all";
    EXPECT_THROW((void)readIndexedPng(dir / "garbage.png"), std::runtime_error);

    writeIndexedPng(dir / "whole.png", everyIndex());
    const auto size = fs::file_size(dir / "whole.png");
    fs::copy_file(dir / "whole.png", dir / "cut.png");
    // Half the file still begins as a proper PNG, so the error has to come from reading on, not
    // from the signature.
    fs::resize_file(dir / "cut.png", size / 2);
    EXPECT_THROW((void)readIndexedPng(dir / "cut.png"), std::runtime_error);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 320;
    image.height = 200;
    // Right size and a valid PNG, but grey levels instead of palette indices: only a check of the
    // format can refuse it.
    image.format = PNG_FORMAT_GRAY;
    const std::vector<std::uint8_t> grey(320 * 200, 128);
    ASSERT_NE(
        png_image_write_to_file(&image, (dir / "grey.png").c_str(), 0, grey.data(), 0, nullptr), 0);
    EXPECT_THROW((void)readIndexedPng(dir / "grey.png"), std::runtime_error);
}

TEST_F(GoldenImage, AMissingGoldenImageIsWrittenAsTheCandidateAndFails) {
    const ScreenPixels pixels = everyIndex();
    // The name carries a subfolder that does not exist yet and no extension; the comparison has to
    // supply both.
    const std::vector<std::string> failures = failuresOf(pixels, "screens/first");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_NE(failures[0].find("commit"), std::string::npos) << failures[0];
    EXPECT_EQ(readIndexedPng(dir / "screens" / "first.png"), pixels);
    // Now it is there, the same screen matches it.
    EXPECT_TRUE(failuresOf(pixels, "screens/first").empty());
}

TEST_F(GoldenImage, AMismatchWritesTheActualAndDifferenceImagesAndFails) {
    ScreenPixels golden{};
    golden.fill(15);
    writeIndexedPng(dir / "screen.png", golden);
    ScreenPixels actual = golden;
    // Index 320 * 7 + 12 is column 12 of row 7, the place the message must name; the other change
    // is at (1, 150). The new colours 3 and 4 differ from the 12 that marks a difference, so a
    // mere copy of the actual screen would not pass as the difference image.
    actual[320 * 7 + 12] = 3;
    actual[320 * 150 + 1] = 4;

    const std::vector<std::string> failures = failuresOf(actual, "screen");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_NE(failures[0].find("2 of 64000 pixels"), std::string::npos) << failures[0];
    EXPECT_NE(failures[0].find("(12, 7)"), std::string::npos) << failures[0];
    EXPECT_EQ(readIndexedPng(dir / "screen.png"), golden); // the golden image stays
    EXPECT_EQ(readIndexedPng(dir / "screen-ACTUAL.png"), actual);
    const ScreenPixels diff = readIndexedPng(dir / "screen-DIFF.png");
    EXPECT_EQ(diff[320 * 7 + 12], 12);
    EXPECT_EQ(diff[320 * 150 + 1], 12);
    EXPECT_NE(diff[0], 12);

    // Once the screen is right again, the leftovers go.
    EXPECT_TRUE(failuresOf(golden, "screen").empty());
    EXPECT_FALSE(fs::exists(dir / "screen-ACTUAL.png"));
    EXPECT_FALSE(fs::exists(dir / "screen-DIFF.png"));
}

TEST_F(GoldenImage, AnUnreadableGoldenImageFails) {
    std::ofstream{dir / "broken.png"} << "broken";
    // The read error must arrive as one reported failure that names the file; an exception leaving
    // the comparison would end this test here.
    const std::vector<std::string> failures = failuresOf(everyIndex(), "broken");
    ASSERT_EQ(failures.size(), 1U);
    EXPECT_NE(failures[0].find("broken.png"), std::string::npos) << failures[0];
}

} // namespace
} // namespace quildot
