/*
 * Checks file services that wrap the disk's own and confine writing to the current folder, in two
 * modes. In memory mode, writes and new files are laid over what the disk holds and the disk stays
 * unchanged; in folder mode, they reach the disk inside the folder, and outside it files can only
 * be read. Both tests follow a file through open, readAt, writeAt and close, then look at the disk
 * directly to see what really happened. A callback collects the outside paths that the services
 * report.
 */
#include "platform/posix/ConfinedFileServices.h"

#include "platform/posix/PosixFileServices.h"
#include "runtime/RuntimeError.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quildot {
namespace {

namespace fs = std::filesystem;
using Confined = posix::ConfinedFileServices;
using Access = FileServices::Access;
using OpenAnswer = FileServices::OpenAnswer;

void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before a test opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readAll(FileServices& services, FileServices::Handle handle) {
    // Reads 64 bytes at most, then shrinks to the count readAt gives back; a longer test file
    // would be cut short without notice.
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(services.readAt(handle, 0, bytes, CallSite::current()));
    return bytes;
}

TEST(ConfinedFileServices, InMemoryReadsTheFolderAndKeepsWritesOverIt) {
    const ScratchDirectory scratch; // the working folder
    fs::create_directory("sub");
    writeFile("sub/pic", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    posix::PosixFileServices disk;
    std::vector<std::string> told;
    // The callback holds a reference to told, so told is declared first and outlives files.
    Confined files(disk, Confined::Writes::InMemory,
                   [&told](const std::string& path) { told.push_back(path); });
    const CallSite here = CallSite::current();
    const std::string pic = (scratch.path() / "sub" / "pic").string();

    auto opened = files.open(pic, Access::ReadWrite, here);
    ASSERT_EQ(opened.answer, OpenAnswer::Opened);
    const std::array<std::uint8_t, 2> two{0xAA, 0xBB};
    // Offsets count from 0: this replaces the bytes 5 and 6.
    EXPECT_EQ(files.writeAt(opened.handle, 4, two, here), 2U);
    // The file has 10 bytes, so offsets 10 to 13 become the gap, read back as zeros, and the
    // length grows to 16.
    EXPECT_EQ(files.writeAt(opened.handle, 14, two, here), 2U); // past the end, leaving a gap
    files.close(opened.handle, here);
    // The disk is as it was; the file, opened again, is the disk's bytes under the written ones.
    EXPECT_EQ(readBytes("sub/pic"), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The handle that wrote is closed by now, so the written bytes must belong to the file and not
    // to the handle.
    opened = files.open(pic, Access::ReadOnly, here);
    EXPECT_EQ(
        readAll(files, opened.handle),
        (std::vector<std::uint8_t>{1, 2, 3, 4, 0xAA, 0xBB, 7, 8, 9, 10, 0, 0, 0, 0, 0xAA, 0xBB}));
    files.close(opened.handle, here);

    // A new file exists in memory alone, and is found there by its name in any case.
    const std::string made = (scratch.path() / "NEW").string();
    // Opening for writing does not make a file; create has to come first.
    EXPECT_EQ(files.open(made, Access::ReadWrite, here).answer, OpenAnswer::NotFound);
    files.create(made, here);
    EXPECT_FALSE(fs::exists("NEW"));
    EXPECT_EQ(files.spellingsIgnoringCase(scratch.path().string(), "new"),
              (std::vector<std::string>{"NEW"}));
    opened = files.open(made, Access::ReadWrite, here);
    ASSERT_EQ(opened.answer, OpenAnswer::Opened);
    EXPECT_TRUE(readAll(files, opened.handle).empty());
    // The memory holds so much and no more: a write past it stores nothing, as a full disk.
    EXPECT_EQ(files.writeAt(opened.handle, Confined::memoryLimit, two, here), 0U);
    files.close(opened.handle, here);

    // Outside the folder nothing is looked at: the name is told once, and starts empty.
    const std::string above = (scratch.path().parent_path() / "X").string();
    EXPECT_EQ(files.open(above, Access::ReadWrite, here).answer, OpenAnswer::NotFound);
    EXPECT_EQ(files.open(above, Access::ReadWrite, here).answer, OpenAnswer::NotFound);
    // Comparing the whole list also shows that sub/pic and NEW, inside the folder, were not
    // reported.
    EXPECT_EQ(told, (std::vector<std::string>{above}));
    EXPECT_FALSE(fs::exists(above));
}

TEST(ConfinedFileServices, InFolderOutsideIsReadOnly) {
    const ScratchDirectory outer(false);
    writeFile(outer.path() / "OLD", {5, 6});
    fs::create_directory(outer.path() / "work");
    const fs::path previous = fs::current_path();
    // The services are given no folder; they take the current one, so it is set before they are
    // used.
    fs::current_path(outer.path() / "work");
    // LINK lies in the working folder but leads back out, so work/LINK/OLD is outside although its
    // text begins with the folder's path. Comparing the names alone would let it through.
    fs::create_directory_symlink(outer.path(), "LINK");
    posix::PosixFileServices disk;
    std::vector<std::string> told;
    Confined files(disk, Confined::Writes::InFolder,
                   [&told](const std::string& path) { told.push_back(path); });
    const CallSite here = CallSite::current();

    for (const fs::path& old : {outer.path() / "OLD", outer.path() / "work" / "LINK" / "OLD"}) {
        EXPECT_FALSE(files.inside(old.string())) << old;
        // Asking for any writing is refused at the open, even together with reading; the same path
        // opens when only reading is asked for.
        EXPECT_EQ(files.open(old.string(), Access::ReadWrite, here).answer, OpenAnswer::Refused);
        EXPECT_EQ(files.open(old.string(), Access::WriteOnly, here).answer, OpenAnswer::Refused);
        const auto opened = files.open(old.string(), Access::ReadOnly, here);
        ASSERT_EQ(opened.answer, OpenAnswer::Opened);
        EXPECT_EQ(readAll(files, opened.handle), (std::vector<std::uint8_t>{5, 6}));
        const std::array<std::uint8_t, 1> one{9};
        try {
            files.writeAt(opened.handle, 0, one, here);
            // Reached only when writeAt returns instead of raising; a swallowed write would be
            // caught here.
            ADD_FAILURE() << "written outside: " << old;
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.code(), ErrorCode::PathFileAccessError);
        }
        files.close(opened.handle, here);
    }
    try {
        files.create((outer.path() / "NEW").string(), here);
        ADD_FAILURE() << "made outside";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), ErrorCode::PathFileAccessError);
    }
    EXPECT_FALSE(fs::exists(outer.path() / "NEW"));
    EXPECT_EQ(readBytes(outer.path() / "OLD"), (std::vector<std::uint8_t>{5, 6}));
    // One report for each path as it was given: OLD directly, OLD through LINK, and NEW. The
    // repeated opens of OLD add none.
    EXPECT_EQ(told.size(), 3U);
    // Inside, a new file is made as ever.
    EXPECT_TRUE(files.inside((outer.path() / "work" / "NEW").string()));
    files.create((outer.path() / "work" / "NEW").string(), here);
    EXPECT_TRUE(fs::exists(outer.path() / "work" / "NEW"));
    // The current folder belongs to the whole process, so later tests would otherwise start in
    // this one's folder.
    fs::current_path(previous);
}

} // namespace
} // namespace quildot
