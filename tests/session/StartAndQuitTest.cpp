#include "support/RunningSession.h"
#include "support/Session.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace quildot::testing {
namespace {

using namespace std::chrono_literals;

const std::string titleBytes = "QUILDOT Ver 0.1\r\nProgrammed by: Tovrinel\r\n";

struct EndCase {
    const char* name;
    std::string input;
    std::string expected;
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(SessionEnds, WritesExactlyTheseBytesAndExitsZero) {
    const TempDir dir;
    for (const Stdin kind : {Stdin::Pipe, Stdin::File}) {
        const SessionResult result = runSession(GetParam().input, dir.path(), kind);
        EXPECT_EQ(result.output, GetParam().expected);
        EXPECT_EQ(result.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(StartAndQuit, SessionEnds,
                         ::testing::Values(EndCase{"QuitWithLowerQ", "xq", startBytes()},
                                           EndCase{"QuitWithCapitalQ", "xQ", startBytes()},
                                           // A q on the title screen only ends the title screen.
                                           EndCase{"QOnTitleThenQ", "qq", startBytes()},
                                           EndCase{"EndOfInputAtTitle", "", titleBytes},
                                           EndCase{"EndOfInputInCommandLoop", "x", startBytes()},
                                           EndCase{"KeysWithoutMeaning", "xhkmpXZ\x1b\x03 9q",
                                                   startBytes()}),
                         [](const auto& p) { return std::string(p.param.name); });

// Every byte is a key: none crashes the editor or changes how it ends.
TEST(SessionBytes, EveryByteInTheCommandLoopEndsCleanly) {
    const TempDir dir;
    for (int b = 0; b < 256; ++b) {
        const std::string input = std::string("x") + static_cast<char>(b) + "q";
        const SessionResult result = runSession(input, dir.path(), Stdin::File);
        ASSERT_EQ(result.status, 0) << "byte " << b;
        ASSERT_EQ(result.output.substr(0, startBytes().size()), startBytes()) << "byte " << b;
    }
    std::string all = "x";
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(runSession(all, dir.path()).status, 0);
}

// The editor consumes exactly the keys it uses: a program reading standard input after it gets
// the rest, whether the input is a file (read ahead, then given back) or a pipe.
TEST(SessionBytes, LeavesUnusedInputToTheNextReader) {
    const TempDir dir;
    EXPECT_EQ(runSession("xqREST", dir.path(), Stdin::File).remaining, "REST");

    const std::string command = "cd '" + dir.path().string() +
                                "' && unset DISPLAY WAYLAND_DISPLAY && printf 'xqREST' | { '" +
                                QUILDOT_BINARY + "' > /dev/null; cat; } > after";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("after"), "REST");
}

// A closed standard output loses the texts, never the run.
TEST(SessionBytes, ClosedStandardOutputIsNoCrash) {
    const TempDir dir;
    const std::string command = "cd '" + dir.path().string() +
                                "' && unset DISPLAY WAYLAND_DISPLAY && { printf 'xq' | '" +
                                QUILDOT_BINARY + "'; echo $? > status; } | true";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(dir.read("status"), "0\n");
}

} // namespace
} // namespace quildot::testing

namespace quildot::testing {
namespace {

TEST(SessionDrawing, ToggleAndMoveWriteTheDrawModeLines) {
    const TempDir dir;
    const SessionResult result = runSession("x\rMMP\rKq", dir.path());
    EXPECT_EQ(result.output, startBytes() + "Draw  :  1 \r\nDraw  :  0 \r\n");
    EXPECT_EQ(result.status, 0);
}

// A terminating signal while the editor waits for a key ends it the normal way.
TEST(SessionSignals, TermIntAndHupEndTheProgramNormally) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        const TempDir dir;
        RunningSession::Options options;
        options.holdOpen = true;
        RunningSession session("x", dir.path(), options);
        ASSERT_TRUE(session.waitUntilWaitingForInput(10s)) << number;
        session.signal(number);
        EXPECT_EQ(session.waitFor(10s), 0) << number;
        EXPECT_EQ(session.output(), startBytes()) << number;
    }
}

} // namespace
} // namespace quildot::testing
