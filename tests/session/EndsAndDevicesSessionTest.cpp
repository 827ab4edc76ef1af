#include "support/RunningSession.h"
#include "support/Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string promptBytes = "Filename = \r\n" + std::string(25, ' ') + "\r\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr auto slack = 10; // the sanitizers' checks at the end of the process take their time
#else
constexpr auto slack = 1;
#endif

// A FIFO, a symbolic link to one, a socket and a character device hold no records: Save and
// Load refuse them at once with "Device unavailable", and nothing goes into the FIFO.
TEST(DeviceNames, SaveAndLoadRefuseThemAtOnce) {
    const TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path() / "FIFO").c_str(), 0600), 0);
    fs::create_symlink(dir.path() / "FIFO", dir.path() / "LINK");
    fs::create_symlink("/dev/null", dir.path() / "NULL");
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir.path() / "SOCK").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A reader that never reads: whatever a Save put into the FIFO would wait here.
    const int fifoReader = ::open((dir.path() / "FIFO").c_str(), O_RDONLY | O_NONBLOCK);

    for (const char* name : {"fifo", "link", "sock", "null"}) {
        for (const char command : {'S', 'L'}) {
            const std::string keys = std::string("x") + command + name + "\rQ";
            RunningSession session(keys, dir.path());
            EXPECT_EQ(session.waitFor(1000ms * slack), 0) << keys;
            EXPECT_EQ(session.output().substr(0, startBytes().size() + promptBytes.size()),
                      startBytes() + promptBytes)
                << keys;
            EXPECT_TRUE(endsWithReport(session.output(), "Device unavailable"))
                << keys << session.output();
        }
    }
    char byte = 0;
    EXPECT_LE(::read(fifoReader, &byte, 1), 0) << "a Save wrote into the FIFO";
    ::close(fifoReader);
    ::close(socketFd);
}

// A file another program holds locked is left as it is: the Save fails with "Permission
// denied" before it writes a byte.
TEST(LockedFiles, SaveRefusesAFileLockedByAnotherProgram) {
    const TempDir dir;
    const std::string before = pictureFile(1, 1, {7});
    for (const bool withFlock : {false, true}) {
        dir.write("BIG", before);
        const int fd = ::open((dir.path() / "BIG").c_str(), O_RDWR);
        ASSERT_EQ(withFlock ? ::flock(fd, LOCK_EX) : ::lockf(fd, F_LOCK, 0), 0);
        const SessionResult result = runSession("xC5\r\rMMMSbig\rQ", dir.path());
        EXPECT_TRUE(endsWithReport(result.output, "Permission denied")) << result.output;
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(dir.read("BIG"), before) << (withFlock ? "flock" : "lockf");
        ::close(fd);
    }
    // Unlocked, the same Save writes it.
    EXPECT_EQ(runSession("xC5\r\rMMMSbig\rQ", dir.path()).status, 0);
    EXPECT_EQ(dir.read("BIG").size(), 80130U);
}

struct EndSignalCase {
    const char* what;
    std::string input;
    RunningSession::Options options;
};

// SIGTERM, SIGINT, SIGHUP and SIGQUIT end the program the normal way (status 0) after the key
// being handled, even while standard input always has a byte ready: endless moves from a pipe,
// and a long run of Saves from a pipe and from a file. The Save under way is finished and closed.
TEST(EndSignals, EndTheProgramWhateverStandardInputIs) {
    std::string saves = "x";
    for (int i = 0; i < 20000; ++i)
        saves += "Sa\r";
    const EndSignalCase cases[] = {
        {"endless moves through a pipe", "M\n", {Stdin::Pipe, 0, {}}},
        {"Saves through a pipe", saves, {Stdin::Pipe, 1, {}}},
        {"Saves from a file", saves, {Stdin::File, 1, {}}},
    };
    for (const EndSignalCase& c : cases) {
        for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
            const TempDir dir;
            RunningSession session(c.input, dir.path(), c.options);
            ASSERT_TRUE(session.waitUntilCatching(number, 10s)) << c.what << ", signal " << number;
            const auto sent = std::chrono::steady_clock::now();
            session.signal(number);
            const auto status = session.waitFor(2000ms);
            const auto took = std::chrono::steady_clock::now() - sent;
            EXPECT_EQ(status, 0) << c.what << ", signal " << number;
            EXPECT_LT(took, 100ms * slack) << c.what << ", signal " << number;
            if (fs::exists(dir.path() / "A")) {
                EXPECT_EQ(dir.read("A"), pictureFile(25, 25, std::vector<std::int16_t>(625, 0)))
                    << c.what;
            }
        }
    }
}

// Closed standard descriptors are empty ones: the program's own descriptors never take their
// place. A closed input is the end of input at the title; a closed output swallows the texts.
TEST(ClosedDescriptors, AreTheEmptyInputAndASwallowingOutput) {
    const TempDir dir;
    const std::string run = "cd '" + dir.path().string() +
                            "' || exit 1; unset DISPLAY WAYLAND_DISPLAY; timeout 3 setsid '" +
                            QUILDOT_BINARY + "'";
    ASSERT_EQ(std::system((run + " <&- > out; echo $? > status").c_str()), 0);
    EXPECT_EQ(dir.read("status"), "0\n");
    EXPECT_EQ(dir.read("out"), "QUILDOT Ver 0.1\r\nProgrammed by: Tovrinel\r\n");
    ASSERT_EQ(std::system((run + " <&- >&-; echo $? > status").c_str()), 0);
    EXPECT_EQ(dir.read("status"), "0\n");
    ASSERT_EQ(std::system((run + " < /dev/null >&- 2>&-; echo $? > status").c_str()), 0);
    EXPECT_EQ(dir.read("status"), "0\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out", "status"})) << "no command ran";
}

// A byte 127 to 255 in a name is a character: "café" typed is CAFé on disk, in UTF-8, and 127
// is the house its glyph shows, not a DEL in the name.
TEST(FileNames, CharactersFrom127AreSavedUnderTheirUtf8Form) {
    for (const auto& [typed, stored] :
         {std::pair{"caf\x82", "CAF\xC3\xA9"}, std::pair{"a\x7f", "A\xE2\x8C\x82"}}) {
        const TempDir dir;
        const SessionResult result = runSession(std::string("xS") + typed + "\rQ", dir.path());
        EXPECT_EQ(result.output, startBytes() + promptBytes) << typed;
        EXPECT_EQ(dir.read(stored).size(), 80130U) << typed;
    }
}

} // namespace
} // namespace quildot::testing

namespace quildot::testing {
namespace {

// Keys through a pipe cost one read each and no wait while the pipe holds bytes: 100,000 keys
// make about 100,000 system calls in all, not twice as many. Counted by strace, when it can
// trace here (without the leak check of the sanitizer build, which cannot run under a tracer).
TEST(PipedKeys, CostOneReadEach) {
    const TempDir dir;
    dir.write("keys", "x\r" + std::string(100000, 'M') + "Q");
    const std::string command = "cd '" + dir.path().string() +
                                "' || exit 1; unset DISPLAY WAYLAND_DISPLAY; cat keys | "
                                "QUILDOT_KEEP=0 ASAN_OPTIONS=detect_leaks=0 strace -f -qq -c -o "
                                "calls -e trace=read,ppoll,poll,"
                                "pselect6,select,ioctl '" +
                                QUILDOT_BINARY + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !fs::exists(dir.path() / "calls")) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const std::string summary = dir.read("calls");
    const auto count = [&](const std::string& call) {
        std::istringstream lines(summary);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
            if (words.size() >= 5 && words.back() == call) return std::stol(words[3]);
        }
        return 0L;
    };
    EXPECT_GE(count("read"), 100000);
    EXPECT_LT(count("read"), 100200) << summary;
    EXPECT_LT(count("ppoll") + count("poll") + count("pselect6") + count("select"), 100) << summary;
    EXPECT_LT(count("ioctl"), 200) << summary;
}

} // namespace
} // namespace quildot::testing
