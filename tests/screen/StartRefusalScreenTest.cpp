// What the window shows instead of the editor when the picture named at start is refused (the
// texts of a text file named as a picture).
#include "editor/StartRefusal.h"
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

const StartRefusal notes{"notes.pic",
                         "This is not a QUILDOT picture: its first records hold no height and "
                         "width of 1 to 31 cells.",
                         "Open a picture saved by QUILDOT (S), or start QUILDOT and load one "
                         "with L. quildot-pic import makes a picture of a PNG."};

TEST(StartRefusalScreen, ShowsTheNameWhyAndWhatToDoUntilAKey) {
    EditorHarness h;
    h.keys.type("x");
    showStartRefusal(h.screen, h.keyboard, notes);
    expectMatchesGolden(h.pixels(), "start-refused");
    EXPECT_EQ(rowText(h.pixels(), 2).substr(0, 30), "QUILDOT cannot open this file:");
    EXPECT_EQ(rowText(h.pixels(), 4).substr(0, 10), "notes.pic ");
    // Words are not cut at the row's end.
    EXPECT_EQ(rowText(h.pixels(), 6), "This is not a QUILDOT picture: its first");
    EXPECT_EQ(rowText(h.pixels(), 7).substr(0, 8), "records ");
    EXPECT_EQ(rowText(h.pixels(), 24).substr(0, 23), "Press any key to close.");
    EXPECT_EQ(h.keys.waiting(), 0u) << "the key was taken";
    EXPECT_TRUE(h.keys.closed()) << "the display is given back";
}

// A name longer than a row goes on over the next ones; past four rows it ends in "...".
TEST(StartRefusalScreen, ALongNameFillsAtMostFourRows) {
    EditorHarness h;
    const std::string name(200, 'n');
    showStartRefusal(h.screen, h.keyboard, {name, "Why.", "What."});
    for (int row = 4; row <= 6; ++row)
        EXPECT_EQ(rowText(h.pixels(), row), std::string(40, 'n')) << row;
    EXPECT_EQ(rowText(h.pixels(), 7), std::string(37, 'n') + "...");
    EXPECT_EQ(rowText(h.pixels(), 9).substr(0, 5), "Why. ");
    EXPECT_EQ(rowText(h.pixels(), 11).substr(0, 6), "What. ");
}

} // namespace
} // namespace quildot::testing
