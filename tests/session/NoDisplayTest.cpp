#include "support/RunningSession.h"
#include "support/Session.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

// Reads what the terminal shows until `wanted` appears or two seconds pass.
std::string readUntil(int master, std::string_view wanted) {
    std::string seen;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buffer[512];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
    }
    return seen;
}

// Standard input and output on a terminal that is not the process's controlling terminal, and
// no window system: no display can be opened. The report goes to the terminal, one key answers
// the question, and the terminal's modes are as they were.
TEST(NoDisplay, OpeningTheScreenFailsAndTheKeyWaitReadsTheTerminal) {
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios before{};
    ::tcgetattr(slave, &before);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setsid(); // a new session without a controlling terminal: /dev/tty does not open
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        ::close(master);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execl(QUILDOT_BINARY, "quildot", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string shown = readUntil(master, "Hit any key to return to system");
    EXPECT_TRUE(std::regex_search(shown, std::regex("Illegal function call in module QUILDOT  at "
                                                    "address [0-9A-F]{4}:[0-9A-F]{4}")))
        << shown;
    ASSERT_NE(shown.find("Hit any key to return to system"), std::string::npos) << shown;
    // The key goes in once the program sleeps reading it: typed before the terminal is set up
    // for the wait, it could go with the mode the terminal had.
    EXPECT_TRUE(waitUntil(std::chrono::seconds(10), [&] { return sleepsOnStandardInput(child); }));
    ASSERT_EQ(::write(master, "k", 1), 1);
    int status = 0;
    const bool ended = waitUntil(std::chrono::seconds(10),
                                 [&] { return ::waitpid(child, &status, WNOHANG) == child; });
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended) << "the key ends the program";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string rest = readUntil(master, "\n");
    EXPECT_EQ(rest.find('k'), std::string::npos) << "the key is not echoed";
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    ::close(master);
    ::close(slave);
}

} // namespace
} // namespace quildot::testing
