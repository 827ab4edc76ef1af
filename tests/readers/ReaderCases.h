#pragma once
// Picture files for the tests of the readers other programs use (the gdk-pixbuf loader, the Qt
// image plugins), and the pixels quildot-pic's plain export gives each, which a reader must give.
#include "pic/Commands.h"
#include "pic/PngCodec.h"
#include "picture/PictureCodec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quildot::testing {

struct ReaderCase {
    std::string name;
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    // Whether it starts as a Save writes a picture, so that a reader tells it by content; the
    // others are read when the format is named.
    bool known = true;
};

inline std::vector<std::uint8_t> pictureBytes(int width, int height, int (*colour)(int, int)) {
    CellGrid cells{};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] =
                static_cast<std::int16_t>(colour(x, y));
    }
    return encodePicture(static_cast<std::int16_t>(width), static_cast<std::int16_t>(height),
                         cells);
}

// Pictures that show: the smallest, all 256 colours at 30 x 30, values outside 0...255, the
// most the editor holds, a file that ends inside a cell, one saved over a longer file (bytes
// past the end, the old padding), one stored wider than the grid.
inline std::vector<ReaderCase> shownCases() {
    std::vector<ReaderCase> cases;
    cases.push_back({"black 1 x 1", pictureBytes(1, 1, [](int, int) { return 0; }), 1, 1});
    cases.push_back({"30 x 30",
                     pictureBytes(30, 30, [](int x, int y) { return (x * 37 + y * 11) % 256; }), 30,
                     30});
    cases.push_back(
        {"out of range", pictureBytes(3, 2, [](int x, int y) { return (x - 1) * 300 + y; }), 3, 2});
    cases.push_back({"31 x 31", pictureBytes(31, 31, [](int x, int y) { return x ^ y; }), 31, 31});
    std::vector<std::uint8_t> shortFile = pictureBytes(4, 4, [](int, int) { return 0x1234; });
    shortFile.resize(128 * 7 + 1); // ends inside cell (0, 1): its low byte only
    cases.push_back({"short file", shortFile, 4, 4});
    std::vector<std::uint8_t> over = pictureBytes(2, 1, [](int x, int) { return x + 9; });
    over.resize(over.size() + 1000, 0x55);
    over[5] = 0x77; // padding of the height record
    cases.push_back({"saved over a longer file", over, 2, 1, false});
    cases.push_back(
        {"stored 40 wide", pictureBytes(2, 3, [](int, int) { return 7; }), 31, 3, false});
    cases.back().bytes[128] = 40;
    return cases;
}

// Files that give no picture: Load makes them empty or the editor ends.
inline std::vector<ReaderCase> refusedCases() {
    std::vector<std::uint8_t> negative = pictureBytes(1, 1, [](int, int) { return 1; });
    negative[128] = 0xFD; // a width of -3
    negative[129] = 0xFF;
    return {
        {"empty file", {}},
        {"height 0", pictureBytes(5, 0, [](int, int) { return 1; })},
        {"negative width", negative},
        {"size records only", std::vector<std::uint8_t>(130, 0)},
        {"text", {'h', 'e', 'l', 'l', 'o', '\n'}},
    };
}

// What the plain PNG export shows of the file, as RGBA.
inline std::vector<std::uint8_t> exportedRgba(const std::vector<std::uint8_t>& bytes) {
    const DecodedPicture picture = decodePicture(bytes);
    return pic::decodePng(pic::exportPicture(picture, {}, pic::ImageFormat::Png), 31).rgba;
}

} // namespace quildot::testing
