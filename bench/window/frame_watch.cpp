// Measures a windowed program from outside, through the X server, so the program needs no hook
// of its own: when its window maps, when its first frame reaches the window (the first X Damage
// report on it), how many frames it shows, its CPU time and its peak memory.
//
//   frame_watch start -- PROGRAM...          exec -> window mapped, exec -> first frame, peak RSS
//   frame_watch idle SECONDS -- PROGRAM...   CPU used while the window waits for a key
//   frame_watch burst KEYS -- PROGRAM...     KEYS arrow keys in draw mode: time until the last
//                                            frame, frames shown
//   frame_watch press ROUNDS -- PROGRAM...   a key and a click of the pointer in turn, each sent
//                                            with XTest: the time from each to the first frame,
//                                            as medians (the program needs --pointer),
//                                            then as many clicks on the panel's swatches
//
// Runs on the X server of DISPLAY; the program gets a pseudo-terminal as standard input and
// output, as at a person's keyboard, or with --detached before the -- none at all, as a desktop
// menu starts it (a new session, standard input and output /dev/null). Keys are typed with
// xdotool. Each line of output is "name value" pairs, for the scripts in bench/.
#include "platform/window/WindowLayout.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point end = Clock::now()) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "frame_watch: %s\n", what);
    std::exit(2);
}

struct Watch {
    Display* display = nullptr;
    int damageEvent = 0;
    Window window = 0; // the program's mapped window
    Clock::time_point mapped{};
    long frames = 0; // damage reports on it
    Clock::time_point lastFrame{};
    Clock::time_point firstFrame{};
    int terminal = -1;
    pid_t pid = -1;
    Clock::time_point started{};
    bool panel = false; // the program was started with --pointer: the palette panel is shown
};

// Starts the program on a pseudo-terminal (`terminal` its other side), or detached: a new session
// with /dev/null for standard input and output and no terminal (`terminal` -1).
pid_t spawn(char** argv, bool detached, int& terminal) {
    std::string name;
    if (!detached) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) fail("no pty");
        name = ::ptsname(terminal);
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int side = ::open(detached ? "/dev/null" : name.c_str(), O_RDWR);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(side, 0);
        ::dup2(side, 1);
        ::dup2(quiet, 2);
        ::execvp(argv[0], argv);
        ::_exit(127);
    }
    if (!detached) ::fcntl(terminal, F_SETFL, ::fcntl(terminal, F_GETFL) | O_NONBLOCK);
    return pid;
}

// Handles X events for up to `ms` milliseconds, or until `done` says so.
template <typename Done> void pumpFor(Watch& w, double ms, Done done) {
    const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double, std::milli>(ms));
    while (!done()) {
        char drop[4096];
        while (w.terminal >= 0 && ::read(w.terminal, drop, sizeof drop) > 0) {
        }
        while (XPending(w.display) > 0) {
            XEvent event;
            XNextEvent(w.display, &event);
            const auto now = Clock::now();
            if (event.type == CreateNotify &&
                event.xcreatewindow.parent == DefaultRootWindow(w.display)) {
                XDamageCreate(w.display, event.xcreatewindow.window, XDamageReportRawRectangles);
            } else if (event.type == MapNotify && w.window == 0) {
                w.window = event.xmap.window;
                w.mapped = now;
            } else if (event.type == w.damageEvent + XDamageNotify) {
                const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
                if (damage.more) continue; // one report per drawing operation
                if (w.frames == 0) w.firstFrame = now;
                ++w.frames;
                w.lastFrame = now;
            }
        }
        if (done()) return; // not a sleep to the deadline once what was waited for came
        const double left = msSince(Clock::now(), until);
        if (left <= 0) return;
        pollfd fd{ConnectionNumber(w.display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left) + 1);
    }
}

// Waits until no frame arrived for `quietMs`.
void waitQuiet(Watch& w, double quietMs) {
    for (;;) {
        const long before = w.frames;
        pumpFor(w, quietMs, [] { return false; });
        if (w.frames == before) return;
    }
}

void xdotool(Window window, const std::vector<std::string>& keys, const char* delay) {
    std::vector<std::string> args{"xdotool", "windowfocus", "--sync", std::to_string(window),
                                  "key",     "--delay",     delay};
    args.insert(args.end(), keys.begin(), keys.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
        fail("cannot run xdotool");
    }
    ::waitpid(child, nullptr, 0);
}

double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::stol(field); // utime, stime
    }
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Sends one input with XTest and waits for the frame it causes: the milliseconds in between.
template <typename Send> double inputToFrame(Watch& w, Send send) {
    waitQuiet(w, 100);
    const long before = w.frames;
    const auto from = Clock::now();
    send();
    XFlush(w.display);
    pumpFor(w, 2000, [&] { return w.frames > before; });
    return w.frames > before ? msSince(from, w.lastFrame) : -1;
}

// The root position of a point of the window.
std::pair<int, int> onScreen(Watch& w, int x, int y) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(w.display, w.window, DefaultRootWindow(w.display), x, y, &rootX, &rootY,
                          &child);
    return {rootX, rootY};
}

quildot::WindowLayout layoutOf(Watch& w) {
    XWindowAttributes a{};
    XGetWindowAttributes(w.display, w.window, &a);
    return quildot::layOutWindow(a.width, a.height, w.panel);
}

// The root position of the middle of canvas cell (x, y), the picture at 4:3 in the window.
std::pair<int, int> cellOnScreen(Watch& w, int x, int y) {
    const quildot::PictureBox box = layoutOf(w).picture;
    return onScreen(w, box.x + (5 * x + 3) * box.width / 320,
                    box.y + (5 * y + 3) * box.height / 200);
}

// The root position of the middle of the panel's swatch of `colour`.
std::pair<int, int> swatchOnScreen(Watch& w, int colour) {
    const quildot::PanelRect r = layoutOf(w).panel->swatch(colour);
    return onScreen(w, r.x + r.width / 2, r.y + r.height / 2);
}

// A click of the primary button at a root position: the time from its press to the frame.
double clickToFrame(Watch& w, std::pair<int, int> at) {
    XTestFakeMotionEvent(w.display, -1, at.first, at.second, 0);
    XSync(w.display, False);
    const double ms = inputToFrame(w, [&] { XTestFakeButtonEvent(w.display, 1, True, 0); });
    XTestFakeButtonEvent(w.display, 1, False, 0);
    XSync(w.display, False);
    return ms;
}

long endAndMaxRss(Watch& w) {
    ::kill(w.pid, SIGTERM);
    int status = 0;
    rusage usage{};
    if (::wait4(w.pid, &status, 0, &usage) != w.pid) return -1;
    return usage.ru_maxrss; // kB, as /usr/bin/time -v reports it
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fail("usage: frame_watch start|idle SECONDS|burst KEYS [--detached] -- PROGRAM...");
    }
    const std::string mode = argv[1];
    int separatorAt = mode == "start" ? 2 : 3;
    const bool detached = separatorAt < argc && std::strcmp(argv[separatorAt], "--detached") == 0;
    if (detached) ++separatorAt;
    const int programAt = separatorAt + 1;
    if (argc <= programAt || std::strcmp(argv[separatorAt], "--") != 0) fail("missing --");
    const double amount = mode == "start" ? 0 : std::atof(argv[2]);

    Watch w;
    w.display = XOpenDisplay(nullptr);
    if (w.display == nullptr) fail("no X display");
    int damageError = 0;
    if (!XDamageQueryExtension(w.display, &w.damageEvent, &damageError)) fail("no DAMAGE");
    XSelectInput(w.display, DefaultRootWindow(w.display), SubstructureNotifyMask);
    XSync(w.display, False);

    for (int i = programAt; i < argc; ++i)
        w.panel = w.panel || std::strcmp(argv[i], "--pointer") == 0;
    w.started = Clock::now();
    w.pid = spawn(argv + programAt, detached, w.terminal);
    pumpFor(w, 10000, [&] { return w.frames > 0; });
    if (w.frames == 0) fail("no frame within 10 s");
    const double mappedMs = msSince(w.started, w.mapped);
    const double firstFrameMs = msSince(w.started, w.firstFrame);

    if (mode == "start") {
        waitQuiet(w, 200);
        std::printf("mapped_ms %.1f first_frame_ms %.1f max_rss_kb %ld\n", mappedMs, firstFrameMs,
                    endAndMaxRss(w));
    } else if (mode == "idle") {
        xdotool(w.window, {"space"}, "30"); // past the title, into the command loop
        waitQuiet(w, 500);
        const double before = cpuSeconds(w.pid);
        const auto from = Clock::now();
        pumpFor(w, amount * 1000, [] { return false; });
        const double used = cpuSeconds(w.pid) - before;
        std::printf("idle_s %.1f cpu_s %.3f cpu_percent %.2f threads %s\n", msSince(from) / 1000,
                    used, 100 * used / (msSince(from) / 1000),
                    std::to_string(std::distance(std::filesystem::directory_iterator(
                                                     "/proc/" + std::to_string(w.pid) + "/task"),
                                                 std::filesystem::directory_iterator{}))
                        .c_str());
        endAndMaxRss(w);
    } else if (mode == "burst") {
        // Past the title, a 30 x 30 grid, draw mode on; then Right and Left in turn, every one
        // a move that paints.
        xdotool(w.window, {"space", "g", "3", "0", "Return", "3", "0", "Return", "Return"}, "30");
        waitQuiet(w, 500);
        std::vector<std::string> keys;
        for (int i = 0; i < static_cast<int>(amount); ++i)
            keys.emplace_back(i % 2 ? "Left" : "Right");
        const long framesBefore = w.frames;
        const auto from = Clock::now();
        xdotool(w.window, keys, "0");
        const auto sent = Clock::now();
        waitQuiet(w, 500);
        std::printf("keys %d send_ms %.1f last_frame_ms %.1f after_last_key_ms %.1f frames %ld\n",
                    static_cast<int>(amount), msSince(from, sent), msSince(from, w.lastFrame),
                    msSince(sent, w.lastFrame), w.frames - framesBefore);
        endAndMaxRss(w);
    } else if (mode == "press") {
        // Draw mode on: the key's move paints, as the click does.
        xdotool(w.window, {"space", "Return"}, "30");
        waitQuiet(w, 500);
        int xtestEvent = 0;
        int xtestError = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(w.display, &xtestEvent, &xtestError, &major, &minor)) {
            fail("no XTEST");
        }
        const KeyCode right = XKeysymToKeycode(w.display, XK_Right);
        const KeyCode left = XKeysymToKeycode(w.display, XK_Left);
        std::vector<double> keys;
        std::vector<double> presses;
        for (int round = 0; round < static_cast<int>(amount); ++round) {
            // Right and Left in turn move the cursor and paint; clicks on two cells in turn do
            // the same.
            const KeyCode key = round % 2 == 0 ? right : left;
            // Each press alone is timed; its release follows the frame.
            keys.push_back(inputToFrame(w, [&] { XTestFakeKeyEvent(w.display, key, True, 0); }));
            XTestFakeKeyEvent(w.display, key, False, 0);
            XSync(w.display, False);
            presses.push_back(clickToFrame(w, cellOnScreen(w, 10 + round % 2, 10)));
        }
        // With the panel, a click on a swatch as well: colours 40 and 41 in turn, each the C,
        // the number and the Enter the panel types for it.
        std::vector<double> swatches;
        for (int round = 0; w.panel && round < static_cast<int>(amount); ++round) {
            swatches.push_back(clickToFrame(w, swatchOnScreen(w, 40 + round % 2)));
        }
        const double keyMs = median(keys);
        const double pressMs = median(presses);
        std::printf("rounds %d key_to_frame_ms %.2f press_to_frame_ms %.2f ratio %.2f",
                    static_cast<int>(amount), keyMs, pressMs, keyMs > 0 ? pressMs / keyMs : 0);
        if (w.panel) {
            const double swatchMs = median(swatches);
            std::printf(" swatch_to_frame_ms %.2f swatch_ratio %.2f", swatchMs,
                        keyMs > 0 ? swatchMs / keyMs : 0);
        }
        std::printf("\n");
        endAndMaxRss(w);
    } else {
        fail("unknown mode");
    }
    XCloseDisplay(w.display);
    return 0;
}
