/*
 * Moves a picture's size and cells between memory and the numbered records of a RecordFileTable.
 * Every call uses the same file number, so open comes first and close last, and readCell needs the
 * stored width that readSize returns.
 */
#include "picture/PictureFile.h"

namespace quildot::picturefile {

void open(RecordFileTable& files, std::string_view name) {
    files.open(name, fileNumber, defaultRecordLength);
}

void open(RecordFileTable& files, const FileName& name) {
    files.open(name, fileNumber, defaultRecordLength);
}

void write(RecordFileTable& files, std::int16_t width, std::int16_t height, const CellGrid& cells) {
    files.putInt16(fileNumber, 1, height);
    files.putInt16(fileNumber, 2, width);
    // A width or height below 1 leaves only the two size records written.
    for (std::int16_t y = 0; y < height; ++y) {
        for (std::int16_t x = 0; x < width; ++x) {
            // At width 3, cell (1, 2) goes to record 3 * 2 + 1 + 3 = 10.
            files.putInt16(fileNumber, cellRecord(width, x, y),
                           cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
        }
    }
}

Size readSize(RecordFileTable& files) {
    const std::int16_t height = files.getInt16(fileNumber, 1);
    const std::int16_t width = files.getInt16(fileNumber, 2);
    return {width, height};
}

std::int16_t readCell(RecordFileTable& files, std::int16_t width, std::int16_t x, std::int16_t y) {
    return files.getInt16(fileNumber, cellRecord(width, x, y));
}

void close(RecordFileTable& files) {
    files.close(fileNumber);
}

} // namespace quildot::picturefile
