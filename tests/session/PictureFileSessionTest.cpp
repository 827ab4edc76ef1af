/*
 * Runs the program on scripted keys in a temporary folder and compares the files it leaves, and
 * often its output, with expected bytes. What a Load took in is seen by saving it again under a
 * second name, so pictures pass between sessions through the disk alone. In a picture file the
 * values are 16 bits wide, low byte first, at the start of 128-byte records: height, width, then
 * the cells. Names typed in lower case reach the disk in upper case.
 */
#include "support/Session.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

const std::string blanks25 = std::string(25, ' ') + "\r\n";
// The typed name is not part of the expected output, so one text serves for any name; a session
// that asks twice must show it twice.
const std::string promptBytes = "Filename = \r\n" + blanks25;

TEST(SaveSession, DefaultPictureToANewFile) {
    const TempDir dir;
    const SessionResult result = runSession("xSpic\rq", dir.path());
    EXPECT_EQ(result.output, startBytes() + promptBytes);
    EXPECT_EQ(result.status, 0);
    const std::string file = dir.read("PIC");
    // 625 cells after two size records put the last value at 626 * 128 = 80128, and the file ends
    // right behind its two bytes, not at a full record.
    ASSERT_EQ(file.size(), 80130U);
    // The explicit length 2 keeps the zero high byte, which would otherwise end the string.
    EXPECT_EQ(file.substr(0, 2), std::string("\x19\0", 2));
    EXPECT_EQ(file.substr(128, 2), std::string("\x19\0", 2));
    EXPECT_EQ(file, pictureFile(25, 25, std::vector<std::int16_t>(625, 0)));
}

TEST(SaveSession, EmptyNameTouchesNoFile) {
    const TempDir dir;
    for (const char* keys : {"xS\rq", "xL\rq", "xS   \rq"}) {
        const SessionResult result = runSession(keys, dir.path());
        EXPECT_EQ(result.output, startBytes() + promptBytes) << keys;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 0);
}

TEST(SaveSession, PaintedPictureLoadsBackTheSame) {
    const TempDir dir;
    // 3 x 2 cells, draw mode on: (1,0) painted 4, (1,1) 200, (0,1) 15; the rest stay 0.
    runSession("xG3\r2\r\rC4\rMC200\rPC15\rKSthree\rq", dir.path());
    const std::string saved = dir.read("THREE");
    // Cells are listed row by row, so (x, y) is entry y * 3 + x: the 200 at (1,1) is entry 4.
    EXPECT_EQ(saved, pictureFile(3, 2, {0, 4, 0, 15, 200, 0}));
    // Loaded in a new process and saved under another name: the same file.
    const SessionResult result = runSession("xLthree\rSagain\rq", dir.path());
    // A Load repeats the tail of the start output from "Actual:" on, between the two file name
    // prompts.
    EXPECT_EQ(result.output, startBytes() + promptBytes +
                                 startBytes().substr(startBytes().find("Actual:")) + promptBytes);
    EXPECT_EQ(dir.read("AGAIN"), saved);
}

TEST(SaveSession, SmallPictureOverALongerFileWritesOnlyItsValues) {
    const TempDir dir;
    std::string big = pictureFile(25, 25, std::vector<std::int16_t>(625, 0x5A5A));
    for (std::size_t i = 0; i < big.size(); ++i) {
        if (i % 128 >= 2) big[i] = static_cast<char>(i * 7); // bytes Save never writes
    }
    dir.write("BIG", big);
    runSession("xG2\r1\r\rC9\rKSbig\rq", dir.path()); // (0,0) painted 9 against the edge
    const std::string after = dir.read("BIG");
    ASSERT_EQ(after.size(), 80130U);
    std::string expected = big;
    // Height 1 comes before width 2, then the two cells. The remaining records keep their old
    // 0x5A5A, since a Save does not shorten the file.
    for (const auto& [offset, value] : {std::pair{0, 1}, {128, 2}, {256, 9}, {384, 0}}) {
        expected[static_cast<std::size_t>(offset)] = static_cast<char>(value);
        expected[static_cast<std::size_t>(offset) + 1] = 0;
    }
    EXPECT_EQ(after, expected);
    // Loading it shows the 2 x 1 picture: saved again elsewhere it is a 2 x 1 file.
    runSession("xLbig\rSsmall\rq", dir.path());
    EXPECT_EQ(dir.read("SMALL"), pictureFile(2, 1, {9, 0}));
}

TEST(LoadSession, MissingNameLeavesAnEmptyFileAndTheNextMoveFails) {
    const TempDir dir;
    const SessionResult result = runSession("xLnothere\rMq", dir.path());
    EXPECT_TRUE(fs::exists(dir.path() / "NOTHERE"));
    EXPECT_EQ(fs::file_size(dir.path() / "NOTHERE"), 0U);
    // The Load itself goes through with an empty file; the report comes with the M after it, and
    // the exit status is still 0.
    EXPECT_TRUE(endsWithReport(result.output, "Illegal function call")) << result.output;
    EXPECT_EQ(result.status, 0);
}

TEST(LoadSession, FileEndingInsideACellValue) {
    const TempDir dir;
    std::string file = pictureFile(1, 1, {0x1234});
    file.pop_back(); // only the low byte of the cell is there
    dir.write("CUT", file);
    runSession("xLcut\rSwhole\rq", dir.path());
    // The missing high byte counts as zero: 0x1234 is stored as 34 12, and without the 12 it loads
    // as 0x0034.
    EXPECT_EQ(dir.read("WHOLE"), pictureFile(1, 1, {0x34}));
}

TEST(LoadSession, ColoursOutsideThePaletteAreKept) {
    const TempDir dir;
    const std::vector<std::int16_t> cells{-1, 300, -32768, 32767, 256, 15};
    dir.write("ODD", pictureFile(3, 2, cells));
    runSession("xLodd\rSkept\rq", dir.path());
    EXPECT_EQ(dir.read("KEPT"), pictureFile(3, 2, cells));
}

TEST(LoadSession, OversizedPictureIsClippedToTheGrid) {
    const TempDir dir;
    std::vector<std::int16_t> cells(40 * 35);
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i] = static_cast<std::int16_t>(i);
    dir.write("HUGE", pictureFile(40, 35, cells));
    // Draw mode is off here, so the moves M and P leave the cells they reach unchanged.
    const SessionResult result = runSession("xLhuge\rMPSclip\rq", dir.path());
    EXPECT_EQ(result.status, 0);
    std::vector<std::int16_t> clipped;
    for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 31; ++x)
            clipped.push_back(cells[static_cast<std::size_t>(y * 40 + x)]);
    }
    EXPECT_EQ(dir.read("CLIP"), pictureFile(31, 31, clipped));
}

struct NameCase {
    const char* typed;
    const char* opens; // nullptr: refused with "Bad file name"
};

TEST(FileNames, TypedNamesAndWhatTheyOpen) {
    // Characters past the eighth run over into the extension, and those past its third are
    // dropped: "abcdefghijklm" loses "lm". A dot after such an overflow is refused, as is a second
    // dot.
    const NameCase cases[] = {
        {"pic", "PIC"},      {"abcdefghij", "ABCDEFGH.IJ"},
        {"a.bcde", "A.BCD"}, {"abcdefghijklm", "ABCDEFGH.IJK"},
        {"c:pic2", "PIC2"},  {"abcdefghij.txt", nullptr},
        {"a+b", nullptr},    {"a*", nullptr},
        {"ab:c", nullptr},   {"a.b.c", nullptr},
    };
    for (const NameCase& c : cases) {
        // A fresh folder for each name lets the refused ones be checked by finding it empty.
        const TempDir dir;
        const SessionResult result = runSession(std::string("xS") + c.typed + "\rq", dir.path());
        if (c.opens != nullptr) {
            EXPECT_EQ(dir.read(c.opens).size(), 80130U) << c.typed;
            EXPECT_EQ(result.output, startBytes() + promptBytes) << c.typed;
        } else {
            EXPECT_TRUE(endsWithReport(result.output, "Bad file name")) << c.typed;
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
                      0)
                << c.typed;
        }
        EXPECT_EQ(result.status, 0);
    }
}

TEST(FileNames, ParentDirectoryAndOtherDrives) {
    const TempDir dir;
    fs::create_directory(dir.path() / "sub");
    // The session runs inside "sub", so the backslash path must land the file one folder up.
    runSession("xS..\\pic\rq", dir.path() / "sub");
    EXPECT_EQ(fs::file_size(dir.path() / "PIC"), 80130U);
    // On drive D the backslash alone decides the report: without it the device is unavailable,
    // with it the path is not found.
    EXPECT_TRUE(endsWithReport(runSession("xSd:pic\rq", dir.path()).output, "Device unavailable"));
    EXPECT_TRUE(endsWithReport(runSession("xSd:\\pic\rq", dir.path()).output, "Path not found"));
    EXPECT_TRUE(endsWithReport(runSession("xSkybd:\rq", dir.path()).output, "Bad file mode"));
}

} // namespace
} // namespace quildot::testing
