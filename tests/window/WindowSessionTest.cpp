// The real binary in a window on a private X server, typed into with xdotool as a person would,
// its window captured and compared with the same session run in process.
#include "support/EditorHarness.h"
#include "support/GoldenImage.h"
#include "support/PaintedSession.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace quildot::testing {
namespace {

const char* const title = "QUILDOT";

// Runs code with the working directory set to `dir`, as the real binary runs in its own.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~WorkingDirectory() { std::filesystem::current_path(previous_); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// The painted session: a 12 x 8 grid, two colours painted with the arrows, saved as "pic". The
// same keys as X key names for xdotool and as the pairs the window makes of them.
const std::vector<std::string> sessionKeys{
    "space",                                                   // the title
    "g",      "1",     "2",      "Return", "8",      "Return", // grid 12 x 8
    "c",      "4",     "Return",                               // colour 4
    "Return",                                                  // draw mode on
    "Right",  "Right", "Down",   "Down",   "Left",             // paint
    "c",      "1",     "4",      "Return",                     // colour 14
    "Down",   "Down",  "Right",  "Right",  "Right",  "Up",     // paint
    "s",      "p",     "i",      "c",      "Return",           // save as pic
};

struct InProcessRun {
    ScreenPixels pixels{};
    std::pair<std::string, std::string> file;
};

// The session in process, at a terminal: its keys typed by `type`.
InProcessRun runInProcess(void (*type)(ScriptedBackend&) = typePaintedSession) {
    TempDir dir;
    InProcessRun run;
    {
        WorkingDirectory inside(dir.path());
        EditorHarness h;
        type(h.keys);
        h.run();
        run.pixels = h.pixels();
    }
    run.file = savedFile(dir.path());
    return run;
}

const std::filesystem::path goldenDir = QUILDOT_GOLDEN_DIR;

// The contents of every kept copy under the state folder `state`.
std::vector<std::string> keptCopies(const std::filesystem::path& state) {
    const std::filesystem::path kept = state / "quildot" / "kept";
    std::vector<std::string> copies;
    if (!std::filesystem::exists(kept)) return copies;
    for (const auto& entry : std::filesystem::directory_iterator(kept)) {
        std::ifstream in(entry.path(), std::ios::binary);
        copies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return copies;
}

// The picture after the keys space, Enter, Right: 25 x 25 with cell (1, 0) painted 15.
std::string paintedPicture() {
    std::vector<std::int16_t> cells(625, 0);
    cells[1] = 15;
    return pictureFile(25, 25, cells);
}

TEST(WindowSession, InProcessRunOfThePaintedSession) {
    const InProcessRun run = runInProcess();
    expectMatchesGolden(run.pixels, "window-session");
    EXPECT_FALSE(run.file.first.empty()) << "the picture was saved";
}

TEST(WindowSession, TypedSessionShowsTheSamePictureAndSavesTheSameFile) {
    const InProcessRun expected = runInProcess();
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path());
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u) << "no window";
    x.typeKeys(window, sessionKeys);

    const Unscaled shown = captureUntil(x, window, expected.pixels);
    EXPECT_EQ(shown.unknown, 0) << "colours outside the palette at pixel centres";
    const int differing = differingPixels(shown.pixels, expected.pixels);
    EXPECT_EQ(differing, 0);
    if (differing != 0)
        writeIndexedPng(dir.path() / ".." / "window-session-CAPTURED.png", shown.pixels);
    const ScreenPixels golden = readIndexedPng(goldenDir / "window-session.png");
    EXPECT_EQ(differingPixels(shown.pixels, golden), 0) << "window and golden image differ";

    x.typeKeys(window, {"q"});
    EXPECT_EQ(program.waitForExit(5s), 0) << "standard error: " << dir.read("stderr.txt");
    EXPECT_FALSE(x.hasWindow(title)) << "the picture is gone";
    EXPECT_EQ(savedFile(dir.path()), expected.file);
}

TEST(WindowSession, CtrlCAtAPromptBreaksThenOneKeyEnds) {
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path());
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u);
    x.typeKeys(window, {"space", "c", "1", "ctrl+c"});
    const int breakRow = waitForText(x, window, "= 1*Break*");
    EXPECT_NE(breakRow, 0) << "\"*Break*\" right behind the typed text";
    EXPECT_NE(waitForText(x, window, "Hit any key to return to system"), 0);
    EXPECT_EQ(program.waitForExit(300ms), std::nullopt) << "it waits for a key";
    x.typeKeys(window, {"x"});
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_FALSE(x.hasWindow(title));
}

// The close button ends the program normally wherever it waits: in the command loop, at a
// prompt, and in the wait for a key after a break.
TEST(WindowSession, CloseButtonEndsTheProgramWhereverItWaits) {
    struct Where {
        const char* name;
        std::vector<std::string> keys;
        const char* shows;
    };
    const Where places[] = {
        {"command loop", {"space"}, "Command :"},
        {"prompt", {"space", "c"}, "Color No."},
        {"key wait after a break", {"space", "c", "ctrl+c"}, "Hit any key"},
    };
    XServer x;
    for (const Where& place : places) {
        TempDir dir;
        WindowProgram program(x, dir.path());
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u) << place.name;
        x.typeKeys(window, place.keys);
        ASSERT_NE(waitForText(x, window, place.shows), 0) << place.name;
        x.requestClose(window);
        EXPECT_EQ(program.waitForExit(5s), 0) << place.name;
        EXPECT_FALSE(x.hasWindow(title)) << place.name;
    }
}

TEST(WindowSession, TerminatingSignalsEndTheProgramNormally) {
    XServer x;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        TempDir dir;
        WindowProgram program(x, dir.path());
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        x.typeKeys(window, {"space", "c"});
        ASSERT_NE(waitForText(x, window, "Color No."), 0);
        ::kill(program.pid(), signal);
        EXPECT_EQ(program.waitForExit(5s), 0) << "signal " << signal;
    }
}

// Closing the window throws the picture away: a changed one is kept first, in the state folder,
// as the bytes its Save would write; an unchanged one is not.
TEST(WindowSession, ClosingTheWindowKeepsAChangedPicture) {
    XServer x;
    for (const bool paint : {true, false}) {
        TempDir dir;
        TempDir state;
        WindowProgram program(x, dir.path(), {"XDG_STATE_HOME=" + state.path().string()});
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        if (paint) {
            x.typeKeys(window, {"space", "Return", "Right", "c"}); // cell (1, 0) painted 15
        } else {
            x.typeKeys(window, {"space", "c"});
        }
        ASSERT_NE(waitForText(x, window, "Color No."), 0);
        x.requestClose(window);
        EXPECT_EQ(program.waitForExit(5s), 0);
        const std::vector<std::string> copies = keptCopies(state.path());
        if (!paint) {
            EXPECT_TRUE(copies.empty()) << "nothing changed, nothing kept";
            continue;
        }
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_EQ(copies[0], paintedPicture());
    }
}

// A connection to the X server that breaks under the program (the server crashed, or the
// program cut off as xkill does) lets nothing be shown any more: the program ends at once with
// status 1 and one line on standard error, and keeps the changed picture first.
TEST(WindowSession, ALostConnectionKeepsAChangedPicture) {
    for (const bool serverCrashed : {true, false}) {
        SCOPED_TRACE(serverCrashed ? "the server crashed" : "the client killed");
        XServer x;
        TempDir dir;
        TempDir state;
        WindowProgram program(x, dir.path(), {"XDG_STATE_HOME=" + state.path().string()});
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        x.typeKeys(window, {"space", "Return", "Right", "c"}); // cell (1, 0) painted 15
        ASSERT_NE(waitForText(x, window, "Color No."), 0);
        if (serverCrashed) {
            x.crash();
        } else {
            x.killClient(window);
        }
        EXPECT_EQ(program.waitForExit(5s), 1);
        const std::vector<std::string> copies = keptCopies(state.path());
        ASSERT_EQ(copies.size(), 1U);
        EXPECT_EQ(copies[0], paintedPicture());
        EXPECT_EQ(dir.read("stderr.txt"), "quildot: the connection to the window system is lost\n");
    }
}

// Redirected standard input with a window: the keys are the bytes of the input, and while the
// program waits for the next byte the window still shows the picture and answers its close
// button; the end of the input ends the program.
TEST(WindowSession, KeysFromRedirectedInputWhileTheWindowStaysLive) {
    XServer x;
    {
        TempDir dir;
        WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Pipe);
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        program.feed(" g");
        EXPECT_NE(waitForText(x, window, "Width  ="), 0) << "shown while it waits for input";
        EXPECT_EQ(program.waitForExit(200ms), std::nullopt);
        x.requestClose(window);
        EXPECT_EQ(program.waitForExit(5s), 0);
    }
    {
        TempDir dir;
        WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Pipe);
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        program.feed(" ");
        EXPECT_NE(waitForText(x, window, "Command :"), 0);
        program.endInput();
        EXPECT_EQ(program.waitForExit(5s), 0);
        EXPECT_FALSE(x.hasWindow(title));
    }
}

TEST(WindowSession, BeepIsAShortSquareWave) {
    XServer x;
    TempDir dir;
    const auto recording = dir.path() / "tone.raw";
    WindowProgram program(x, dir.path(),
                          {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + recording.string()});
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u);
    x.typeKeys(window, {"space", "c", "Up"}); // Up at a prompt beeps
    std::this_thread::sleep_for(700ms);
    ::kill(program.pid(), SIGTERM);
    ASSERT_EQ(program.waitForExit(5s), 0);

    // The disk driver writes what the device plays, silence included: 16-bit mono at 44.1 kHz.
    std::ifstream in(recording, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const std::size_t count = bytes.size() / 2;
    ASSERT_GT(count, 0u) << "no sound device was opened";
    int sounding = 0;
    int rises = 0;
    std::int16_t previous = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + 2 * i, 2);
        if (sample != 0) ++sounding;
        if (previous < 0 && sample > 0) ++rises;
        if (sample != 0) previous = sample;
    }
    const double seconds = sounding / 44100.0;
    EXPECT_NEAR(seconds, 0.2, 0.01);
    EXPECT_NEAR(rises / seconds, 800, 40) << "about 800 Hz";
}

// Without a sound card the beep is silent, and silent on standard error too: ALSA's library
// reports the missing card in a dozen lines there unless told not to. With SDL's own choice of
// sound driver and with ALSA's, on a card that exists nowhere.
TEST(WindowSession, BeepWithoutASoundCardWritesNothing) {
    XServer x;
    for (const char* driver : {"", "alsa"}) {
        SCOPED_TRACE(*driver == '\0' ? "SDL's choice" : driver);
        TempDir dir;
        WindowProgram program(x, dir.path(),
                              {std::string("SDL_AUDIODRIVER=") + driver, "ALSA_CARD=nosuchcard"});
        const unsigned long window = x.waitForWindow(title);
        ASSERT_NE(window, 0u);
        x.typeKeys(window, {"space", "c", "Up"}); // Up at a prompt beeps
        ASSERT_NE(waitForText(x, window, "Color No."), 0);
        std::this_thread::sleep_for(300ms);
        ::kill(program.pid(), SIGTERM);
        ASSERT_EQ(program.waitForExit(5s), 0);
        EXPECT_EQ(dir.read("stderr.txt"), "");
    }
}

// The desktop's session: the title, a 5 x 5 grid, light red painted with the arrows, saved as
// "dot".
const std::vector<std::string> desktopKeys{
    "space", "g",     "5",    "Return", "5",    "Return", "c", "1", "2", "Return", "Return",
    "Right", "Right", "Down", "Down",   "Left", "Up",     "s", "d", "o", "t",      "Return",
};

void typeDesktopSession(ScriptedBackend& keys) {
    const KeyPair right{224, 77};
    const KeyPair left{224, 75};
    const KeyPair up{224, 72};
    const KeyPair down{224, 80};
    keys.type(" g5\r5\rc12\r\r");
    keys.type({right, right, down, down, left, up});
    keys.type("sdot\r");
}

// Started as a desktop menu starts a program (no terminal, standard input /dev/null, output
// into a log) with --desktop, the window is the console: the same screen as the session at a
// terminal, texts included, the same file, and nothing in the log.
TEST(DesktopLaunch, TheWindowIsTheConsole) {
    const InProcessRun expected = runInProcess(typeDesktopSession);
    expectMatchesGolden(expected.pixels, "desktop-session");
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached, {"--desktop"});
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u) << "no window; the log: " << dir.read("stderr.txt");
    const std::pair<std::string, std::string> appId{"org.quildot.Quildot", "org.quildot.Quildot"};
    EXPECT_EQ(x.windowClass(window), appId) << "the desktop entry's StartupWMClass";
    EXPECT_EQ(waitForText(x, window, "QUILDOT Ver 0.1"), 3) << "the title is drawn";
    x.typeKeys(window, desktopKeys);

    const Unscaled shown = captureUntil(x, window, expected.pixels);
    EXPECT_EQ(shown.unknown, 0);
    const int differing = differingPixels(shown.pixels, expected.pixels);
    EXPECT_EQ(differing, 0);
    if (differing != 0)
        writeIndexedPng(dir.path() / ".." / "desktop-session-CAPTURED.png", shown.pixels);

    x.typeKeys(window, {"q"});
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_FALSE(x.hasWindow(title));
    EXPECT_EQ(savedFile(dir.path()), expected.file);
    EXPECT_EQ(dir.read("stderr.txt"), "") << "the log stays empty";
}

// After a break the end sequence asks its key in the window, as at a terminal, however the
// program was started; the log stays empty.
TEST(DesktopLaunch, BreakWaitsForAKeyInTheWindow) {
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached, {"--desktop"});
    const unsigned long window = x.waitForWindow(title);
    ASSERT_NE(window, 0u);
    x.typeKeys(window, {"space", "c", "7", "ctrl+c"});
    EXPECT_NE(waitForText(x, window, "= 7*Break*"), 0);
    EXPECT_NE(waitForText(x, window, "Hit any key to return to system"), 0);
    EXPECT_EQ(program.waitForExit(300ms), std::nullopt) << "it waits for a key";
    x.typeKeys(window, {"x"});
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

// The same start without --desktop keeps the rules of redirected input: the keys are the bytes
// of /dev/null, so the title's wait for a key meets the end of input and the program ends at
// once, normally; the title's texts went to standard output, the log.
TEST(DesktopLaunch, WithoutTheOptionTheKeysAreStandardInput) {
    XServer x;
    TempDir dir;
    WindowProgram program(x, dir.path(), {}, WindowProgram::Input::Detached);
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_EQ(dir.read("stderr.txt"), "QUILDOT Ver 0.1\r\nProgrammed by: Tovrinel\r\n");
    EXPECT_EQ(savedFile(dir.path()).first, "");
}

} // namespace
} // namespace quildot::testing
