/*
 * Checks how a RecordFileTable places values in a file, which ErrorCode a failure raises and
 * whether the file stays open after it. A file is opened under a number, read and written by
 * record, and its bytes are then compared with what is expected on disk. Ordinary cases run on the
 * real file services in a scratch directory, rare failures come from a fake that answers chosen
 * calls with an errno, and faults that need a special mount or user are made in a child process
 * that reports through a pipe.
 */
#include "runtime/RecordFile.h"

#include "platform/posix/PosixFileServices.h"
#include "runtime/RuntimeError.h"
#include "support/FakeFileServices.h"
#include "support/ScratchDirectory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quildot {
namespace {

namespace fs = std::filesystem;
using enum ErrorCode;

// Gives nullopt when the operation raises nothing. Exceptions of other types pass through and fail
// the test.
template <typename Operation> std::optional<ErrorCode> raised(Operation operation) {
    try {
        operation();
    } catch (const RuntimeError& error) {
        return error.code();
    }
    return std::nullopt;
}

// The bytes run 1, 8, 15 and so on, modulo 256. Bytes 128 apart differ by 128, so a value taken
// from a neighbouring record does not pass for the right one.
std::vector<std::uint8_t> pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

class RecordFiles : public testing::Test {
protected:
    // Members are destroyed from the bottom up: the table closes its files first, while the
    // services and the directory still exist.
    ScratchDirectory scratch_;
    posix::PosixFileServices services_;
    RecordFileTable files_{services_};
};

TEST_F(RecordFiles, NewFileIsCreatedEmptyAndReadsAsZero) {
    files_.open("pic", 1, -1);
    // The name is given in small letters and the file on disk has capitals, so opening "PIC" later
    // finds the same file.
    ASSERT_TRUE(fs::exists("PIC"));
    EXPECT_EQ(fs::file_size("PIC"), 0U);
    // A length of -1 at the open stands for the default of 128 bytes.
    EXPECT_EQ(files_.find(1)->recordLength, 128);
    // Bytes past the end read as zero and set `atEnd`; this is not an error, however far behind
    // the end the record lies.
    EXPECT_EQ(files_.getInt16(1, 1), 0);
    EXPECT_TRUE(files_.find(1)->atEnd);
    EXPECT_EQ(files_.getInt16(1, 900), 0);
    files_.close(1);
    EXPECT_EQ(fs::file_size("PIC"), 0U) << "a get must not write";
    EXPECT_EQ(files_.find(1), nullptr);
}

TEST_F(RecordFiles, PutIntoRecord3OfEmptyFileWritesOnlyTheValue) {
    files_.open("pic", 1, -1);
    // Record 3 starts at (3 - 1) * 128 = 256, and the two bytes of the value end the file at 258.
    // The record is not filled up to its 128 bytes.
    files_.putInt16(1, 3, -2);
    files_.close(1);
    const auto bytes = readBytes("PIC");
    ASSERT_EQ(bytes.size(), 258U);
    EXPECT_EQ(bytes[256], 0xFE); // low byte first
    EXPECT_EQ(bytes[257], 0xFF);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 256, 0), 256) << "skipped bytes";
}

TEST_F(RecordFiles, PutIntoLongerFileChangesTheValueBytesOnly) {
    auto expected = pattern(80130);
    writeBytes("PIC", expected);
    files_.open("pic", 1, -1);
    files_.putInt16(1, 1, 0x0102);
    // Record 5 starts at byte 512. The low byte 0x80 goes there and 0x7F behind it.
    files_.putInt16(1, 5, 0x7F80);
    files_.close(1);
    expected[0] = 0x02;
    expected[1] = 0x01;
    expected[512] = 0x80;
    expected[513] = 0x7F;
    EXPECT_EQ(readBytes("PIC"), expected); // never shortened, nothing else written
}

// A file size, the record to get from it, the value expected and whether the get ran past the end.
struct EndCase {
    std::size_t fileSize;
    std::int32_t record;
    std::uint16_t value;
    bool atEnd;
};

// Lets the test framework name the failing case by record and size.
std::ostream& operator<<(std::ostream& out, const EndCase& c) {
    return out << "record " << c.record << " of " << c.fileSize << " bytes";
}

// A 16-bit get of a file of `fileSize` bytes 1, 2, 3...
class GetNearTheEnd : public RecordFiles, public testing::WithParamInterface<EndCase> {};

TEST_P(GetNearTheEnd, ReadsWhatExistsAndZeroForTheRest) {
    const EndCase c = GetParam();
    std::vector<std::uint8_t> bytes(c.fileSize);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i + 1);
    writeBytes("PIC", bytes);
    files_.open("pic", 1, -1);
    EXPECT_EQ(static_cast<std::uint16_t>(files_.getInt16(1, c.record)), c.value);
    EXPECT_EQ(files_.find(1)->atEnd, c.atEnd);
    // The next record moves on even when the get found nothing to read.
    EXPECT_EQ(files_.find(1)->nextRecord, c.record + 1);
    EXPECT_EQ(fs::file_size("PIC"), c.fileSize);
}

// `atEnd` means that bytes were missing: a value that ends exactly at the end of the file leaves
// it false. With 257 bytes record 3 has its low byte only, and the high byte counts as zero.
INSTANTIATE_TEST_SUITE_P(RecordFile, GetNearTheEnd,
                         testing::Values(EndCase{258, 3, 0x0201, false}, // bytes 257, 258
                                         EndCase{256, 3, 0, true},       // starts at the end
                                         EndCase{257, 3, 0x0001, true},  // the last byte only
                                         EndCase{257, 4, 0, true},       // wholly past the end
                                         EndCase{130, 2, 0x8281, false}));

TEST_F(RecordFiles, FullReadClearsAtEnd) {
    writeBytes("PIC", pattern(130));
    files_.open("pic", 1, -1);
    files_.getInt16(1, 3);
    EXPECT_TRUE(files_.find(1)->atEnd);
    files_.getInt16(1, 1);
    EXPECT_FALSE(files_.find(1)->atEnd);
    // Sets `atEnd` again, so that the next check shows the effect of the put and not that of the
    // full read before.
    files_.getInt16(1, 3);
    files_.putInt16(1, 7, 1);
    EXPECT_FALSE(files_.find(1)->atEnd) << "a write clears it too";
}

// Save and Load of a 30 x 30 picture at the record layer: 902 records, height first.
TEST_F(RecordFiles, PictureOf30By30RoundTripsAt115330Bytes) {
    files_.open("pic", 1, -1);
    for (std::int32_t record = 1; record <= 902; ++record) {
        // Runs from -19963 to 13374: both signs occur, no two records hold the same value, and
        // nothing leaves 16 bits.
        files_.putInt16(1, record, static_cast<std::int16_t>(record * 37 - 20000));
    }
    files_.close(1);
    // The last record starts at 901 * 128 = 115328, and its value adds two bytes.
    EXPECT_EQ(fs::file_size("PIC"), 115330U);
    files_.open("PIC", 1, -1);
    for (std::int32_t record = 1; record <= 902; ++record) {
        ASSERT_EQ(files_.getInt16(1, record), static_cast<std::int16_t>(record * 37 - 20000));
    }
}

TEST_F(RecordFiles, RecordLengthSetsTheOffsets) {
    // With records of 3 bytes, record 2 starts at byte 3. The value fills its record, and the
    // skipped first record reads as zeros.
    files_.open("pic", 9, 3);
    const std::array<std::uint8_t, 3> value{7, 8, 9};
    files_.put(9, 2, value);
    std::array<std::uint8_t, 3> back{};
    files_.get(9, 2, back);
    EXPECT_EQ(back, value);
    EXPECT_EQ(readBytes("PIC"), (std::vector<std::uint8_t>{0, 0, 0, 7, 8, 9}));
    EXPECT_EQ(files_.find(9)->nextRecord, 3);
}

TEST_F(RecordFiles, ArgumentsOutsideTheirRangesRaise) {
    // File numbers run from 1 to 255, and record lengths from 1 to 32767 besides the -1 for the
    // default.
    EXPECT_EQ(raised([&] { files_.open("pic", 0, -1); }), BadFileNameOrNumber);
    EXPECT_EQ(raised([&] { files_.open("pic", 256, -1); }), BadFileNameOrNumber);
    EXPECT_EQ(raised([&] { files_.open("pic", 1, 0); }), IllegalFunctionCall);
    EXPECT_EQ(raised([&] { files_.open("pic", 1, -2); }), IllegalFunctionCall);
    EXPECT_EQ(raised([&] { files_.open("pic", 1, 32768); }), IllegalFunctionCall);
    EXPECT_FALSE(fs::exists("PIC")) << "checked before any file call";
    // The name is checked first.
    EXPECT_EQ(raised([&] { files_.open("a+b", 0, 0); }), BadFileName);

    // The highest number and the longest record are both accepted. The file stays open for the
    // checks that follow.
    files_.open("pic", 255, 32767);
    EXPECT_EQ(raised([&] { files_.open("other", 255, -1); }), FileAlreadyOpen);
    // The table keeps a path with backslashes and capitals. The last four characters are compared,
    // since the front depends on the scratch directory.
    EXPECT_EQ(files_.find(255)->path.substr(files_.find(255)->path.size() - 4), "\\PIC");
    EXPECT_EQ(raised([&] { files_.putInt16(255, 0, 1); }), BadRecordNumber);
    EXPECT_EQ(raised([&] { files_.getInt16(255, -5); }), BadRecordNumber);
    EXPECT_EQ(raised([&] { files_.putInt16(2, 1, 1); }), BadFileNameOrNumber);
    EXPECT_EQ(raised([&] { files_.getInt16(0, 1); }), BadFileNameOrNumber);
    // (record - 1) * 32767 must fit 32 bits: 131077 is the last record that does.
    EXPECT_EQ(raised([&] { files_.putInt16(255, 131078, 1); }), BadRecordNumber);
    EXPECT_EQ(raised([&] { files_.getInt16(255, 0x7FFFFFFF); }), BadRecordNumber);
    // The refused puts must not have reached the file.
    EXPECT_EQ(fs::file_size("PIC"), 0U);

    files_.open("one", 3, 2);
    const std::array<std::uint8_t, 3> tooLong{};
    // Three bytes do not fit a record of 2, and the put is refused instead of running into the
    // next record.
    EXPECT_EQ(raised([&] { files_.put(3, 1, tooLong); }), IllegalFunctionCall);
    EXPECT_EQ(files_.getInt16(3, 0x7FFFFFFF), 0) << "offset 2^32 - 4 fits";
    // The record after 0x7FFFFFFF does not fit 32 bits, and the number wraps to the lowest
    // negative one.
    EXPECT_EQ(files_.find(3)->nextRecord, std::numeric_limits<std::int32_t>::min());

    files_.close(7); // not open: ignored
    files_.close(0);
    files_.close(1000);
}

TEST(RecordFileTable, CloseAllClosesEveryFile) {
    ScratchDirectory scratch;
    FakeFileServices services;
    {
        RecordFileTable files(services);
        files.open("a", 1, -1);
        files.open("b", 200, -1);
        files.open("c", 255, -1);
        EXPECT_EQ(services.openHandles(), 3U);
        // The first close is answered with EIO. closeAll raises nothing, goes on with the other
        // files, and leaves no handle open, not even the refused one.
        services.failCall(FakeFileServices::Call::Close, 1, EIO);
        files.closeAll(); // a refused close does not stop it
        EXPECT_EQ(services.openHandles(), 0U);
        EXPECT_EQ(files.find(1), nullptr);
        EXPECT_EQ(files.find(255), nullptr);
        // Leaves one file open for the destructor, which runs at the end of this block, before the
        // handles are counted again.
        files.open("a", 1, -1);
    }
    EXPECT_EQ(services.openHandles(), 0U) << "the table closes what is left when it goes";
}

// Answers no test can get from a healthy disk, made up by the fake and translated as the
// system's own would be.
struct FaultCase {
    const char* what;
    FakeFileServices::Call call;
    int nth; // of its kind, counted from the first put or get of the test (opens from the open)
    // The errno that the fake gives as its answer.
    int answer;
    ErrorCode expected;
    bool fileStaysOpen;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.what;
}

using Call = FakeFileServices::Call;

// The same errno can mean different things by call: ENOSPC is DiskFull at a write but TooManyFiles
// at a create, where the directory has no room for an entry. DiskFull is the one write fault here
// that also closes the file. Its cases fail the third write, so that two records are stored
// before.
const FaultCase faultCases[] = {
    {"read EIO", Call::Read, 1, EIO, DeviceIoError, true},
    {"write EIO", Call::Write, 2, EIO, DeviceIoError, true},
    {"read EAGAIN", Call::Read, 1, EAGAIN, PermissionDenied, true},
    {"write EAGAIN", Call::Write, 1, EAGAIN, PermissionDenied, true},
    {"write ETXTBSY", Call::Write, 1, ETXTBSY, PermissionDenied, true},
    {"write EINVAL", Call::Write, 1, EINVAL, PathFileAccessError, true},
    {"read EISDIR", Call::Read, 1, EISDIR, PathFileAccessError, true},
    {"write ENOSPC", Call::Write, 3, ENOSPC, DiskFull, false},
    {"write EDQUOT", Call::Write, 3, EDQUOT, DiskFull, false},
    {"write EFBIG", Call::Write, 3, EFBIG, DiskFull, false},
    {"open EAGAIN", Call::Open, 1, EAGAIN, PermissionDenied, false},
    {"open ETXTBSY", Call::Open, 1, ETXTBSY, PermissionDenied, false},
    {"open EMFILE", Call::Open, 1, EMFILE, PathFileAccessError, false},
    {"open ELOOP", Call::Open, 1, ELOOP, PathFileAccessError, false},
    {"open ENOTDIR", Call::Open, 1, ENOTDIR, PathNotFound, false},
    {"create ENOSPC", Call::Create, 1, ENOSPC, TooManyFiles, false},
    {"create EDQUOT", Call::Create, 1, EDQUOT, TooManyFiles, false},
    {"create EROFS", Call::Create, 1, EROFS, PermissionDenied, false},
    {"create EACCES", Call::Create, 1, EACCES, PathFileAccessError, false},
};

class InjectedFault : public testing::TestWithParam<FaultCase> {
protected:
    ScratchDirectory scratch_;
    // The calls that are not told to fail work on real files, which is why PIC can be read back
    // from the disk.
    FakeFileServices services_;
    RecordFileTable files_{services_};
};

TEST_P(InjectedFault, RaisesItsCode) {
    const FaultCase& c = GetParam();
    const bool atOpen = c.call == Call::Open || c.call == Call::Create;
    if (atOpen) {
        // Set before the open, since the open itself is to fail. For reads and writes it is set
        // after the open, so that `nth` counts the test's own calls.
        services_.failCall(c.call, c.nth, c.answer);
        EXPECT_EQ(raised([&] { files_.open("pic", 1, -1); }), c.expected);
        EXPECT_EQ(files_.find(1), nullptr);
        EXPECT_EQ(services_.openHandles(), 0U);
        EXPECT_FALSE(c.call == Call::Create && fs::exists("PIC"));
        return;
    }
    files_.open("pic", 1, -1);
    services_.failCall(c.call, c.nth, c.answer);
    const auto code = raised([&] {
        // Four records are more than the highest `nth` in the table, so the fault is reached; the
        // exception then ends the loop.
        for (std::int32_t record = 1; record <= 4; ++record) {
            if (c.call == Call::Write) {
                files_.putInt16(1, record, static_cast<std::int16_t>(record));
            } else {
                files_.getInt16(1, record);
            }
        }
    });
    EXPECT_EQ(code, c.expected);
    // After DiskFull the number is free and the handle released; after the other read and write
    // faults the file can still be used.
    EXPECT_EQ(files_.find(1) != nullptr, c.fileStaysOpen);
    EXPECT_EQ(services_.openHandles(), c.fileStaysOpen ? 1U : 0U);
    if (c.expected == DiskFull) { // the records before the failing one stay
        const auto bytes = readBytes("PIC");
        // Record 2 starts at byte 128 and holds two bytes, so the file ends at 130. The third put
        // left nothing behind.
        ASSERT_EQ(bytes.size(), 130U);
        EXPECT_EQ(bytes[0], 1);
        EXPECT_EQ(bytes[128], 2);
    }
}

INSTANTIATE_TEST_SUITE_P(RecordFile, InjectedFault, testing::ValuesIn(faultCases));

TEST(RecordFileFault, ShortWriteClosesTheFileAndRaisesDiskFull) {
    ScratchDirectory scratch;
    FakeFileServices services;
    RecordFileTable files(services);
    files.open("pic", 1, -1);
    files.putInt16(1, 1, 0x0101);
    files.putInt16(1, 2, 0x0202);
    // The next write stores one of its two bytes and reports no error. A count that is too small
    // has to be taken as a full disk.
    services.shortenWrite(1, 1);
    EXPECT_EQ(raised([&] { files.putInt16(1, 3, 0x0303); }), DiskFull);
    EXPECT_EQ(files.find(1), nullptr);
    EXPECT_EQ(services.openHandles(), 0U);
    EXPECT_EQ(raised([&] { files.putInt16(1, 4, 1); }), BadFileNameOrNumber) << "dropped";
    const auto bytes = readBytes("PIC");
    ASSERT_EQ(bytes.size(), 257U); // the byte that was stored stays too
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[129], 2);
    // Record 3 starts at byte 256; this is the low byte of its value, and the high byte is the one
    // that was lost.
    EXPECT_EQ(bytes[256], 3);
}

TEST(RecordFileFault, AccessRefusedAtEveryLevelIsAnAccessError) {
    ScratchDirectory scratch;
    FakeFileServices services;
    RecordFileTable files(services);
    writeBytes("PIC", {1, 2});
    services.failCall(Call::Open, 1, EACCES);
    services.failCall(Call::Open, 2, EPERM);
    services.failCall(Call::Open, 3, EACCES);
    // The error comes after three opens have been refused. EPERM counts as a refusal like EACCES
    // and does not end the attempts early.
    EXPECT_EQ(raised([&] { files.open("pic", 1, -1); }), PathFileAccessError);
    EXPECT_EQ(services.count(Call::Open), 3);

    // Refused for writing only: the file opens for reading.
    services.failCall(Call::Open, 1, EACCES);
    // The numbers count the opens still to come, not the three made above. With two refused, the
    // third attempt succeeds, and it can only read.
    services.failCall(Call::Open, 2, EACCES);
    files.open("pic", 1, -1);
    EXPECT_EQ(files.getInt16(1, 1), 0x0201);
    // The missing right to write shows at the first put, not at the open, and the file stays open
    // for reading.
    EXPECT_EQ(raised([&] { files.putInt16(1, 1, 0); }), PathFileAccessError);
    EXPECT_NE(files.find(1), nullptr);
}

TEST(RecordFileFault, FileAppearingBeforeTheCreateIsNotEmptied) {
    ScratchDirectory scratch;
    FakeFileServices services;
    RecordFileTable files(services);
    writeBytes("PIC", {1, 2, 3});
    // The open reports that there is no file, so the table goes on to create one although PIC is
    // there by then. The create has to take the existing file as it is, without cutting it to zero
    // length.
    services.failCall(Call::Open, 1, ENOENT); // not there yet when the open looks
    files.open("pic", 1, -1);
    EXPECT_EQ(services.count(Call::Create), 1);
    EXPECT_EQ(files.getInt16(1, 1), 0x0201);
    EXPECT_EQ(readBytes("PIC"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(RecordFileFault, RefusedCloseRaisesButTheFileIsGone) {
    ScratchDirectory scratch;
    FakeFileServices services;
    RecordFileTable files(services);
    files.open("pic", 1, -1);
    services.failCall(Call::Close, 1, EIO);
    // Unlike closeAll, a close of one file reports the refusal. The entry is removed first or all
    // the same, so the number can be used again.
    EXPECT_EQ(raised([&] { files.close(1); }), PathFileAccessError);
    EXPECT_EQ(files.find(1), nullptr);
    EXPECT_EQ(services.openHandles(), 0U);
}

// ---- Real faults, made in a child process: a private mount namespace for a small or read-only
// file system, or a user without privileges, since root ignores file modes.

struct ChildReport {
    // Starts as Broken, so that a child which ends before it has noted a result does not count as
    // a success.
    enum Outcome : int { Done, Skipped, Broken } outcome = Broken;
    int code = 0;            // the ErrorCode raised, 0 for none
    int secondCode = 0;      // a second operation's ErrorCode, where one is reported
    std::int32_t record = 0; // the record whose put failed
    std::int64_t fileSize = -1;
    bool contentsIntact = false;
    // A fixed array and not a std::string: the report crosses the pipe as raw bytes, and a pointer
    // from the child means nothing in the parent.
    char message[200] = {};
};

void note(ChildReport& report, ChildReport::Outcome outcome, const std::string& message) {
    report.outcome = outcome;
    // Copies at most 199 characters, which leaves the zero at the end of the array in place.
    std::strncpy(report.message, message.c_str(), sizeof report.message - 1);
}

// Runs `work` in a child process and returns its report; the child's changes to its namespaces
// and credentials end with it.
ChildReport inChild(const std::function<void(ChildReport&)>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ChildReport report;
        try {
            // The child works on a copy of the test's memory. What it changes in captured
            // variables is lost, and only the report comes back.
            work(report);
        } catch (const std::exception& error) {
            // An exception must not leave this block, or the child would return into the test
            // framework and run on as a second copy of the tests.
            note(report, ChildReport::Broken, std::string("unexpected: ") + error.what());
        }
        // The child then leaves through _exit, which skips the destructors of the objects copied
        // from the parent, among them the scratch directory that the parent still uses.
        [[maybe_unused]] const auto written = ::write(fds[1], &report, sizeof report);
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildReport report;
    note(report, ChildReport::Broken, "the child sent no report");
    ChildReport received;
    // The parent has closed its own writing end, so if the child dies without a report this read
    // ends with 0 bytes instead of waiting, and the message prepared above stands.
    if (::read(fds[0], &received, sizeof received) == static_cast<ssize_t>(sizeof received)) {
        report = received;
    }
    ::close(fds[0]);
    // Waiting for the child removes its process entry. Its status is not looked at, since the
    // report tells the outcome.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return report;
}

// A private mount namespace with a fresh tmpfs on `directory`; false (and a skip noted) where
// the system refuses.
bool mountTmpfs(ChildReport& report, const fs::path& directory, const char* options) {
    if (::unshare(CLONE_NEWNS) != 0) {
        note(report, ChildReport::Skipped,
             std::string("no private mount namespace (needs root): ") + std::strerror(errno));
        return false;
    }
    // Private first, so that nothing mounted here reaches the rest of the system.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("quildot-test", directory.c_str(), "tmpfs", 0, options) != 0) {
        note(report, ChildReport::Skipped, std::string("mount refused: ") + std::strerror(errno));
        return false;
    }
    // The working directory has to be entered anew by its path to be inside the fresh mount. If
    // that fails nothing is noted, so the report stays Broken.
    return ::chdir(directory.c_str()) == 0;
}

TEST(RecordFileOnDisk, FullDiskRaisesDiskFullAndKeepsTheRecordsBefore) {
    ScratchDirectory scratch(false);
    const ChildReport report = inChild([&](ChildReport& out) {
        if (!mountTmpfs(out, scratch.path(), "size=64k")) return;
        posix::PosixFileServices services;
        RecordFileTable files(services);
        files.open("pic", 1, -1);
        // Declared outside the lambda so that the number of the failing record is still known
        // after the exception.
        std::int32_t record = 1;
        const auto code = raised([&] {
            // 10000 records would need over a megabyte, far more than the 64 KB of the mount, so
            // the loop cannot end without a fault.
            for (; record <= 10000; ++record) {
                files.putInt16(1, record, static_cast<std::int16_t>(record));
            }
        });
        out.code = code ? static_cast<int>(*code) : 0;
        out.record = record;
        // Used as a flag here: 0 when the table has dropped the file, 1 when it is still open.
        out.secondCode = files.find(1) == nullptr ? 0 : 1;
        out.fileSize = static_cast<std::int64_t>(fs::file_size("PIC"));
        files.open("pic", 1, -1);
        out.contentsIntact = true;
        for (std::int32_t kept = 1; kept < record; ++kept) {
            // Each record was given its own number as value, so a record that was lost or moved
            // shows up.
            out.contentsIntact = out.contentsIntact && files.getInt16(1, kept) == kept;
        }
        note(out, ChildReport::Done, "");
    });
    // Skipping and checking happen in the parent, because test results recorded in the child would
    // end with it.
    if (report.outcome == ChildReport::Skipped) GTEST_SKIP() << report.message;
    ASSERT_EQ(report.outcome, ChildReport::Done) << report.message;
    EXPECT_EQ(report.code, static_cast<int>(DiskFull));
    EXPECT_GT(report.record, 2);
    EXPECT_EQ(report.secondCode, 0) << "the file must be closed and dropped";
    // The last stored record is the one before the failing one. If record 513 failed, record 512
    // starts at 511 * 128 and the file has 65410 bytes.
    EXPECT_EQ(report.fileSize, (report.record - 2) * 128 + 2);
    EXPECT_TRUE(report.contentsIntact);
}

TEST(RecordFileOnDisk, ReadOnlyMountRaisesPermissionDeniedAtTheFirstPut) {
    ScratchDirectory scratch(false);
    const std::vector<std::uint8_t> contents = pattern(300);
    const ChildReport report = inChild([&](ChildReport& out) {
        if (!mountTmpfs(out, scratch.path(), "size=64k")) return;
        writeBytes("PIC", contents);
        // The file has to be written before this step, since nothing can be written to the mount
        // after it.
        if (::mount("quildot-test", scratch.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY,
                    nullptr) != 0) {
            note(out, ChildReport::Skipped,
                 std::string("remount read-only refused: ") + std::strerror(errno));
            return;
        }
        posix::PosixFileServices services;
        RecordFileTable files(services);
        files.open("pic", 1, -1); // opens, for reading
        // The first two bytes of the pattern are 1 and 8, low byte first.
        out.contentsIntact = files.getInt16(1, 1) == 0x0801;
        const auto code = raised([&] { files.putInt16(1, 1, 0); });
        out.code = code ? static_cast<int>(*code) : 0;
        out.contentsIntact = out.contentsIntact && readBytes("PIC") == contents;
        // A new file cannot be made there either.
        const auto create = raised([&] { files.open("new", 2, -1); });
        out.secondCode = create ? static_cast<int>(*create) : 0;
        note(out, ChildReport::Done, "");
    });
    if (report.outcome == ChildReport::Skipped) GTEST_SKIP() << report.message;
    ASSERT_EQ(report.outcome, ChildReport::Done) << report.message;
    // A read-only file system gives PermissionDenied, while a file whose mode forbids writing
    // gives PathFileAccessError, as a test further down shows.
    EXPECT_EQ(report.code, static_cast<int>(PermissionDenied));
    EXPECT_EQ(report.secondCode, static_cast<int>(PermissionDenied));
    EXPECT_TRUE(report.contentsIntact);
}

TEST(RecordFileOnDisk, DirectoryWithoutFreeEntriesRaisesTooManyFiles) {
    ScratchDirectory scratch(false);
    const ChildReport report = inChild([&](ChildReport& out) {
        // Room for the root directory and one file.
        if (!mountTmpfs(out, scratch.path(), "size=64k,nr_inodes=2")) return;
        posix::PosixFileServices services;
        RecordFileTable files(services);
        // Takes the last free entry. The second create then fails although there is still room for
        // data, and that is reported as TooManyFiles, not DiskFull.
        files.open("first", 1, -1);
        const auto code = raised([&] { files.open("second", 2, -1); });
        out.code = code ? static_cast<int>(*code) : 0;
        note(out, ChildReport::Done, "");
    });
    if (report.outcome == ChildReport::Skipped) GTEST_SKIP() << report.message;
    ASSERT_EQ(report.outcome, ChildReport::Done) << report.message;
    EXPECT_EQ(report.code, static_cast<int>(TooManyFiles));
}

TEST(RecordFileOnDisk, ReadOnlyFileOpensAndRaisesAccessErrorAtTheFirstPut) {
    ScratchDirectory scratch(false);
    // Opens the directory to other users, since the child may give up root and must still be able
    // to enter it.
    fs::permissions(scratch.path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    const fs::path file = scratch.path() / "PIC";
    const std::vector<std::uint8_t> contents = pattern(300);
    writeBytes(file, contents);
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const ChildReport report = inChild([&](ChildReport& out) {
        if (::geteuid() == 0) { // root ignores modes: become nobody
            // The user id goes last: without root the process may no longer change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0) {
                note(out, ChildReport::Skipped,
                     std::string("cannot drop root: ") + std::strerror(errno));
                return;
            }
        }
        if (::chdir(scratch.path().c_str()) != 0 || ::access("PIC", R_OK) != 0) {
            note(out, ChildReport::Skipped,
                 "the scratch directory is out of an ordinary "
                 "user's reach");
            return;
        }
        // Where the mode does not keep this user from writing, the put would succeed and the test
        // would prove nothing.
        if (::access("PIC", W_OK) == 0) {
            note(out, ChildReport::Skipped, "this user may write a read-only file");
            return;
        }
        posix::PosixFileServices services;
        RecordFileTable files(services);
        files.open("pic", 1, -1);
        out.contentsIntact = static_cast<std::uint16_t>(files.getInt16(1, 2)) ==
                             (contents[128] | contents[129] << 8);
        const auto code = raised([&] { files.putInt16(1, 1, 0); });
        out.code = code ? static_cast<int>(*code) : 0;
        // A flag, 1 when the file is still open after the refused put.
        out.secondCode = files.find(1) != nullptr ? 1 : 0;
        note(out, ChildReport::Done, "");
    });
    if (report.outcome == ChildReport::Skipped) GTEST_SKIP() << report.message;
    ASSERT_EQ(report.outcome, ChildReport::Done) << report.message;
    EXPECT_EQ(report.code, static_cast<int>(PathFileAccessError));
    EXPECT_EQ(report.secondCode, 1) << "the file stays open";
    EXPECT_TRUE(report.contentsIntact);
    EXPECT_EQ(readBytes(file), contents);
}

// An open record file holds a lock of its own: a second open of the same file, by another
// table as by another editor, is refused with "Permission denied" before it can write, until the
// first is closed. A lock of either kind held elsewhere refuses it too.
TEST_F(RecordFiles, OpenFileIsLockedAgainstEveryOtherOpen) {
    files_.open("pic", 1, -1);
    files_.putInt16(1, 1, 25);
    posix::PosixFileServices otherServices;
    RecordFileTable other(otherServices);
    // Both tables live in one process, where ordinary POSIX locks do not conflict with each other.
    // The refusal shows that the lock belongs to the open file and not to the process.
    EXPECT_EQ(raised([&] { other.open("pic", 1, -1); }), PermissionDenied);
    EXPECT_EQ(other.find(1), nullptr);
    files_.close(1);
    other.open("pic", 1, -1);
    other.close(1);

    for (const bool withFlock : {false, true}) {
        const int fd = ::open("PIC", O_RDWR | O_CLOEXEC);
        // Takes a shared flock in one round and an exclusive lockf in the other; even the shared
        // one is enough to refuse the open. Closing the descriptor frees the lock before the next
        // round.
        ASSERT_EQ(withFlock ? ::flock(fd, LOCK_SH) : ::lockf(fd, F_LOCK, 0), 0);
        EXPECT_EQ(raised([&] { files_.open("pic", 1, -1); }), PermissionDenied) << withFlock;
        EXPECT_EQ(files_.find(1), nullptr);
        ::close(fd);
    }
    // The value of the first put is unchanged, so none of the refused opens emptied the file.
    EXPECT_EQ(readBytes("PIC"), (std::vector<std::uint8_t>{25, 0}));
}

// Nothing that is not a regular file is read or written: FIFOs, sockets, devices, also behind
// a symbolic link, are refused at the open with "Device unavailable".
TEST_F(RecordFiles, NamesOfDevicesAreRefusedAtTheOpen) {
    // Nobody holds the other end of this FIFO, so an open that waited for a partner would hang the
    // test.
    ASSERT_EQ(::mkfifo("FIFO", 0600), 0);
    fs::create_symlink("FIFO", "LINK");
    // Reading /dev/zero would succeed without end, so the refusal has to come from the type of the
    // file and not from a failed read.
    fs::create_symlink("/dev/zero", "ZERO");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies no ending zero; the one behind the name comes from the zeroed structure. The bind
    // then creates SOCK in the working directory.
    std::string("SOCK").copy(address.sun_path, 4);
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    for (const char* name : {"fifo", "link", "zero", "sock"}) {
        EXPECT_EQ(raised([&] { files_.open(name, 1, -1); }), DeviceUnavailable) << name;
        EXPECT_EQ(files_.find(1), nullptr);
    }
    ::close(socketFd);
}

} // namespace
} // namespace quildot
