/*
 * Writes a cell grid as a picture file and reads one back, noting whatever is odd about it. The
 * file is a run of 128-byte records, each with a 16-bit value in its first two bytes: record 1
 * holds the height, record 2 the width, and the rest the cells. Decoding does not throw on a
 * damaged file; it mimics what the editor's Load would do and collects findings, which
 * describeFinding and findingName then turn into text. Both directions share recordOffset and
 * picturefile::cellRecord, so the layout has to change for both at once.
 */
#include "picture/PictureCodec.h"

#include "picture/PictureFile.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quildot {

namespace {

constexpr std::int64_t recordBytes = 128;

// Records count from 1: record 1 starts at byte 0, record 2 at 128. Widening before the
// subtraction keeps it from overflowing, but a record below 1 still gives a negative offset.
std::int64_t recordOffset(std::int32_t record) {
    return (static_cast<std::int64_t>(record) - 1) * recordBytes;
}

// Low byte first, so -1 is stored as FF FF. Growing the vector fills the gap since the previous
// value with zeros, and the file ends right after its last value, not at a full record.
void putValue(std::vector<std::uint8_t>& bytes, std::int32_t record, std::int16_t value) {
    const auto at = static_cast<std::size_t>(recordOffset(record));
    if (bytes.size() < at + 2) bytes.resize(at + 2);
    const auto bits = static_cast<std::uint16_t>(value);
    bytes[at] = static_cast<std::uint8_t>(bits & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(bits >> 8);
}

// The value at the start of a record as the record file reads it: bytes past the end read as 0.
struct Read {
    std::int16_t value;
    int bytesPresent; // 0, 1 or 2
};

// The record must be at least 1, since a negative offset would pass the end test and index outside
// the span. A lone low byte reads as 0 to 255, never negative, which decodePicture relies on for
// its -1 marker.
Read getValue(std::span<const std::uint8_t> bytes, std::int32_t record) {
    const std::int64_t at = recordOffset(record);
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (at >= size) return {0, 0};
    const std::uint8_t low = bytes[static_cast<std::size_t>(at)];
    if (at + 1 >= size) return {low, 1};
    const std::uint8_t high = bytes[static_cast<std::size_t>(at + 1)];
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))), 2};
}

std::string number(std::int64_t value) {
    return std::to_string(value);
}

std::string cellText(const PictureFinding& f) {
    return "(" + number(f.x) + ", " + number(f.y) + ")";
}

// In a finding, width is a flag telling which of the two sizes is meant, not a size itself.
std::string sizeName(const PictureFinding& f) {
    return f.width ? "width" : "height";
}

} // namespace

// Throws for a size above 31, which the grid could not supply. A size of zero or less is accepted
// and gives just the two size records, 130 bytes.
std::vector<std::uint8_t> encodePicture(std::int16_t width, std::int16_t height,
                                        const CellGrid& cells) {
    if (width > cellGridSize || height > cellGridSize) {
        throw std::invalid_argument("a picture larger than the cell grid");
    }
    std::vector<std::uint8_t> bytes;
    // A negative product would become a huge size_t in reserve. For 2 x 2 the reservation is (4 +
    // 1) * 128 + 2 = 642 bytes.
    if (width > 0 && height > 0) {
        bytes.reserve(static_cast<std::size_t>((width * height + 1) * recordBytes + 2));
    }
    putValue(bytes, 1, height);
    putValue(bytes, 2, width);
    for (std::int16_t y = 0; y < height; ++y) {
        for (std::int16_t x = 0; x < width; ++x) {
            putValue(bytes, picturefile::cellRecord(width, x, y),
                     cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        }
    }
    return bytes;
}

DecodedPicture decodePicture(std::span<const std::uint8_t> bytes) {
    return decodePicture(bytes, static_cast<std::int64_t>(bytes.size()));
}

// fileSize may exceed the bytes handed over, when the caller read just the start of a file.
// Trailing bytes are judged by fileSize, but missing values by the span, so the span must reach
// the last cell to avoid a false ShortFile.
DecodedPicture decodePicture(std::span<const std::uint8_t> bytes, std::int64_t fileSize) {
    if (static_cast<std::int64_t>(bytes.size()) > fileSize)
        bytes = bytes.first(static_cast<std::size_t>(fileSize));
    DecodedPicture picture;
    picture.fileSize = fileSize;
    std::vector<PictureFinding>& findings = picture.findings;
    bool endsEditor = false;
    std::int64_t lastReadEnd = 0; // one past the last byte of any value Load reads
    bool badRecord = false;

    const Read height = getValue(bytes, 1);
    const Read width = getValue(bytes, 2);
    // Both sizes count as read even when the file stops before them, so the end starts at 128 + 2
    // = 130.
    lastReadEnd = recordOffset(2) + 2;
    picture.storedHeight = height.value;
    picture.storedWidth = width.value;
    if (height.bytesPresent < 2) {
        findings.push_back(
            {.kind = FindingKind::MissingSize, .value = height.value, .offset = recordOffset(1)});
    }
    if (width.bytesPresent < 2) {
        findings.push_back({.kind = FindingKind::MissingSize,
                            .value = width.value,
                            .offset = recordOffset(2),
                            .width = true});
    }
    // A missing size reads as 0 and is reported again here as empty: a file of no bytes yields two
    // MissingSize and two EmptySize findings.
    for (const bool isWidth : {true, false}) {
        const std::int16_t size = isWidth ? width.value : height.value;
        const std::int64_t at = recordOffset(isWidth ? 2 : 1);
        const PictureFinding about{
            .kind = FindingKind::EmptySize, .value = size, .offset = at, .width = isWidth};
        if (size < 1) {
            findings.push_back(about);
            endsEditor = true;
        } else if (size == cellGridSize) {
            findings.push_back(about);
            findings.back().kind = FindingKind::SizeAbove30;
        } else if (size > cellGridSize) {
            findings.push_back(about);
            findings.back().kind = FindingKind::SizeAboveGrid;
        }
    }

    // Clamped at the top only, to fit the grid. A size below 1 passes through, but endsEditor is
    // already set then and the cell loop does not run.
    picture.width = std::min<std::int16_t>(width.value, cellGridSize);
    picture.height = std::min<std::int16_t>(height.value, cellGridSize);

    // The cells in the order Load reads them, with the stored width in the record numbers.
    bool shortFound = false;
    PictureFinding shortFinding{FindingKind::ShortFile};
    std::vector<PictureFinding> outOfRange;
    // The endsEditor test does two jobs: it skips the cells of an empty picture, and it ends the
    // outer loop after the break below, which leaves just the inner one.
    for (std::int16_t y = 0; y < picture.height && !endsEditor; ++y) {
        for (std::int16_t x = 0; x < picture.width; ++x) {
            const std::int32_t record = picturefile::cellRecord(width.value, x, y);
            // Must come before getValue, which cannot take a record below 1. Cells already read
            // stay in the grid.
            if (record < 1) {
                findings.push_back({.kind = FindingKind::BadRecordNumber,
                                    .x = x,
                                    .y = y,
                                    .value = record,
                                    .offset = recordOffset(record)});
                endsEditor = true;
                badRecord = true;
                break;
            }
            const Read cell = getValue(bytes, record);
            picture.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = cell.value;
            lastReadEnd = std::max(lastReadEnd, recordOffset(record) + 2);
            if (cell.bytesPresent < 2) {
                if (!shortFound) {
                    shortFound = true;
                    // The first short cell supplies the position, and count holds those after it.
                    // The value is -1 when neither byte is there, which a lone byte of 0 to 255
                    // cannot be mistaken for.
                    shortFinding = {.kind = FindingKind::ShortFile,
                                    .x = x,
                                    .y = y,
                                    .value = cell.bytesPresent == 1 ? cell.value : -1,
                                    .offset = recordOffset(record)};
                } else {
                    ++shortFinding.count;
                }
            }
            // A cell cut short reads as 0 to 255, so it is not reported here as well.
            if (cell.value < 0 || cell.value > 255) {
                outOfRange.push_back({.kind = FindingKind::ValueOutOfRange,
                                      .x = x,
                                      .y = y,
                                      .value = cell.value,
                                      .offset = recordOffset(record)});
            }
        }
    }
    // Held back until now so that size and record-number findings come first, then cell values,
    // then the short file.
    findings.insert(findings.end(), outOfRange.begin(), outOfRange.end());
    if (shortFound) findings.push_back(shortFinding);
    // With 700 bytes and a last read ending at 642, this reports 58 bytes from offset 642. After a
    // bad record the reading stopped midway, so lastReadEnd would not mark the picture's end.
    if (picture.fileSize > lastReadEnd && !badRecord) {
        findings.push_back({.kind = FindingKind::BytesPastEnd,
                            .value = picture.fileSize - lastReadEnd,
                            .offset = lastReadEnd});
    }
    // Ending the editor outranks the other findings; with none at all, outcome keeps its initial
    // value.
    if (endsEditor) {
        picture.outcome = LoadOutcome::EndsEditor;
    } else if (!findings.empty()) {
        picture.outcome = LoadOutcome::WithFindings;
    }
    return picture;
}

std::string describeFinding(const PictureFinding& f) {
    switch (f.kind) {
    case FindingKind::MissingSize:
        return "the file ends before its " + sizeName(f) + " (byte " + number(f.offset) +
               "), which reads as " + number(f.value);
    case FindingKind::EmptySize:
        return "a stored " + sizeName(f) + " of " + number(f.value) +
               ", so Load gives an empty picture and the next cursor move ends the editor with "
               "\"Illegal function call\"";
    case FindingKind::SizeAbove30:
        return "a stored " + sizeName(f) +
               " of 31, above 30: the editor shows all 31 (its grid holds one more than the size "
               "question allows) and a Save writes 31 back";
    case FindingKind::SizeAboveGrid:
        return "a stored " + sizeName(f) + " of " + number(f.value) +
               ", above 30: the editor shows the first 31 " + (f.width ? "columns" : "rows") +
               " only, and a Save writes a picture 31 " + (f.width ? "wide" : "high");
    // The colour shown is the low byte of the value: 300 becomes 44, and -1 becomes 255.
    case FindingKind::ValueOutOfRange:
        return "a value outside 0...255 at " + cellText(f) + ": " + number(f.value) +
               ", shown as colour " + number(static_cast<std::uint8_t>(f.value & 0xFF)) +
               (f.value == -1 ? " (the enlarged cell white)" : "") + " and kept by Save";
    case FindingKind::ShortFile:
        // Zero or more means one byte of the cell was present; -1 from decodePicture means none
        // was.
        if (f.value >= 0) {
            return "the file is shorter than its size says: it ends inside the value of cell " +
                   cellText(f) + ", which reads as its first byte, " + number(f.value) +
                   (f.count > 0
                        ? ", and the " + number(f.count) + " cells after it read as colour 0"
                        : "");
        }
        // The first short cell is not in count, hence the + 1: a count of 3 reads as "the 4
        // cells".
        return "the file is shorter than its size says: the " + number(f.count + 1) +
               (f.count == 0 ? " cell" : " cells") + " from " + cellText(f) +
               " on read as colour 0";
    case FindingKind::BytesPastEnd:
        return number(f.value) + (f.value == 1 ? " byte" : " bytes") +
               " past the last value Load reads (from byte " + number(f.offset) +
               "), which a Save over this file keeps";
    case FindingKind::BadRecordNumber:
        return "the record number of cell " + cellText(f) + " leaves 16 bits (" + number(f.value) +
               "), so Load ends the editor with \"Bad record number\"";
    }
    return "";
}

// Returns string literals, so the caller has nothing to free and the pointer stays valid.
const char* findingName(FindingKind kind) {
    switch (kind) {
    case FindingKind::MissingSize: return "missing-size";
    case FindingKind::EmptySize: return "empty-size";
    case FindingKind::SizeAbove30: return "size-31";
    case FindingKind::SizeAboveGrid: return "size-above-31";
    case FindingKind::ValueOutOfRange: return "value-out-of-range";
    case FindingKind::ShortFile: return "short-file";
    case FindingKind::BytesPastEnd: return "bytes-past-end";
    case FindingKind::BadRecordNumber: return "bad-record-number";
    }
    return "unknown";
}

} // namespace quildot
