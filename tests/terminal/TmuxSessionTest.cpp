// The real binary in a tmux pane: typed into with send-keys, its pane read back with
// capture-pane and decoded into pixels, compared with golden images made in process with the
// same keys. At the end the terminal must be as it was before.
#include "platform/terminal/ColorTable.h"
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"
#include "support/ScratchDirectory.h"
#include "support/Session.h"
#include "support/TerminalModel.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

using namespace std::chrono_literals;

std::string shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 65536> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), got);
    ::pclose(pipe);
    return output;
}

bool haveTmux() {
    return runCommand("command -v tmux 2>/dev/null").find("tmux") != std::string::npos;
}

// A private tmux server with one pane running the editor under a shell that records the terminal
// settings before and after it, and its exit status.
class TmuxPane {
public:
    // `jobControl`: the editor is started from an interactive shell, in a process group of its
    // own, as a user starts it; without, its process group is orphaned and cannot be stopped.
    TmuxPane(const TempDir& dir, int columns, int rows, bool jobControl = false)
        : dir_(dir),
          server_("quildot-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++)) {
        if (jobControl) {
            tmux(
                "new-session -d -s app -x " + std::to_string(columns) + " -y " +
                std::to_string(rows) + " -c " + shellQuote(dir.path().string()) +
                " env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 PS1=$ bash --norc --noprofile -i");
            text("stty -g > stty.before; " + shellQuote(QUILDOT_BINARY) +
                 "; status=$?; stty -g > stty.after; echo $status > rc");
            keys("Enter");
            return;
        }
        const std::string inner =
            "stty -g > stty.before; " + shellQuote(QUILDOT_BINARY) +
            "; status=$?; stty -g > stty.after; echo $status > rc; exec sleep 600";
        tmux("new-session -d -s app -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
             " -c " + shellQuote(dir.path().string()) +
             " env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 sh -c " + shellQuote(inner));
    }
    ~TmuxPane() { tmux("kill-server"); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    std::string tmux(const std::string& arguments) const {
        return runCommand("tmux -L " + server_ + " -f /dev/null " + arguments + " 2>&1");
    }
    void keys(const std::string& arguments) const { tmux("send-keys -t app " + arguments); }
    void text(const std::string& characters) const {
        tmux("send-keys -t app -l " + shellQuote(characters));
    }
    [[nodiscard]] std::string capture() const { return tmux("capture-pane -p -e -N -t app"); }
    [[nodiscard]] std::string format(const std::string& f) const {
        std::string out = tmux("display -p -t app " + shellQuote(f));
        while (!out.empty() && out.back() == '\n')
            out.pop_back();
        return out;
    }
    [[nodiscard]] std::string programPid() const {
        std::string pid = runCommand("pgrep -P " + format("#{pane_pid}") + " quildot");
        while (!pid.empty() && pid.back() == '\n')
            pid.pop_back();
        return pid;
    }
    // Waits until the editor has ended and the shell wrote its status.
    [[nodiscard]] std::string exitStatus() const {
        for (int i = 0; i < 100; ++i) {
            const std::string rc = dir_.read("rc");
            if (!rc.empty() && rc.back() == '\n') return rc.substr(0, rc.size() - 1);
            std::this_thread::sleep_for(50ms);
        }
        return "none";
    }

private:
    const TempDir& dir_;
    std::string server_;
    static inline int counter_ = 0;
};

// The framebuffer of the editor in process after the same keys.
ScreenPixels inProcess(const std::function<void(ScriptedBackend&)>& typeKeys) {
    const ScratchDirectory files; // a Save in the script writes here
    EditorHarness h;
    typeKeys(h.keys);
    h.run();
    return h.pixels();
}

std::filesystem::path capturePath(std::string_view name) {
    return std::filesystem::path(QUILDOT_TERMINAL_OUTPUT_DIR) /
           (std::string(name) + "-capture.png");
}

std::size_t differences(const ScreenPixels& a, const ScreenPixels& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i] ? 1 : 0;
    return n;
}

// Waits until the pane, decoded with `decode`, shows `expected` (compared by colour); writes the
// last capture as a PNG for a person to look at either way.
void expectPaneShows(const TmuxPane& pane, const ScreenPixels& expected, std::string_view name,
                     int columns, int rows,
                     const std::function<std::vector<CellColour>(const TerminalModel&)>& decode,
                     std::size_t tolerated = 0) {
    const ScreenPixels want = canonicalIndices(expected);
    ScreenPixels shown{};
    std::size_t wrong = framebufferSize;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
        shown = paletteIndices(decode(parseCapture(pane.capture(), columns, rows)));
        wrong = differences(shown, want);
        if (wrong <= tolerated) break;
        std::this_thread::sleep_for(50ms);
    }
    writeIndexedPng(capturePath(name), shown);
    EXPECT_LE(wrong, tolerated) << name << ": " << wrong << " pixels differ; the pane is in "
                                << capturePath(name);
}

// The picture in a 330 x 110 pane: cells taken as twice as high as wide (tmux tells no pixel
// size of its own), so 110 rows for 4:3, centred across.
std::vector<CellColour> halfBlocks330(const TerminalModel& t) {
    return halfBlockPixels(t, {5, 0, 110});
}

void expectHalfBlocks(const TmuxPane& pane, const ScreenPixels& expected, std::string_view name) {
    expectMatchesGolden(expected, name); // the in-process picture is the one approved
    expectPaneShows(pane, expected, name, 330, 110, halfBlocks330);
}

void expectTerminalGivenBack(const TmuxPane& pane, const TempDir& dir, const std::string& rc) {
    EXPECT_EQ(pane.exitStatus(), rc);
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before")) << "terminal settings";
    EXPECT_FALSE(dir.read("stty.before").empty());
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1")
        << "alternate screen off, cursor shown";
    EXPECT_EQ(pane.format("#{pane_title}"), pane.format("#{host}")) << "the pane's title as it was";
}

class TmuxSession : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(TmuxSession, HalfBlocksShowEveryPixelOfATypedSession) {
    TempDir dir;
    TmuxPane pane(dir, 330, 110);
    expectHalfBlocks(pane, inProcess([](ScriptedBackend&) {}), "terminal-title");
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "1 0");

    pane.text("x");
    pane.keys("Right Right Enter Down Down Right");
    expectHalfBlocks(
        pane, inProcess([](ScriptedBackend& k) {
            k.type("x");
            k.type({keys::right, keys::right, keys::enter, keys::down, keys::down, keys::right});
        }),
        "terminal-painted");

    // A new grid of 10 x 8, colour 40, and painting in it.
    pane.text("G10");
    pane.keys("Enter");
    pane.text("8");
    pane.keys("Enter");
    pane.text("C40");
    pane.keys("Enter Enter Right Down");
    auto toColour = [](ScriptedBackend& k) {
        k.type("x");
        k.type({keys::right, keys::right, keys::enter, keys::down, keys::down, keys::right});
        k.type("G10\r8\rC40\r");
        k.type({keys::enter, keys::right, keys::down});
    };
    expectHalfBlocks(pane, inProcess(toColour), "terminal-colour");

    // Ctrl+C in the command loop does nothing; Save writes the file.
    pane.keys("C-c");
    pane.text("S");
    pane.text("pic");
    pane.keys("Enter");
    auto saved = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            if (entry.path().filename().string().rfind("PIC", 0) == 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 100 && !saved(); ++i)
        std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(saved()) << "the picture was saved";

    // Ctrl+C at the prompt: *Break*, the key wait, then the end.
    pane.text("Sab");
    pane.keys("C-c");
    expectHalfBlocks(pane, inProcess([&](ScriptedBackend& k) {
                         toColour(k);
                         k.type({KeyPair{3, 46}});
                         k.type("Spic\rSab");
                         k.type({KeyPair{3, 46}});
                     }),
                     "terminal-break");
    EXPECT_EQ(pane.format("#{alternate_on}"), "1") << "still waiting for the key";
    pane.text("k");
    expectTerminalGivenBack(pane, dir, "0");
}

TEST_F(TmuxSession, AResizeTo200By60SwitchesToBraille) {
    TempDir dir;
    TmuxPane pane(dir, 330, 110);
    pane.text("x");
    const ScreenPixels canvas = inProcess([](ScriptedBackend& k) { k.type("x"); });
    expectPaneShows(pane, canvas, "terminal-canvas", 330, 110, halfBlocks330);
    pane.tmux("resize-window -t app -x 200 -y 60");
    // Braille keeps two colours a 2 x 4 block: a few pixels where three meet lose theirs.
    expectPaneShows(
        pane, canvas, "terminal-braille", 200, 60,
        [](const TerminalModel& t) {
            return braillePixels(t, 1, {20, 0, 60});
        },
        framebufferSize / 100);
    const TerminalModel shown = parseCapture(pane.capture(), 200, 60);
    EXPECT_GE(shown.cell(50, 30).glyph, U'\u2800') << "braille characters";
    pane.tmux("resize-window -t app -x 100 -y 30");
    // The overview: 4 pixels across a cell, 30 rows for 4:3. Layout and colours show, not every
    // pixel.
    expectPaneShows(
        pane, canvas, "terminal-overview", 100, 30,
        [](const TerminalModel& t) {
            return braillePixels(t, 2, {10, 0, 30});
        },
        framebufferSize / 8);
    pane.tmux("resize-window -t app -x 330 -y 110");
    expectPaneShows(pane, canvas, "terminal-canvas-again", 330, 110, halfBlocks330);
    pane.text("q");
    expectTerminalGivenBack(pane, dir, "0");
}

TEST_F(TmuxSession, StopAndContinueGiveBackAndTakeOverTheTerminal) {
    TempDir dir;
    TmuxPane pane(dir, 330, 110, true);
    const ScreenPixels title = inProcess([](ScriptedBackend&) {});
    expectPaneShows(pane, title, "terminal-before-stop", 330, 110, halfBlocks330);
    pane.text("x");
    const std::string pid = pane.programPid();
    ASSERT_FALSE(pid.empty());
    runCommand("kill -TSTP " + pid); // Ctrl+Z is a key here; a stop can only come from outside
    std::string state;
    for (int i = 0; i < 100 && state != "0 1"; ++i) {
        std::this_thread::sleep_for(20ms);
        state = pane.format("#{alternate_on} #{cursor_flag}");
    }
    EXPECT_EQ(state, "0 1") << "given back while stopped";
    pane.text("fg");
    pane.keys("Enter");
    pane.keys("Right");
    expectPaneShows(pane, inProcess([](ScriptedBackend& k) {
                        k.type("x");
                        k.type({keys::right});
                    }),
                    "terminal-after-continue", 330, 110, halfBlocks330);
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "1 0");
    EXPECT_EQ(dir.read("rc"), "148\n") << "the shell saw the stop";
    runCommand("kill -TERM " + pid); // an end signal: the normal end
    for (int i = 0; i < 100 && pane.format("#{alternate_on}") != "0"; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    pane.text("echo $? > rc2; stty -g > stty.after2");
    pane.keys("Enter");
    std::string rc;
    for (int i = 0; i < 100 && rc.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        rc = dir.read("rc2");
    }
    EXPECT_EQ(rc, "0\n") << "the status of fg";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(dir.read("stty.after2"), dir.read("stty.before")) << "terminal settings";
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TmuxSession, ACrashGivesTheTerminalBack) {
    TempDir dir;
    TmuxPane pane(dir, 330, 110);
    pane.text("x");
    expectPaneShows(pane, inProcess([](ScriptedBackend& k) { k.type("x"); }), "terminal-crash", 330,
                    110, halfBlocks330);
    const std::string pid = pane.programPid();
    ASSERT_FALSE(pid.empty());
    runCommand("kill -SEGV " + pid);
    // The signal goes on to what handled it before: the default kills with status 139; a
    // sanitizer's handler reports it and exits with 1.
    const std::string rc = pane.exitStatus();
    EXPECT_TRUE(rc == "139" || rc == "1") << rc;
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before")) << "terminal settings";
    EXPECT_EQ(pane.format("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST_F(TmuxSession, RedirectedInputDrivesTheTerminalView) {
    TempDir dir;
    dir.write("keys", "xMMPq"); // M and P are Right and Down to the editor
    // The shell of the pane runs the editor with its keys from a file; the picture is on the tty.
    const std::string inner =
        "stty -g > stty.before; " + shellQuote(QUILDOT_BINARY) +
        " < keys > out; status=$?; stty -g > stty.after; echo $status > rc; exec sleep 600";
    const std::string server = "quildot-redirect-" + std::to_string(::getpid());
    runCommand("tmux -L " + server + " -f /dev/null new-session -d -s app -x 330 -y 110 -c " +
               shellQuote(dir.path().string()) + " env -u DISPLAY -u WAYLAND_DISPLAY sh -c " +
               shellQuote(inner));
    std::string rc;
    for (int i = 0; i < 100 && rc.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        rc = dir.read("rc");
    }
    EXPECT_EQ(rc, "0\n");
    EXPECT_EQ(dir.read("stty.after"), dir.read("stty.before"));
    const std::string out = dir.read("out");
    EXPECT_NE(out.find("QUILDOT Ver 0.1"), std::string::npos) << "the texts go to standard output";
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "the picture does not";
    runCommand("tmux -L " + server + " -f /dev/null kill-server");
}

// GNU screen with its own TERM (8 colours in terminfo) drops 24-bit colours, and has no
// alternate screen unless told to: the picture comes in the nearest of the sixteen basic
// colours, and at the end the screen is clean, the shell's next line at the top.
TEST_F(TmuxSession, InsideScreenThePictureHasItsColoursAndTheEndLeavesTheScreenClean) {
    if (runCommand("command -v screen").empty()) GTEST_SKIP() << "screen is not installed";
    TempDir dir;
    // Named, so that the session can be ended: screen detaches, and lives on, when its tmux goes.
    const std::string session = "quildot-screen-" + std::to_string(::getpid());
    const std::string inner =
        "env -u COLORTERM screen -S " + session + " -T screen -q sh -c " +
        shellQuote(shellQuote(QUILDOT_BINARY) + "; echo the shell again; exec sleep 600");
    const std::string tmux =
        "tmux -L quildot-screen-" + std::to_string(::getpid()) + " -f /dev/null ";
    runCommand(tmux + "new-session -d -s app -x 200 -y 60 -c " + shellQuote(dir.path().string()) +
               " env -u DISPLAY -u WAYLAND_DISPLAY -u STY LANG=C.UTF-8 sh -c " + shellQuote(inner));
    std::this_thread::sleep_for(300ms); // the title is up: the key is not for screen itself
    runCommand(tmux + "send-keys -t app x");
    const ScreenPixels canvas = inProcess([](ScriptedBackend& k) { k.type("x"); });
    const terminal::ColorTable basic(defaultPalette(), terminal::ColorForm::Basic16);
    std::vector<CellColour> nearest;
    for (const std::uint8_t c : canvas) {
        const terminal::Rgb rgb = basic.rgb(c);
        nearest.push_back({rgb.red, rgb.green, rgb.blue});
    }
    const ScreenPixels want = paletteIndices(nearest);
    ScreenPixels shown{};
    std::size_t wrong = framebufferSize;
    // Braille keeps two colours a 2 x 4 block: a few pixels where three meet lose theirs.
    for (int i = 0; i < 200 && wrong > framebufferSize / 100; ++i) {
        std::this_thread::sleep_for(50ms);
        const std::string capture = runCommand(tmux + "capture-pane -p -e -N -t app");
        shown = paletteIndices(braillePixels(parseCapture(capture, 200, 60), 1, {20, 0, 60}));
        wrong = differences(shown, want);
    }
    writeIndexedPng(capturePath("terminal-screen"), shown);
    EXPECT_LE(wrong, framebufferSize / 100) << "the pane is in " << capturePath("terminal-screen");

    runCommand(tmux + "send-keys -t app q");
    std::string text;
    for (int i = 0; i < 100 && text.find("the shell again") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        text = runCommand(tmux + "capture-pane -p -t app");
    }
    EXPECT_EQ(text.rfind("the shell again", 0), 0u) << "the next line at the top:\n" << text;
    EXPECT_EQ(text.find("\xe2\xa0"), std::string::npos) << "nothing of the picture left:\n" << text;
    runCommand("screen -S " + session + " -X quit");
    runCommand(tmux + "kill-server");
}

} // namespace
} // namespace quildot::testing
