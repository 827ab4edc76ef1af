#pragma once

#include "picture/CellGrid.h"
#include "runtime/RecordFile.h"

#include <cstdint>
#include <string_view>

namespace quildot {

// The picture file: 128-byte records with one 16-bit value each, low byte first. Record 1 holds
// the height, record 2 the width, record width * y + x + 3 the colour of cell (x, y).
namespace picturefile {

inline constexpr int fileNumber = 1;
inline constexpr std::int16_t defaultRecordLength = -1; // 128 bytes

// The record of cell (x, y), computed in 16 bits as the format has always done, then widened.
inline std::int32_t cellRecord(std::int16_t width, std::int16_t x, std::int16_t y) {
    return static_cast<std::int16_t>(width * y + x + 3);
}

// Opens (or creates) the named file as file 1.
void open(RecordFileTable& files, std::string_view name);
void open(RecordFileTable& files, const FileName& name);

// Writes the size and every cell of a width x height picture, record by record.
void write(RecordFileTable& files, std::int16_t width, std::int16_t height, const CellGrid& cells);

struct Size {
    std::int16_t width;
    std::int16_t height;
};

// The stored size; records missing from a short file read as 0.
Size readSize(RecordFileTable& files);

// The stored colour of cell (x, y) of a picture stored `width` cells wide.
std::int16_t readCell(RecordFileTable& files, std::int16_t width, std::int16_t x, std::int16_t y);

void close(RecordFileTable& files);

} // namespace picturefile

} // namespace quildot
