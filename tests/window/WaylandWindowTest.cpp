// The window under a Wayland compositor (weston): its own, not XWayland's, with the same keys
// and files; and a compositor the window cannot use (no seat) is no window system at all.
// GoogleTest before Xlib, whose macro None would clash with its names.
// clang-format off
#include <gtest/gtest.h>
// clang-format on

#include "support/RunningSession.h"
#include "support/Session.h"
#include "window/WindowTestKit.h"

#include <X11/Xlib.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quildot::testing {
namespace {

namespace fs = std::filesystem;

// weston on its own runtime folder for the test's lifetime: on its X11 backend, as a window of
// `x` (what xdotool types into it reaches the focused Wayland window), or headless, with no
// input devices and so no seat.
class Weston {
public:
    Weston(const XServer* x, const fs::path& runtime) : socket_(runtime / "wayland-test") {
        ::chmod(runtime.c_str(), 0700);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0); // with the clients it starts (its shell, its keyboard)
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            ::unsetenv("WAYLAND_DISPLAY");
            if (x != nullptr) ::setenv("DISPLAY", x->name().c_str(), 1);
            const char* backend =
                x != nullptr ? "--backend=x11-backend.so" : "--backend=headless-backend.so";
            ::execlp("weston", "weston", backend, "--socket=wayland-test", "--idle-time=0",
                     "--width=1024", "--height=768", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Weston() {
        ::kill(-pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    Weston(const Weston&) = delete;
    Weston& operator=(const Weston&) = delete;

    // Whether its socket is there within 10 s; false where weston is not installed.
    bool ready() const {
        bool ended = false;
        const bool listening = waitUntil(10s, [&] {
            int status = 0;
            ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
            return ended || fs::exists(socket_);
        });
        return listening && !ended;
    }

private:
    fs::path socket_;
    pid_t pid_ = -1;
};

// weston's output window: the one window on the server, mapped once weston is up (its name is
// only in _NET_WM_NAME, which XFetchName does not read).
unsigned long waitForOutputWindow(const XServer& x) {
    unsigned long found = 0;
    waitUntil(
        10s,
        [&] {
            ::Window root = 0;
            ::Window parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(x.display(), DefaultRootWindow(x.display()), &root, &parent, &children,
                           &count) != 0) {
                for (unsigned int i = 0; i < count && found == 0; ++i) {
                    XWindowAttributes attributes{};
                    if (XGetWindowAttributes(x.display(), children[i], &attributes) != 0 &&
                        attributes.map_state == IsViewable) {
                        found = children[i];
                    }
                }
                if (children != nullptr) XFree(children);
            }
            return found != 0;
        },
        20ms);
    return found;
}

// The window's keys: the title key, draw mode, a painting move right, Save as "abc", then Q.
TEST(WaylandWindow, StartKeysSaveAndQuit) {
    XServer x;
    const TempDir runtime;
    const Weston weston(&x, runtime.path());
    if (!weston.ready()) GTEST_SKIP() << "no weston here (Debian's package weston)";
    const unsigned long output = waitForOutputWindow(x);
    ASSERT_NE(output, 0u);
    const TempDir dir;
    // DISPLAY empty: the window can only be the compositor's own. In sanitizer builds what the
    // Wayland client libraries (libwayland, libdecor and its plugin, fontconfig) keep until the
    // end, some of it in plugins already unloaded then, is not the program's.
    WindowProgram program(x, dir.path(),
                          {"DISPLAY=", "WAYLAND_DISPLAY=wayland-test",
                           "XDG_RUNTIME_DIR=" + runtime.path().string(),
                           "ASAN_OPTIONS=detect_leaks=0"},
                          WindowProgram::Input::Detached, {"--desktop"});
    // The window is up once a Save after the title key has written its file; keys typed before
    // it is up reach no window.
    // Each round of keys gets 300 ms to be saved before the next is typed.
    waitUntil(20s, [&] {
        if (program.waitForExit(0ms)) return true;
        x.typeKeys(output, {"space", "s", "p", "Return"});
        return waitUntil(
            300ms, [&] { return fs::exists(dir.path() / "P"); }, 20ms);
    });
    ASSERT_EQ(program.waitForExit(0ms), std::nullopt) << dir.read("stderr.txt");
    ASSERT_TRUE(fs::exists(dir.path() / "P")) << "no window took the keys";
    // The first key to reach the window may have been any of a round's, and one that was the
    // title key leaves the Return after it to switch draw mode on: a move and a Save tell.
    std::vector<std::int16_t> cells(625, 0);
    cells[1] = 15;
    const std::string painted = pictureFile(25, 25, cells);
    const auto waitForFile = [&](const std::string& name) {
        waitUntil(
            5s, [&] { return dir.read(name).size() == painted.size(); }, 20ms);
        return dir.read(name);
    };
    x.typeKeys(output, {"Right", "s", "d", "Return"});
    const std::string moved = waitForFile("D");
    if (moved == painted) {
        x.typeKeys(output, {"s", "a", "b", "c", "Return"}); // draw mode was on: it painted
    } else {
        EXPECT_TRUE(moved == dir.read("P")) << "D holds " << moved.size() << " bytes";
        x.typeKeys(output, {"Left", "Return", "Right", "s", "a", "b", "c", "Return"});
    }
    waitUntil(
        5s, [&] { return dir.read("ABC") == painted; }, 20ms);
    EXPECT_TRUE(dir.read("ABC") == painted) << "ABC holds " << dir.read("ABC").size() << " bytes";
    x.typeKeys(output, {"q"});
    EXPECT_EQ(program.waitForExit(5s), 0);
    EXPECT_EQ(dir.read("stderr.txt"), "");
}

// A headless compositor has no seat: the program goes on as without a window system (off-screen
// for redirected keys, a line and status 1 for --desktop), never a fault.
TEST(WaylandWindow, ACompositorWithoutASeatIsNoWindowSystem) {
    const TempDir runtime;
    const Weston weston(nullptr, runtime.path());
    if (!weston.ready()) GTEST_SKIP() << "no weston here (Debian's package weston)";
    const TempDir dir;
    RunningSession::Options options;
    options.captureErrors = true;
    options.environment = {{"WAYLAND_DISPLAY", "wayland-test"},
                           {"XDG_RUNTIME_DIR", runtime.path().string()},
                           {"SDL_VIDEODRIVER", "wayland"}};
    {
        RunningSession session("xq", dir.path(), options);
        EXPECT_EQ(session.waitFor(20s), 0) << session.errors();
        EXPECT_TRUE(session.output().starts_with("QUILDOT Ver 0.1")) << session.output();
    }
    options.arguments = {"--desktop"};
    RunningSession session("xq", dir.path(), options);
    EXPECT_EQ(session.waitFor(20s), 1);
    EXPECT_NE(session.errors().find("no window system answers"), std::string::npos)
        << session.errors();
}

} // namespace
} // namespace quildot::testing
