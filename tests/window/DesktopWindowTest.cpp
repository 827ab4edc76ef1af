// The window on a desktop: its first size under a window manager with a work area, and the
// Compose table left out only where it cannot change a typed character.
// GoogleTest before Xlib, whose macro None would clash with its names.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "platform/window/ComposeTable.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <array>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename Condition> bool waitUntil(Condition condition) {
    const auto deadline = Clock::now() + 10s;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

struct ScreenCase {
    const char* screen;
    int panel;         // pixels of panel along the bottom
    int width, height; // the first window size expected
};

TEST(FirstWindowSize, FitsTheWorkAreaFrameAndAll) {
    // openbox frames a window with a 20-pixel title bar and borders of 1 (5 below).
    const ScreenCase cases[] = {
        {"1920x1200x24", 0, 1280, 960}, // 1600 x 1200 would push its key line off the screen
        {"1920x1080x24", 30, 1280, 960},
        {"1366x768x24", 30, 640, 480}, // 960 x 720 fits 738 rows only without its frame
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.screen);
        XServer x(c.screen);
        const Desktop desktop(x, c.panel);
        const TempDir dir;
        WindowProgram program(x, dir.path(), {"QUILDOT_KEEP=0"});
        const unsigned long window = x.waitForWindow("QUILDOT");
        ASSERT_NE(window, 0U) << "no window";
        ::Display* display = x.display();
        std::optional<std::vector<long>> frame;
        ASSERT_TRUE(waitUntil([&] {
            frame = cardinals(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
            return frame && frame->size() == 4;
        }));
        XWindowAttributes attributes{};
        ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
        int left = 0;
        int top = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top,
                              &child);
        EXPECT_EQ(attributes.width, c.width);
        EXPECT_EQ(attributes.height, c.height);
        const std::vector<long> area = desktop.workArea().value();
        const long frameLeft = left - (*frame)[0];
        const long frameTop = top - (*frame)[2];
        const long frameRight = left + attributes.width + (*frame)[1];
        const long frameBottom = top + attributes.height + (*frame)[3];
        EXPECT_GE(frameLeft, area[0]);
        EXPECT_GE(frameTop, area[1]);
        EXPECT_LE(frameRight, area[0] + area[2]);
        EXPECT_LE(frameBottom, area[1] + area[3]) << "the bottom rows are off the work area";
        x.requestClose(window);
        EXPECT_EQ(program.waitForExit(10s), 0);
    }
}

// The dead keys of French and German layouts, and a user's own sequence, type the same
// characters whether the program decides about the Compose table or the table is named outright.
struct TypingCase {
    const char* layout;
    std::vector<std::string> keys; // the file name typed at Save
    std::string file;              // what the Save makes
    bool ownTable = false;         // a user's table with "q q" for é
};

TEST(ComposeTable, DeadKeysTypeTheSameCharactersWithAndWithoutIt) {
    XServer x;
    const TempDir tables;
    tables.write("own", "<q> <q> : \"\xC3\xA9\" eacute\n");
    const std::string system = "/usr/share/X11/locale/en_US.UTF-8/Compose";
    const TypingCase cases[] = {
        {"us", {"c", "a", "f", "e"}, "CAFE"},
        {"de", {"c", "a", "f", "dead_acute", "e"}, "CAF\xC3\xA9"},
        {"fr",
         {"c", "a", "f", "dead_circumflex", "e", "dead_diaeresis", "e"},
         "CAF\xC3\xAA\xC3\xAB"},
        {"us", {"c", "a", "f", "q", "q"}, "CAF\xC3\xA9", true}, // kept though us has no dead key
    };
    for (const TypingCase& c : cases) {
        ASSERT_EQ(x.run({"setxkbmap", c.layout}), 0) << "setxkbmap (apt-get install x11-xkb-utils)";
        for (const bool namedOutright : {false, true}) {
            if (c.ownTable && namedOutright) continue;
            SCOPED_TRACE(std::string(c.layout) + (namedOutright ? ", the table named" : ""));
            const TempDir dir;
            std::vector<std::string> environment{"LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                                                 "HOME=" + tables.path().string(),
                                                 "QUILDOT_KEEP=0"};
            if (namedOutright) environment.push_back("XCOMPOSEFILE=" + system);
            if (c.ownTable)
                environment.push_back("XCOMPOSEFILE=" + (tables.path() / "own").string());
            WindowProgram program(x, dir.path(), environment);
            const unsigned long window = x.waitForWindow("QUILDOT");
            ASSERT_NE(window, 0U) << "no window";
            std::vector<std::string> keys{"space", "s"};
            keys.insert(keys.end(), c.keys.begin(), c.keys.end());
            keys.insert(keys.end(), {"Return", "Q"}); // "q" would begin the own sequence
            x.typeKeys(window, keys);
            EXPECT_EQ(program.waitForExit(10s), 0);
            std::vector<std::string> made;
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                if (entry.path().filename() != "stderr.txt")
                    made.push_back(entry.path().filename());
            }
            EXPECT_EQ(made, std::vector<std::string>{c.file});
        }
    }
}

// Left out only on a keyboard without a key that could begin a sequence, and never over a
// user's own table; `restore` leaves the environment as it was.
TEST(ComposeTable, LeftOutOnlyWhereNoKeyCanCompose) {
    XServer x;
    const TempDir home;
    const char* savedDisplay = std::getenv("DISPLAY");
    const std::string previousDisplay = savedDisplay != nullptr ? savedDisplay : "";
    ::setenv("DISPLAY", x.name().c_str(), 1);
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::unsetenv("XCOMPOSEFILE");
    struct Case {
        const char* layout;
        bool skipped;
    };
    for (const Case& c :
         {Case{"us", true}, Case{"de", false}, Case{"fr", false}, Case{"us,de", false}}) {
        ASSERT_EQ(x.run({"setxkbmap", c.layout}), 0);
        ComposeTableSkip skip;
        EXPECT_EQ(skip.skipped(), c.skipped) << c.layout;
        const char* named = std::getenv("XCOMPOSEFILE");
        EXPECT_EQ(named != nullptr, c.skipped) << c.layout;
        skip.restore();
        EXPECT_EQ(std::getenv("XCOMPOSEFILE"), nullptr) << c.layout;
    }
    ASSERT_EQ(x.run({"setxkbmap", "us"}), 0);
    ::setenv("XCOMPOSEFILE", "/somewhere/own", 1);
    {
        ComposeTableSkip skip;
        EXPECT_FALSE(skip.skipped());
    }
    EXPECT_STREQ(std::getenv("XCOMPOSEFILE"), "/somewhere/own");
    ::unsetenv("XCOMPOSEFILE");
    std::ofstream(home.path() / ".XCompose") << "<q> <q> : \"x\"\n";
    EXPECT_FALSE(ComposeTableSkip().skipped()) << "~/.XCompose is the user's own";
    ::setenv("DISPLAY", previousDisplay.c_str(), 1);
}

// As a file manager's "Open with" starts it: the window loads the file and saves beside it.
TEST(DesktopLaunch, OpensTheFileGivenAndSavesBesideIt) {
    XServer x;
    const TempDir dir;
    fs::create_directory(dir.path() / "art");
    const std::string heart = pictureFile(3, 2, {1, 2, 3, 4, 5, 6});
    dir.write("art/heart", heart);
    WindowProgram program(x, dir.path(), {"QUILDOT_KEEP=0"}, WindowProgram::Input::Detached,
                          {"--desktop", (dir.path() / "art" / "heart").string()});
    const unsigned long window = x.waitForWindow("QUILDOT");
    ASSERT_NE(window, 0U) << "no window; the log: " << dir.read("stderr.txt");
    x.typeKeys(window, {"space", "s", "c", "o", "p", "y", "Return", "q"});
    EXPECT_EQ(program.waitForExit(10s), 0);
    EXPECT_EQ(dir.read("art/COPY"), heart) << "the loaded picture, saved in the file's folder";
    EXPECT_FALSE(fs::exists(dir.path() / "COPY"));
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

} // namespace
} // namespace quildot::testing
