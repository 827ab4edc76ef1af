/*
 * Reads and writes fixed-length records in files picked by number, with a table whose slots are
 * either empty or hold one open file. An open fills a slot once the platform has handed over a
 * handle. After that, reads and writes share one path: check the request against the slot, turn
 * the record number into a byte offset, make a single platform call, then note the position
 * reached. The 16-bit calls are thin layers over that path. Closing empties the slot, as does a
 * write that comes up short.
 */
#include "runtime/RecordFile.h"

#include "runtime/FileName.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <limits>
#include <new>

namespace quildot {

namespace {

constexpr int maxRecordLength = 32767;

// Must pass before a number is used as an index: files_ has 256 slots, and a negative number cast
// to std::size_t would land far outside them.
bool isFileNumber(int number) {
    return number >= 1 && number <= 255;
}

} // namespace

void RecordFileTable::open(std::string_view name, int number, int recordLength, CallSite where) {
    open(canonicalFileName(name, services_, where), number, recordLength, where);
}

void RecordFileTable::open(const FileName& fileName, int number, int recordLength, CallSite where) {
    if (!isFileNumber(number)) throw RuntimeError{ErrorCode::BadFileNameOrNumber, where};
    // The slot stays empty until the platform has opened the file, so a failure before that leaves
    // the number free for another open.
    auto& slot = files_[static_cast<std::size_t>(number)];
    if (slot) throw RuntimeError{ErrorCode::FileAlreadyOpen, where};
    // -1 is replaced before the range check, so it passes as 128, while 0 and -2 are refused.
    const int length = recordLength == -1 ? defaultRecordLength : recordLength;
    if (length < 1 || length > maxRecordLength) {
        throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    }
    if (!fileName.driveExists) throw RuntimeError{ErrorCode::PathNotFound, where};

    FileServices::OpenResult opened = openStrongest(fileName.posixPath, where);
    if (opened.answer == FileServices::OpenAnswer::NotFound) {
        // Made empty, closed, and opened like any existing file: a new file starts empty.
        services_.create(fileName.posixPath, where);
        // Tried once more only: if the file is still not found, the test below raises
        // PathFileAccessError.
        opened = openStrongest(fileName.posixPath, where);
    }
    if (opened.answer != FileServices::OpenAnswer::Opened) {
        throw RuntimeError{ErrorCode::PathFileAccessError, where};
    }

    // Copying the path can run out of memory while the handle is already open. The slot is then
    // emptied and the handle closed, so neither the number nor the handle stays taken.
    try {
        RecordFile& file = slot.emplace();
        file.number = static_cast<std::uint8_t>(number);
        file.handle = opened.handle;
        file.recordLength = static_cast<std::uint16_t>(length);
        file.isDevice = opened.isDevice;
        file.path = fileName.canonical;
    } catch (const std::bad_alloc&) {
        slot.reset();
        try {
            services_.close(opened.handle, where);
        } catch (const RuntimeError&) { // the missing memory is the error to report
        }
        throw RuntimeError{ErrorCode::OutOfMemory, where};
    }
}

FileServices::OpenResult RecordFileTable::openStrongest(const std::string& path,
                                                        const CallSite& where) {
    using Access = FileServices::Access;
    FileServices::OpenResult result;
    // Only a refusal leads to the next weaker access; Opened and NotFound end the loop at once. A
    // read-only file is typically refused twice and opened by the third try. If all three are
    // refused, the last refusal is returned.
    for (const Access access : {Access::ReadWrite, Access::WriteOnly, Access::ReadOnly}) {
        result = services_.open(path, access, where);
        if (result.answer != FileServices::OpenAnswer::Refused) break;
    }
    return result;
}

RecordFile& RecordFileTable::openFile(int number, std::int32_t record, std::size_t length,
                                      const CallSite& where) {
    // Tested before the file number, so record 0 of an unopened file raises BadRecordNumber. It
    // also keeps record - 1 from going negative in recordOffset.
    if (record < 1) throw RuntimeError{ErrorCode::BadRecordNumber, where};
    if (!isFileNumber(number) || !files_[static_cast<std::size_t>(number)]) {
        throw RuntimeError{ErrorCode::BadFileNameOrNumber, where};
    }
    RecordFile& file = *files_[static_cast<std::size_t>(number)];
    if (length > file.recordLength) throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    return file;
}

std::uint32_t RecordFileTable::recordOffset(const RecordFile& file, std::int32_t record,
                                            const CallSite& where) {
    // Multiplied in 64 bits so that the product cannot wrap before it is compared. With 128-byte
    // records, record 3 starts at 256; record 33554432 starts at 4294967168 and is accepted, while
    // the next would start at 4294967296 and is refused.
    const std::uint64_t offset =
        static_cast<std::uint64_t>(record - 1) * static_cast<std::uint64_t>(file.recordLength);
    if (offset > std::numeric_limits<std::uint32_t>::max()) {
        throw RuntimeError{ErrorCode::BadRecordNumber, where};
    }
    return static_cast<std::uint32_t>(offset);
}

namespace {

// record + 1, wrapping as 32-bit arithmetic does rather than overflowing.
std::int32_t followingRecord(std::int32_t record) {
    // Record 2147483647 can get here when records are 1 or 2 bytes long; it is followed by
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(record) + 1U);
}

} // namespace

void RecordFileTable::put(int number, std::int32_t record, std::span<const std::uint8_t> value,
                          CallSite where) {
    RecordFile& file = openFile(number, record, value.size(), where);
    const std::uint32_t offset = recordOffset(file, record, where);
    const std::size_t stored = services_.writeAt(file.handle, offset, value, where);
    // Reached only when writeAt returns, so a write that raises leaves nextRecord and atEnd as
    // they were.
    file.nextRecord = followingRecord(record);
    file.atEnd = false;
    if (stored < value.size()) {
        // The records written before this one stay; the file is not used again.
        const FileServices::Handle handle = file.handle;
        // Destroys the object `file` refers to, which is why the handle was copied out first.
        files_[static_cast<std::size_t>(number)].reset();
        try {
            services_.close(handle, where);
        } catch (const RuntimeError&) { // the full disk is the error to report
        }
        throw RuntimeError{ErrorCode::DiskFull, where};
    }
}

void RecordFileTable::get(int number, std::int32_t record, std::span<std::uint8_t> value,
                          CallSite where) {
    RecordFile& file = openFile(number, record, value.size(), where);
    const std::uint32_t offset = recordOffset(file, record, where);
    const std::size_t delivered = services_.readAt(file.handle, offset, value, where);
    file.nextRecord = followingRecord(record);
    file.atEnd = delivered < value.size();
    // If 4 of 10 bytes arrive, bytes 4 to 9 are cleared, so nothing the caller's buffer held
    // before shows through. The std::min keeps the start of the fill inside the span.
    std::fill(value.begin() + static_cast<std::ptrdiff_t>(std::min(delivered, value.size())),
              value.end(), std::uint8_t{0});
}

void RecordFileTable::putInt16(int number, std::int32_t record, std::int16_t value,
                               CallSite where) {
    // Goes through the unsigned type so that the shift works on plain bits: -2 becomes 0xFFFE,
    // stored as 0xFE, 0xFF. A file with 1-byte records refuses the value in openFile.
    const auto bits = static_cast<std::uint16_t>(value);
    const std::array<std::uint8_t, 2> bytes{static_cast<std::uint8_t>(bits & 0xFFU),
                                            static_cast<std::uint8_t>(bits >> 8U)};
    put(number, record, bytes, where);
}

std::int16_t RecordFileTable::getInt16(int number, std::int32_t record, CallSite where) {
    std::array<std::uint8_t, 2> bytes{};
    get(number, record, bytes, where);
    // 0xFE, 0xFF gives 0xFFFE, which converts back to -2. Where only a low byte of 0x34 was in the
    // file, the result is 52.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8U)));
}

void RecordFileTable::close(int number, CallSite where) {
    if (!isFileNumber(number)) return;
    auto& slot = files_[static_cast<std::size_t>(number)];
    if (!slot) return;
    const FileServices::Handle handle = slot->handle;
    // Emptied before the platform call, since an error raised there leaves this method at once.
    slot.reset();
    services_.close(handle, where);
}

void RecordFileTable::closeAll() noexcept {
    for (auto& slot : files_) {
        if (!slot) continue;
        const FileServices::Handle handle = slot->handle;
        slot.reset();
        // Caught for each file separately, so one failing close does not keep the later ones open,
        // and nothing escapes this noexcept method, which the destructor also calls.
        try {
            services_.close(handle, CallSite::current());
        } catch (...) { // the program is ending; there is nobody left to tell
        }
    }
}

const RecordFile* RecordFileTable::find(int number) const {
    if (!isFileNumber(number)) return nullptr;
    const auto& slot = files_[static_cast<std::size_t>(number)];
    // Points into the table itself, so it must not be used once that number is closed or dropped
    // by a short write.
    return slot ? &*slot : nullptr;
}

} // namespace quildot
