// A copy the window's editor keeps is announced on the session bus: dbus-monitor on a private
// bus sees the notification, naming the copy and offering Restore.
#include "support/PrivateSessionBus.h"
#include "support/Session.h"
#include "support/Waiting.h"
#include "window/WindowTestKit.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

// Starts a program with standard output into `out` (or /dev/null) and standard error quiet; it
// inherits every other descriptor (dbus-daemon writes its address into one).
pid_t start(const std::vector<std::string>& command, const fs::path& out) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        const int into = out.empty() ? quiet : ::open(out.c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(into, 1);
        ::dup2(quiet, 2);
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits until `file` holds `text`, at most `limit`.
bool waitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit) {
    return waitUntil(
        limit, [&] { return readAll(file).find(text) != std::string::npos; }, 20ms);
}

TEST(KeptNoticeWindow, AKeptCopyIsAnnouncedOnThePrivateBus) {
    const TempDir work;
    const PrivateSessionBus bus;
    if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here (Debian's package dbus)";
    const std::string& address = bus.address();
    const fs::path seen = work.path() / "monitor.txt";
    const pid_t monitor = start({"dbus-monitor", "--address", address}, seen);
    // It tells it is a monitor with the bus's signal that it lost its own name.
    ASSERT_TRUE(waitForText(seen, "member=NameLost", 10s)) << readAll(seen);

    XServer x;
    const TempDir dir;
    const TempDir state;
    const std::string tools = fs::path(QUILDOT_PIC_BINARY).parent_path().string();
    {
        WindowProgram program(x, dir.path(),
                              {"DBUS_SESSION_BUS_ADDRESS=" + address,
                               "XDG_STATE_HOME=" + state.path().string(),
                               "PATH=" + tools + ":" + std::getenv("PATH")},
                              WindowProgram::Input::Detached, {"--desktop"});
        const unsigned long window = x.waitForWindow("QUILDOT");
        ASSERT_NE(window, 0u) << dir.read("stderr.txt");
        EXPECT_EQ(waitForText(x, window, "QUILDOT Ver 0.1"), 3);
        x.typeKeys(window, {"space", "Return", "Right", "q"});
        EXPECT_EQ(program.waitForExit(5s), 0) << dir.read("stderr.txt");
    }
    const fs::path kept = state.path() / "quildot" / "kept";
    ASSERT_TRUE(fs::exists(kept));
    const std::string copy = fs::directory_iterator(kept)->path().filename().string();
    EXPECT_TRUE(waitForText(seen, "member=Notify", 10s)) << readAll(seen);
    EXPECT_TRUE(waitForText(seen, "string \"" + copy + " (25 x 25, 2 colours)", 5s))
        << readAll(seen);
    const std::string calls = readAll(seen);
    EXPECT_NE(calls.find("string \"QUILDOT kept a copy of the picture\""), std::string::npos);
    EXPECT_NE(calls.find("string \"restore\"\n      string \"Restore\""), std::string::npos)
        << calls;
    stop(monitor);
}

} // namespace
} // namespace quildot::testing
