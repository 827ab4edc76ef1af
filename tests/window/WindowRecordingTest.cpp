// A session typed into the window with xdotool and recorded, then replayed in the window and
// off-screen: every run saves the same file.
#include "recording/Recording.h"
#include "support/RunningSession.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <gtest/gtest.h>
#include <thread>

namespace quildot::testing {
namespace {

TEST(WindowRecording, ATypedSessionReplaysToTheSameFileInTheWindowAndOffScreen) {
    XServer x;
    const TempDir keep;
    const std::string recording = (keep.path() / "window.rec").string();
    const TempDir typed;
    std::pair<std::string, std::string> saved;
    {
        WindowProgram program(x, typed.path(), {}, WindowProgram::Input::Terminal,
                              {"--record", recording});
        const unsigned long window = x.waitForWindow("QUILDOT");
        ASSERT_NE(window, 0u) << "no window";
        // The title, a 3 x 2 grid, draw mode on, two cells painted in colour 4, saved, Q.
        x.typeKeys(window, {"space", "g", "3", "Return", "2", "Return", "c", "4", "Return",
                            "Return", "Right", "Down", "s", "p", "i", "c", "Return", "q"});
        ASSERT_EQ(program.waitForExit(10s), 0) << typed.read("stderr.txt");
        saved = savedFile(typed.path());
        ASSERT_EQ(saved.first, "PIC");
    }
    const Recording read = parseRecording(keep.read("window.rec"));
    EXPECT_TRUE(read.header.inputTerminal);
    EXPECT_TRUE(read.header.displayShown);
    EXPECT_EQ(read.events.size(), 18U); // every key typed, as key pairs
    EXPECT_EQ(read.events.back().key, (KeyPair{'q', 16}));

    const TempDir inWindow;
    {
        WindowProgram replay(x, inWindow.path(), {}, WindowProgram::Input::Terminal,
                             {"--replay", recording, "--speed", "4"});
        EXPECT_EQ(replay.waitForExit(20s), 0) << inWindow.read("stderr.txt");
    }
    EXPECT_EQ(savedFile(inWindow.path()), saved);

    const TempDir offScreen;
    RunningSession::Options options;
    options.arguments = {"--replay", recording, "--speed", "0"};
    RunningSession replay("", offScreen.path(), options);
    EXPECT_EQ(replay.waitFor(20s), 0);
    EXPECT_EQ(savedFile(offScreen.path()), saved);
}

TEST(WindowRecording, ClosingTheWindowEndsTheRecordingWithItsEndLine) {
    XServer x;
    const TempDir dir;
    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Terminal,
                          {"--record", (dir.path() / ".closed.rec").string()});
    const unsigned long window = x.waitForWindow("QUILDOT");
    ASSERT_NE(window, 0u) << "no window";
    x.typeKeys(window, {"space", "Return", "Right"});
    std::this_thread::sleep_for(200ms);
    x.requestClose(window);
    ASSERT_EQ(program.waitForExit(10s), 0);
    const Recording recording = parseRecording(dir.read(".closed.rec")); // whole, end line and all
    EXPECT_EQ(recording.events.size(), 3U);
    EXPECT_GE(recording.endTime, recording.events.back().time);
}

TEST(WindowRecording, TheBreakKeyStopsAReplayThatWaitsForItsNextKey) {
    XServer x;
    const TempDir dir;
    // The title key at once, then a Save only after a minute.
    dir.write(".slow.rec", "quildot-recording 1\ninput terminal\noutput terminal\n"
                           "display shown\nk 0 120 45\nk 60000 115 31\nk 60001 97 30\n"
                           "k 60002 13 28\nend 60002 4\n");
    WindowProgram replay(x, dir.path(), {}, WindowProgram::Input::Terminal,
                         {"--replay", (dir.path() / ".slow.rec").string()});
    const unsigned long window = x.waitForWindow("QUILDOT");
    ASSERT_NE(window, 0u) << "no window";
    std::this_thread::sleep_for(300ms);
    x.typeKeys(window, {"x", "ctrl+Pause"}); // a key of the person's is dropped; the break stops
    EXPECT_EQ(replay.waitForExit(5s), 0) << "the replay went on";
    EXPECT_EQ(savedFile(dir.path()).first, "") << "the Save of the recording was replayed";
}

} // namespace
} // namespace quildot::testing
