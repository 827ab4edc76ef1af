#include "support/EditorHarness.h"
#include "support/Session.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <random>
#include <regex>
#include <unistd.h>

namespace quildot::testing {
namespace {

// Runs the test in a fresh working directory, where the editor's files go.
class InScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    TempDir dir_;
    std::filesystem::path previous_;
};

using CursorOffTheCanvas = InScratchDirectory;

// Loading a name that does not exist gives a 0 x 0 picture; the next move clamps the cursor to
// column -1, and placing the cursor image there ends the program with "Illegal function call".
TEST_F(CursorOffTheCanvas, EndsTheProgramWithTheReportLine) {
    EditorHarness h(true, false); // the report goes to standard output as bytes
    h.keys.type("xLnone\r");
    h.keys.type({keys::right, {'q', 16}});
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::regex_search(h.console.output(),
                                  std::regex("\r\nIllegal function call in module QUILDOT  at "
                                             "address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")))
        << h.console.output();
    EXPECT_EQ(h.keys.waiting(), 1U) << "the q was never read";
    EXPECT_TRUE(h.keys.closed());
}

using PictureRoundTrip = InScratchDirectory;

// Any picture the editor holds, saved and loaded again, gives back every cell.
TEST_F(PictureRoundTrip, RandomPicturesComeBackCellForCell) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 40; ++round) {
        const auto width = static_cast<std::int16_t>(1 + random() % 30);
        const auto height = static_cast<std::int16_t>(1 + random() % 30);
        CellGrid cells{};
        EditorHarness saver;
        saver.screen.open();
        saver.editor.buildCursorImage();
        saver.editor.state().width = width;
        saver.editor.state().height = height;
        saver.editor.newPicture();
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                    static_cast<std::int16_t>(static_cast<int>(random() % 65536) - 32768);
            }
        }
        saver.editor.state().cells = cells;
        saver.keys.type("round\r");
        saver.editor.savePicture();

        EditorHarness loader;
        loader.screen.open();
        loader.editor.buildCursorImage();
        loader.editor.newPicture();
        loader.keys.type("round\r");
        loader.editor.loadPicture();
        ASSERT_EQ(loader.editor.state().width, width);
        ASSERT_EQ(loader.editor.state().height, height);
        for (int x = 0; x < width; ++x) {
            for (int y = 0; y < height; ++y) {
                ASSERT_EQ(loader.editor.state()
                              .cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)],
                          cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)])
                    << width << "x" << height << " at " << x << "," << y;
            }
        }
        // Each cell's preview pixel shows the low 8 bits of its colour.
        const auto& c00 = cells[0][0];
        EXPECT_EQ(loader.pixels()[10 * screenWidth + 250], static_cast<std::uint8_t>(c00 & 0xFF));
    }
}

} // namespace
} // namespace quildot::testing

namespace quildot::testing {
namespace {

using EndOnTheScreen = InScratchDirectory;

// With the editor on a terminal, the report and the question are drawn over the picture, and
// keys typed before the question do not answer it.
TEST_F(EndOnTheScreen, FatalErrorAsksForAKeyBeforeTheDisplayGoes) {
    EditorHarness h;
    h.keys.type("xLnone\r");
    h.keys.type({keys::right});
    h.keys.type("abc"); // typed ahead: discarded
    EXPECT_EQ(h.run(), 0);
    // The report starts below the panel and wraps; the line break after the key scrolled it all up
    // by one row.
    EXPECT_EQ(rowText(h.pixels(), 20).substr(0, 40), "Illegal function call in module QUILDOT ");
    EXPECT_EQ(rowText(h.pixels(), 21).substr(0, 12), " at address ");
    EXPECT_EQ(rowText(h.pixels(), 23).substr(0, 31), "Hit any key to return to system");
    EXPECT_EQ(h.keys.waiting(), 0U);
    EXPECT_TRUE(h.keys.closed());
    EXPECT_EQ(h.console.output(), "");
}

TEST_F(EndOnTheScreen, BreakAtAPromptFollowsTheTypedText) {
    EditorHarness h;
    h.keys.type("xSab");
    h.keys.type({keys::home, {3, 46}});
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(rowText(h.pixels(), 21).substr(0, 20), "Filename = ab*Break*");
    EXPECT_EQ(rowText(h.pixels(), 22).substr(0, 31), "Hit any key to return to system");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path())) << "no file is written";
}

// Every end closes the files still open: a disk that fails in the middle of a Save leaves the
// records written before it, and no open handle.
TEST_F(EndOnTheScreen, FatalErrorDuringASaveClosesTheFile) {
    EditorHarness h(true, false);
    h.fileServices.failCall(FakeFileServices::Call::Write, 5, EIO);
    h.keys.type("xSpic\r");
    EXPECT_EQ(h.run(), 0);
    EXPECT_TRUE(std::regex_search(h.console.output(), std::regex("\r\nDevice I/O error in module")))
        << h.console.output();
    EXPECT_EQ(h.fileServices.openHandles(), 0U);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "PIC"), 3U * 128U + 2U)
        << "height, width and the first two cells";
}

TEST_F(EndOnTheScreen, QuitWritesNothingAndGivesTheDisplayBack) {
    EditorHarness h;
    h.keys.type("xq");
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.console.output(), "");
    EXPECT_TRUE(h.keys.closed());
}

} // namespace
} // namespace quildot::testing
