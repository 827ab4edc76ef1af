#include "picture/PictureCodec.h"
#include "platform/posix/KeptCopyFolder.h"
#include "platform/posix/PosixKeptCopies.h"
#include "support/EditorHarness.h"
#include "support/ScratchDirectory.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

constexpr KeyPair ctrlC{3, 46};

// The picture of every discard below: the default 25 x 25 with cell (1, 0) painted colour 15.
std::vector<std::uint8_t> paintedPicture() {
    CellGrid cells{};
    cells[1][0] = 15;
    return encodePicture(25, 25, cells);
}

struct DiscardCase {
    const char* what;
    std::string keys; // after the title key
    std::vector<KeyPair> more{};
    std::vector<KeepCause> causes{}; // what made each copy, as its name will say
};

std::ostream& operator<<(std::ostream& out, const DiscardCase& c) {
    return out << c.what;
}

// Every way the editor throws a picture away keeps one copy of it first, when a cell changed
// since the last Save, Load or New; the script's end is the window closed.
const DiscardCase discardCases[] = {
    {"Q", "\rMQ", {}, {KeepCause::End}},
    {"N, then the window closed", "\rMN", {}, {KeepCause::New}},
    {"G", "\rMG3\r3\rQ", {}, {KeepCause::GridSize}},
    {"L of a picture file", "\rMLgood\rQ", {}, {KeepCause::Load}},
    {"L of a missing name", "\rMLnothere\rQ", {}, {KeepCause::Load}},
    {"a fatal error at Save", "\rMSa+b\r", {}, {KeepCause::Error}},
    {"the break key at a prompt", "\rMC", {ctrlC}, {KeepCause::Break}},
    {"the window closed", "\rM", {}, {KeepCause::End}},
    {"two discards, two copies", "\rMNMQ", {}, {KeepCause::New, KeepCause::End}},
    {"nothing changed", "Q"},
    {"painted and saved", "\rMSpic\rQ"},
    {"painted, saved, a new picture", "\rMSpic\rNQ"},
    {"loaded", "Lgood\rQ"},
    {"painted the colour it had", "C0\r\rMPKQ"},
};

class Discard : public ::testing::TestWithParam<DiscardCase> {
protected:
    ScratchDirectory scratch_;
};

TEST_P(Discard, KeepsOneCopyOfAChangedPicture) {
    const DiscardCase& c = GetParam();
    writeBytes("GOOD", encodePicture(1, 1, CellGrid{}));
    EditorHarness h(true, false);
    h.keys.type(" ");
    h.keys.type(c.keys);
    for (const KeyPair pair : c.more)
        h.keys.type({pair});
    EXPECT_EQ(h.run(), 0);
    EXPECT_EQ(h.keptCopies.causes(), c.causes);
    ASSERT_EQ(h.keptCopies.copies().size(), c.causes.size());
    for (const auto& copy : h.keptCopies.copies())
        EXPECT_EQ(copy, paintedPicture());
}

INSTANTIATE_TEST_SUITE_P(KeptCopies, Discard, ::testing::ValuesIn(discardCases));

// The environment of one test, put back afterwards.
class Environment {
public:
    void set(const char* name, const char* value) {
        const char* before = std::getenv(name);
        saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<std::string> names(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(PosixKeptCopies, GoIntoTheStateFolderForTheUserAlone) {
    ScratchDirectory scratch;
    Environment env;
    env.set("QUILDOT_KEEP", nullptr);
    env.set("XDG_STATE_HOME", (scratch.path() / "state").c_str());
    const std::vector<std::uint8_t> bytes = paintedPicture();
    {
        posix::PosixKeptCopies kept;
        EXPECT_EQ(kept.folder(), (scratch.path() / "state/quildot/kept").string());
        kept.keep(bytes, KeepCause::New);
        kept.keep(bytes, KeepCause::New);
    }
    const fs::path folder = scratch.path() / "state/quildot/kept";
    const auto copies = names(folder);
    ASSERT_EQ(copies.size(), 2U);
    for (const std::string& name : copies) {
        EXPECT_TRUE(name.ends_with(".pic")) << name;
        EXPECT_EQ(readBytes(folder / name), bytes);
        struct stat status {};
        ASSERT_EQ(::stat((folder / name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600U);
    }
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700U);
    EXPECT_EQ(names(scratch.path()), std::vector<std::string>{"state"}) << "nothing else";
}

TEST(PosixKeptCopies, FolderFromHomeWhenTheStateHomeIsUnsetOrRelative) {
    Environment env;
    env.set("QUILDOT_KEEP", nullptr);
    env.set("HOME", "/home/ann");
    for (const char* state : {static_cast<const char*>(nullptr), "", "relative/state"}) {
        env.set("XDG_STATE_HOME", state);
        EXPECT_EQ(posix::PosixKeptCopies().folder(), "/home/ann/.local/state/quildot/kept");
    }
    env.set("XDG_STATE_HOME", "/var/tmp/st/");
    EXPECT_EQ(posix::PosixKeptCopies().folder(), "/var/tmp/st/quildot/kept");
    env.set("QUILDOT_KEEP", "0");
    EXPECT_EQ(posix::PosixKeptCopies().folder(), "");
}

TEST(PosixKeptCopies, SwitchedOffWritesNothing) {
    ScratchDirectory scratch;
    Environment env;
    env.set("QUILDOT_KEEP", "0");
    env.set("XDG_STATE_HOME", scratch.path().c_str());
    posix::PosixKeptCopies().keep(paintedPicture(), KeepCause::End);
    EXPECT_TRUE(names(scratch.path()).empty());
}

// The newest 100 stay, the oldest going by number, whatever the times in their names say (here
// 100 copies from a clock that ran ten years ahead); copies of the older local-time names are
// older than any numbered one; other files are never counted or removed.
TEST(PosixKeptCopies, KeepTheNewestHundredByNumber) {
    ScratchDirectory scratch;
    Environment env;
    env.set("QUILDOT_KEEP", nullptr);
    env.set("XDG_STATE_HOME", scratch.path().c_str());
    const fs::path folder = scratch.path() / "quildot/kept";
    fs::create_directories(folder);
    fs::permissions(folder.parent_path(), fs::perms::owner_all);
    fs::permissions(folder, fs::perms::owner_all);
    writeBytes(folder / "2000-01-01_00-00-00.000.pic", {1});
    writeBytes(folder / "2000-01-01_00-00-00.000-1.pic", {1});
    for (int i = 1; i <= 99; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%08d_2036-01-01T00-00-00.%03dZ_new.pic", i + 100, i);
        writeBytes(folder / name, {1});
    }
    writeBytes(folder / "notes.txt", {1});
    writeBytes(folder / "2000-01-01.pic", {1});
    posix::PosixKeptCopies().keep(paintedPicture(), KeepCause::Load);
    const auto left = names(folder);
    EXPECT_EQ(left.size(), 102U);
    EXPECT_FALSE(fs::exists(folder / "2000-01-01_00-00-00.000.pic")) << "the oldest goes";
    EXPECT_FALSE(fs::exists(folder / "2000-01-01_00-00-00.000-1.pic"));
    EXPECT_TRUE(fs::exists(folder / "00000101_2036-01-01T00-00-00.001Z_new.pic"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "2000-01-01.pic"));
    // The new copy: one more than the highest number, named by the UTC time, sorting last.
    const std::string newest = left[left.size() - 3];
    EXPECT_TRUE(newest.starts_with("00000200_")) << newest;
    EXPECT_TRUE(newest.ends_with("Z_load.pic")) << newest;
    EXPECT_EQ(readBytes(folder / newest), paintedPicture());
}

// Copies made within one millisecond keep the order they were made in.
TEST(PosixKeptCopies, SecondCopyInTheSameMillisecondSortsAfterTheFirst) {
    ScratchDirectory scratch;
    Environment env;
    env.set("QUILDOT_KEEP", nullptr);
    env.set("XDG_STATE_HOME", scratch.path().c_str());
    posix::PosixKeptCopies kept;
    CellGrid cells{};
    for (std::int16_t i = 1; i <= 5; ++i) {
        cells[0][0] = i;
        kept.keep(encodePicture(1, 1, cells), KeepCause::New);
    }
    const auto left = names(scratch.path() / "quildot/kept");
    ASSERT_EQ(left.size(), 5U);
    for (std::int16_t i = 1; i <= 5; ++i) {
        const auto copy = posix::KeptCopyFolder::parse(left[static_cast<std::size_t>(i - 1)]);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->sequence, static_cast<std::uint64_t>(i));
        cells[0][0] = i;
        EXPECT_EQ(
            readBytes(scratch.path() / "quildot/kept" / left[static_cast<std::size_t>(i - 1)]),
            encodePicture(1, 1, cells));
    }
}

// The folder is opened once; removed while the editor runs, it is made again for the next copy.
TEST(PosixKeptCopies, FolderRemovedMeanwhileIsMadeAgain) {
    ScratchDirectory scratch;
    Environment env;
    env.set("QUILDOT_KEEP", nullptr);
    env.set("XDG_STATE_HOME", scratch.path().c_str());
    posix::PosixKeptCopies kept;
    kept.keep(paintedPicture(), KeepCause::New);
    fs::remove_all(scratch.path() / "quildot");
    kept.keep(paintedPicture(), KeepCause::End);
    const auto left = names(scratch.path() / "quildot/kept");
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(left[0].starts_with("00000001_")) << left[0];
    EXPECT_TRUE(left[0].ends_with("Z_end.pic")) << left[0];
}

// A state folder that others may write to, or that another user owns, is not used: no copy.
TEST(PosixKeptCopies, RefuseAFolderOfOthers) {
    struct Case {
        const char* folder;
        bool otherOwner; // else: writable by all
    };
    for (const Case c :
         {Case{"quildot", false}, Case{"quildot/kept", false}, Case{"quildot/kept", true}}) {
        SCOPED_TRACE(std::string(c.folder) + (c.otherOwner ? ", another owner" : ", writable"));
        // Only the superuser can give a folder to another user.
        if (c.otherOwner && ::geteuid() != 0) continue;
        ScratchDirectory scratch;
        Environment env;
        env.set("QUILDOT_KEEP", nullptr);
        env.set("XDG_STATE_HOME", scratch.path().c_str());
        const fs::path spoilt = scratch.path() / c.folder;
        fs::create_directories(scratch.path() / "quildot/kept");
        fs::permissions(scratch.path() / "quildot", fs::perms::owner_all);
        fs::permissions(scratch.path() / "quildot/kept", fs::perms::owner_all);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(spoilt.c_str(), 65534, 65534), 0);
        } else {
            fs::permissions(spoilt, fs::perms::all);
        }
        posix::PosixKeptCopies().keep(paintedPicture(), KeepCause::End);
        EXPECT_TRUE(names(scratch.path() / "quildot/kept").empty());
        std::string why;
        EXPECT_EQ(posix::KeptCopyFolder::open(posix::KeptCopyFolder::locate(), true, why), -1);
        EXPECT_EQ(why, spoilt.string() + (c.otherOwner ? " belongs to another user"
                                                       : " may be written by others"));
    }
}

// What standard error shows when standard error is the terminal or not: the copy that could not
// be written, once, when the program ends; nothing otherwise.
std::string stderrOfAFailedCopy(bool terminal) {
    int master = -1;
    int errors[2] = {-1, -1};
    if (terminal) {
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
        errors[0] = master;
        errors[1] = slave;
    } else if (::pipe(errors) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(errors[1], 2);
        ::setenv("XDG_STATE_HOME", "/proc/version", 1); // a file: no folder can be made there
        ::unsetenv("QUILDOT_KEEP");
        {
            posix::PosixKeptCopies kept;
            kept.keep(paintedPicture(), KeepCause::End);
            kept.keep(paintedPicture(), KeepCause::End);
        }
        ::_exit(0);
    }
    ::close(errors[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    while ((got = ::read(errors[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(errors[0]);
    return text;
}

TEST(PosixKeptCopies, AFailureIsToldOnlyToATerminal) {
    EXPECT_EQ(stderrOfAFailedCopy(false), "");
    EXPECT_EQ(stderrOfAFailedCopy(true),
              "quildot: a copy of the picture could not be kept in /proc/version/quildot/kept: "
              "Not a directory\r\n");
}

} // namespace
} // namespace quildot::testing
