// The command line of the real binary: what each option writes where, and the exit status.
#include "support/Session.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace quildot::testing {
namespace {

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs the binary with `arguments` (shell words) in `dir`, no window system, no input.
Outcome runWith(const TempDir& dir, const std::string& arguments) {
    const std::string command = "cd '" + dir.path().string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY " QUILDOT_BINARY " " +
                                arguments + " </dev/null >.out 2>.err";
    const int status = std::system(command.c_str());
    Outcome run{dir.read(".out"), dir.read(".err"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    std::filesystem::remove(dir.path() / ".out");
    std::filesystem::remove(dir.path() / ".err");
    return run;
}

bool leftNothing(const TempDir& dir) {
    return std::filesystem::is_empty(dir.path());
}

TEST(Options, HelpAndVersionGoToStandardOutput) {
    const TempDir dir;
    for (const char* help : {"--help", "-h", "--desktop --help"}) {
        const Outcome run = runWith(dir, help);
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_TRUE(run.out.starts_with("Usage: quildot [--desktop] [--pointer] [--undo] [FILE]\n"))
            << run.out;
        EXPECT_EQ(run.err, "") << help;
    }
    const Outcome version = runWith(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "quildot " QUILDOT_VERSION "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(leftNothing(dir));
}

TEST(Options, AnythingElseIsAUsageErrorWithStatusTwo) {
    const TempDir dir;
    for (const char* wrong : {"--bogus", "-x", "--desktop --bogus", "a b"}) {
        const Outcome run = runWith(dir, wrong);
        EXPECT_EQ(run.status, 2) << wrong;
        EXPECT_EQ(run.out, "") << wrong;
        EXPECT_TRUE(run.err.starts_with("quildot: ")) << run.err;
        EXPECT_NE(run.err.find("Usage: quildot [--desktop] [--pointer] [--undo] [FILE]"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_TRUE(leftNothing(dir));
}

// Without a window system --desktop has nobody to show anything to: it says so and ends before
// any display or input is touched, where without it a script would run.
TEST(Options, DesktopWithoutAWindowSystemEndsWithStatusOne) {
    const TempDir dir;
    const Outcome run = runWith(dir, "--desktop");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("--desktop"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("window"), std::string::npos) << run.err;
    EXPECT_TRUE(leftNothing(dir));
}

} // namespace
} // namespace quildot::testing
