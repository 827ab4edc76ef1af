#pragma once

#include "picture/CellGrid.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot {

// The picture file as bytes, in one place and without any file access: what Load makes of a
// file, and what Save writes. The editor itself goes through the record file, record by record;
// these functions follow the same rules, and the tests hold the two together.

// The exact bytes that a Save of a width x height picture writes to a new (empty) file: the
// height in record 1, the width in record 2, and then every cell, the 126 bytes after each value
// but the last being zeros. A size below 1 in either direction writes the two size records only.
// Width and height must not exceed the CellGrid (31); a larger one throws std::invalid_argument.
std::vector<std::uint8_t> encodePicture(std::int16_t width, std::int16_t height,
                                        const CellGrid& cells);

// Something about a file that makes its Load differ from the plain picture a Save writes.
enum class FindingKind : std::uint8_t {
    MissingSize,     // the file ends before a size record; that size reads as 0
    EmptySize,       // a size below 1: an empty picture, and the next cursor move ends the editor
    SizeAbove30,     // a size of 31: the editor shows and saves it as it is
    SizeAboveGrid,   // a size above 31: the editor shows the first 31 columns or rows only
    ValueOutOfRange, // a colour outside 0...255: shown by its low 8 bits, kept by Save
    ShortFile,       // the file ends before the last cell; the cells from (x, y) on read as 0
    BytesPastEnd,    // bytes after the last value Load reads; a Save over the file keeps them
    BadRecordNumber, // a cell's record number leaves 16 bits: Load ends the editor with error 63
};

struct PictureFinding {
    FindingKind kind;
    std::int16_t x = 0; // the cell concerned (ValueOutOfRange, ShortFile, BadRecordNumber)
    std::int16_t y = 0;
    // The stored value or size; the record number for BadRecordNumber; the number of bytes for
    // BytesPastEnd; for ShortFile the first byte of the value the file ends inside, or -1.
    std::int64_t value = 0;
    std::int32_t count = 0;  // ShortFile: the cells after (x, y) that lie past the end too
    std::int64_t offset = 0; // where in the file it lies
    bool width = false;      // the size findings: the width rather than the height
};

// How the editor comes out of a Load of the file.
enum class LoadOutcome : std::uint8_t {
    Normal = 0,       // the picture a Save writes, nothing more
    WithFindings = 1, // loads, but differs from a plain picture as the findings say
    EndsEditor = 2,   // Load or the next cursor move ends the editor with a fatal error
};

struct DecodedPicture {
    std::int16_t storedWidth = 0; // records 2 and 1 as stored
    std::int16_t storedHeight = 0;
    std::int16_t width = 0; // the size the editor holds after Load (the stored one, at most 31)
    std::int16_t height = 0;
    // Every cell (x, y) with x < width and y < height as Load reads it; all others 0. When Load
    // ends the editor at a cell, that cell and those after it are 0, as New left them.
    CellGrid cells{};
    std::vector<PictureFinding> findings;
    LoadOutcome outcome = LoadOutcome::Normal;
    std::int64_t fileSize = 0;

    // A picture to show or convert: at least one cell and Load completes.
    [[nodiscard]] bool showable() const {
        return outcome != LoadOutcome::EndsEditor && width > 0 && height > 0;
    }
    // The colour the actual-size preview shows for cell (x, y): the low 8 bits of its value.
    [[nodiscard]] std::uint8_t shownColour(int x, int y) const {
        return static_cast<std::uint8_t>(
            cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] & 0xFF);
    }
};

// What Load makes of a file of these bytes, and every finding, in file order.
DecodedPicture decodePicture(std::span<const std::uint8_t> bytes);

// The furthest any value Load reads can lie in a file: the end of record 32767, the highest
// record number 16 bits give. Bytes after it matter only by their number.
inline constexpr std::size_t pictureReachBytes = std::size_t{32767} * 128;

// The same for a file of `fileSize` bytes of which `bytes` holds the first ones: all of them, or
// at least pictureReachBytes.
DecodedPicture decodePicture(std::span<const std::uint8_t> bytes, std::int64_t fileSize);

// A finding in plain words, one sentence without a final full stop.
std::string describeFinding(const PictureFinding& finding);

// A short stable name of the kind, for machine-readable output ("short-file").
const char* findingName(FindingKind kind);

} // namespace quildot
