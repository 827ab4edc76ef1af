#include "picture/PictureCodec.h"

#include "support/EditorHarness.h"
#include "support/PictureLoadCheck.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace quildot::testing {
namespace {

void putValue(std::vector<std::uint8_t>& bytes, std::size_t record, std::int16_t value) {
    const std::size_t at = (record - 1) * 128;
    if (at < bytes.size()) bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    if (at + 1 < bytes.size()) bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

class RandomFiles {
public:
    explicit RandomFiles(std::uint32_t seed) : random_(seed) {}

    std::int16_t size() {
        switch (pick(10)) {
        case 0: return static_cast<std::int16_t>(pick(6) - 5);        // -5...0
        case 1: return static_cast<std::int16_t>(31 + pick(10));      // 31...40
        case 2: return static_cast<std::int16_t>(1000 + pick(31768)); // record numbers wrap
        case 3: return static_cast<std::int16_t>(static_cast<int>(pick(65536)) - 32768);
        default: return static_cast<std::int16_t>(1 + pick(30));
        }
    }

    std::int16_t value() {
        switch (pick(12)) {
        case 0: return static_cast<std::int16_t>(static_cast<int>(pick(65536)) - 32768);
        case 1: return pick(2) == 0 ? std::int16_t{-1} : std::int16_t{256};
        default: return static_cast<std::int16_t>(pick(256));
        }
    }

    // A file of random length whose every record holds a value, with a random size in front.
    std::vector<std::uint8_t> file() {
        const std::int16_t height = size();
        const std::int16_t width = size();
        const long cells = width > 0 && height > 0 ? long{std::min<std::int16_t>(width, 40)} *
                                                         std::min<std::int16_t>(height, 40)
                                                   : 0;
        const auto exact = static_cast<std::size_t>((cells + 1) * 128 + 2);
        std::size_t length = exact;
        switch (pick(5)) {
        case 0: length = pick(static_cast<std::uint32_t>(exact + 1)); break; // short
        case 1: length = exact + 1 + pick(400); break;                       // longer
        case 2: length = pick(120000); break;                                // anything
        default: break;
        }
        std::vector<std::uint8_t> bytes(length);
        const bool noise = pick(2) == 0; // the bytes a Save never writes
        if (noise) {
            for (std::uint8_t& byte : bytes)
                byte = static_cast<std::uint8_t>(pick(256));
        }
        putValue(bytes, 1, height);
        putValue(bytes, 2, width);
        for (std::size_t record = 3; (record - 1) * 128 < length; ++record) {
            putValue(bytes, record, value());
        }
        return bytes;
    }

    std::uint32_t pick(std::uint32_t below) {
        return static_cast<std::uint32_t>(random_() % below);
    }

private:
    std::mt19937 random_;
};

class PictureCodec : public ::testing::Test {
protected:
    ScratchDirectory dir_;
};

// Random files of every length from empty to past a 30 x 30 picture, random sizes (0, negative,
// above 30, large enough for the record numbers to leave 16 bits) and random values: the codec
// predicts what Load leaves in the editor, and what a Save of it writes.
TEST_F(PictureCodec, PredictsWhatLoadLeavesForRandomFiles) {
    RandomFiles random(20261224);
    for (int round = 0; round < 400; ++round) {
        expectCodecPredictsLoad(random.file(), "random file " + std::to_string(round));
        if (HasFatalFailure()) return;
    }
}

TEST_F(PictureCodec, PredictsWhatLoadLeavesForHandMadeFiles) {
    CellGrid cells{};
    for (std::size_t x = 0; x < cellGridSize; ++x) {
        for (std::size_t y = 0; y < cellGridSize; ++y) {
            cells[x][y] = static_cast<std::int16_t>((x * 7 + y * 13) % 256);
        }
    }
    cells[1][0] = -1;
    cells[2][0] = 256;
    const auto plain = [&](int w, int h) {
        return encodePicture(static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), cells);
    };
    auto cut = plain(25, 25);
    cut.resize(cut.size() / 2 + 1); // ends inside a value
    auto longer = plain(25, 25);
    const auto small = plain(2, 1);
    std::copy(small.begin(), small.end(), longer.begin()); // a 2 x 1 picture saved over it
    auto wide = plain(31, 31);
    wide[128] = 40; // stored width 40: Load reads the cells with the stored width
    auto wrap = plain(20, 20);
    wrap[128] = 0xff; // width 32767: the second row's record numbers leave 16 bits
    wrap[129] = 0x7f;
    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files{
        {"empty", {}},
        {"one byte", {5}},
        {"height only", {3, 0}},
        {"1 x 1", plain(1, 1)},
        {"30 x 30", plain(30, 30)},
        {"31 x 31", plain(31, 31)},
        {"half a 25 x 25", cut},
        {"2 x 1 over 25 x 25", longer},
        {"width 40", wide},
        {"width 32767", wrap},
        {"0 x 0", plain(0, 0)},
        {"-3 x 4", plain(-3, 4)},
    };
    for (const auto& [label, bytes] : files)
        expectCodecPredictsLoad(bytes, label);
}

// The findings of small files, in file order, with the cell and value each names.
TEST_F(PictureCodec, NamesEachFindingOfHandMadeFiles) {
    using K = FindingKind;
    struct Expected {
        K kind;
        int x;
        int y;
        std::int64_t value;
    };
    CellGrid cells{};
    cells[1][0] = -1;
    cells[0][1] = 256;
    cells[1][1] = 0x1234;
    const auto file = [&](int w, int h) {
        return encodePicture(static_cast<std::int16_t>(w), static_cast<std::int16_t>(h), cells);
    };
    auto cutInside = file(2, 1);
    cutInside.pop_back(); // cell (1, 0) keeps its low byte, 0xff of -1
    auto cutBefore = file(3, 3);
    cutBefore.resize(300); // only cell (0, 0) is there
    auto over = encodePicture(25, 25, CellGrid{});
    const auto small = encodePicture(2, 1, CellGrid{});
    std::copy(small.begin(), small.end(), over.begin());
    auto wrap = encodePicture(2, 2, CellGrid{});
    wrap[128] = 0xff;
    wrap[129] = 0x7f;
    wrap.resize(770); // up to cell (4, 0) of a picture 32767 wide
    auto wide = encodePicture(31, 2, CellGrid{});
    wide[128] = 40; // 40 wide: the second row starts at record 43, of the 64 the file holds
    const std::vector<std::tuple<std::string, std::vector<std::uint8_t>, std::vector<Expected>>>
        cases{
            {"plain", encodePicture(2, 2, CellGrid{}), {}},
            {"empty",
             {},
             {{K::MissingSize, 0, 0, 0},
              {K::MissingSize, 0, 0, 0},
              {K::EmptySize, 0, 0, 0},
              {K::EmptySize, 0, 0, 0}}},
            {"0 x 0", file(0, 0), {{K::EmptySize, 0, 0, 0}, {K::EmptySize, 0, 0, 0}}},
            {"values",
             file(2, 2),
             {{K::ValueOutOfRange, 1, 0, -1},
              {K::ValueOutOfRange, 0, 1, 256},
              {K::ValueOutOfRange, 1, 1, 0x1234}}},
            {"ends inside a value", cutInside, {{K::ShortFile, 1, 0, 0xff}}},
            {"ends before cells", cutBefore, {{K::ShortFile, 1, 0, -1}}},
            {"2 x 1 over 25 x 25", over, {{K::BytesPastEnd, 0, 0, 80130 - 386}}},
            {"31 wide", encodePicture(31, 2, CellGrid{}), {{K::SizeAbove30, 0, 0, 31}}},
            {"40 wide", wide, {{K::SizeAboveGrid, 0, 0, 40}, {K::ShortFile, 22, 1, -1}}},
            {"32767 wide",
             wrap,
             {{K::SizeAboveGrid, 0, 0, 32767},
              {K::BadRecordNumber, 0, 1, -32766},
              {K::ShortFile, 5, 0, -1}}},
        };
    for (const auto& [label, bytes, expected] : cases) {
        SCOPED_TRACE(label);
        const DecodedPicture picture = decodePicture(bytes);
        ASSERT_EQ(picture.findings.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PictureFinding& f = picture.findings[i];
            EXPECT_EQ(f.kind, expected[i].kind) << i;
            EXPECT_EQ(f.x, expected[i].x) << i;
            EXPECT_EQ(f.y, expected[i].y) << i;
            EXPECT_EQ(f.value, expected[i].value) << i;
            EXPECT_FALSE(describeFinding(f).empty());
        }
    }
    // A file known by its first bytes and its size: what lies past the reach of any record counts
    // only by its number.
    const auto big = file(2, 2);
    const DecodedPicture prefix = decodePicture(big, std::int64_t{5} << 30);
    ASSERT_EQ(prefix.findings.back().kind, FindingKind::BytesPastEnd);
    EXPECT_EQ(prefix.findings.back().value, (std::int64_t{5} << 30) - 642);
}

// The bytes of a Save to a new file, for every size the editor can hold.
TEST_F(PictureCodec, EncodesWhatSaveWrites) {
    RandomFiles random(1224);
    for (const auto& [width, height] : std::vector<std::pair<int, int>>{
             {1, 1}, {1, 30}, {30, 1}, {30, 30}, {31, 31}, {25, 25}, {0, 0}, {0, 7}, {-2, 3}}) {
        EditorHarness h;
        h.screen.open();
        h.editor.buildCursorImage();
        EditorState& s = h.editor.state();
        s.width = static_cast<std::int16_t>(width);
        s.height = static_cast<std::int16_t>(height);
        for (auto& column : s.cells) {
            for (std::int16_t& cell : column)
                cell = random.value();
        }
        h.keys.type("saved\r");
        std::filesystem::remove("SAVED");
        h.editor.savePicture();
        EXPECT_EQ(readBytes("SAVED"), encodePicture(s.width, s.height, s.cells))
            << width << "x" << height;
    }
    EXPECT_EQ(encodePicture(25, 25, CellGrid{}).size(), 80130U);
    EXPECT_EQ(encodePicture(1, 1, CellGrid{}).size(), 258U);
    EXPECT_THROW(encodePicture(32, 1, CellGrid{}), std::invalid_argument);
}

} // namespace
} // namespace quildot::testing
