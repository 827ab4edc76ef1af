#pragma once

#include "platform/FileServices.h"
#include "runtime/CallSite.h"
#include "runtime/FileName.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quildot {

// One open file of fixed-length records, numbered from 1. Record n starts at byte
// (n - 1) * recordLength; the file has no header and no filler: only the bytes a put hands over
// are ever written.
struct RecordFile {
    std::uint8_t number = 0;          // the caller's file number, 1...255
    FileServices::Handle handle = -1; // the platform's handle
    std::uint16_t recordLength = 0;   // bytes per record, 1...32767
    std::int32_t nextRecord = 0;      // the record after the one last read or written
    bool atEnd = false;               // the last read got fewer bytes than it asked for
    bool isDevice = false;            // a character device or pipe rather than a disk file
    std::string path;                 // the canonical name it was opened under
};

// The open-file table: at most one RecordFile for each file number 1...255. Every failure raises
// a RuntimeError naming `where`, the caller's call site.
class RecordFileTable {
public:
    static constexpr int defaultRecordLength = 128; // what a record length of -1 asks for

    explicit RecordFileTable(FileServices& services) : services_(services) {}
    RecordFileTable(const RecordFileTable&) = delete;
    RecordFileTable& operator=(const RecordFileTable&) = delete;
    ~RecordFileTable() { closeAll(); }

    // Opens the named file for random access as file `number`, creating it empty when it does
    // not exist; an existing file keeps its length and contents. The access is the strongest
    // the file allows: a read-only file opens, and its first put fails. Raises what the name
    // raises (64, 68, 54), then 52 for a number outside 1...255, 55 for a number already open,
    // 5 for a record length of 0 or below (other than -1) or above 32767, and then what the
    // file system answers.
    void open(std::string_view name, int number, int recordLength,
              CallSite where = CallSite::current());
    // The same for a name already made canonical, or a file the program itself names by its
    // platform path: everything after the name's own checks.
    void open(const FileName& name, int number, int recordLength,
              CallSite where = CallSite::current());

    // Writes the value's bytes at the start of record `record` of file `number` with one write,
    // at once; the rest of the record is not touched, and the file grows as needed. Raises 63
    // for a record below 1 or one whose offset does not fit 32 bits, 52 for a number not open,
    // 5 for a value longer than the record. When the file stores fewer bytes than given it is
    // closed and dropped, and 61 "Disk full" is raised; any other failure leaves it open.
    void put(int number, std::int32_t record, std::span<const std::uint8_t> value,
             CallSite where = CallSite::current());

    // Reads the value's bytes from the start of record `record` with one read. Bytes past the
    // end of the file read as 0 and set atEnd; that is no error. Raises as put does.
    void get(int number, std::int32_t record, std::span<std::uint8_t> value,
             CallSite where = CallSite::current());

    // A 16-bit value, low byte first.
    void putInt16(int number, std::int32_t record, std::int16_t value,
                  CallSite where = CallSite::current());
    std::int16_t getInt16(int number, std::int32_t record, CallSite where = CallSite::current());

    // Closes file `number` and drops it; a number that is not open is ignored. The file is
    // dropped even when the close raises.
    void close(int number, CallSite where = CallSite::current());

    // Closes every open file, ignoring what the file system answers. Used when the program ends.
    void closeAll() noexcept;

    // The open file of that number, or nullptr.
    [[nodiscard]] const RecordFile* find(int number) const;

private:
    RecordFile& openFile(int number, std::int32_t record, std::size_t length,
                         const CallSite& where);
    static std::uint32_t recordOffset(const RecordFile& file, std::int32_t record,
                                      const CallSite& where);
    FileServices::OpenResult openStrongest(const std::string& path, const CallSite& where);

    FileServices& services_;
    std::array<std::optional<RecordFile>, 256> files_{}; // indexed by file number; 0 unused
};

} // namespace quildot
