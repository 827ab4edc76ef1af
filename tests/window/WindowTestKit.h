#pragma once

#include "support/GoldenImage.h"
#include "support/Session.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct _XDisplay; // Xlib's connection, without Xlib's macros in every test

namespace quildot::testing {

using namespace std::chrono_literals;

// A private X server (Xvfb, 1280 x 1024 or `screen`, 24-bit colour) for one test, and a
// connection to it for finding, capturing and closing windows.
class XServer {
public:
    explicit XServer(const std::string& screen = "1280x1024x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", for the DISPLAY of the programs started on it.
    [[nodiscard]] const std::string& name() const { return name_; }

    // The mapped window titled `title` (at any depth: a window manager puts it into a frame),
    // waiting up to `timeout` for it; 0 when none appears.
    unsigned long waitForWindow(const std::string& title, std::chrono::milliseconds timeout = 10s);
    // Whether a window titled `title` is mapped now.
    bool hasWindow(const std::string& title);

    // The window's pixels as 0xRRGGBB, row by row, and its size.
    struct Capture {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> rgb;
    };
    Capture capture(unsigned long window);

    // Asks the window's program to close it, as a window manager's close button does
    // (WM_DELETE_WINDOW).
    void requestClose(unsigned long window);

    // Cuts the connection of the window's program, as xkill does (XKillClient).
    void killClient(unsigned long window);

    // Ends the server at once (SIGKILL), as a crashed server or a dropped link ends it for its
    // programs. Only the destructor may be called afterwards.
    void crash();

    // The window's class (WM_CLASS: instance and class name), empty when it has none.
    std::pair<std::string, std::string> windowClass(unsigned long window);

    // Runs xdotool against this server: focuses `window` and types `keys` (X key names).
    void typeKeys(unsigned long window, const std::vector<std::string>& keys);
    // Runs xdotool against this server with these commands and their arguments.
    void xdotool(const std::vector<std::string>& commands);
    // Runs `args` (a program found on PATH, then its arguments) against this server to its end:
    // its exit status (-1 when it did not exit), nothing when it could not be started.
    [[nodiscard]] std::optional<int> run(std::vector<std::string> args) const;

    // The connection, for a test's own questions to the server.
    [[nodiscard]] _XDisplay* display() const { return display_; }

private:
    unsigned long findWindow(const std::string& title);

    pid_t server_ = -1;
    std::string name_;
    _XDisplay* display_ = nullptr;
};

// openbox on the server for the test's lifetime. A panel along the bottom of the screen is
// what its margin stands for: the window manager takes it off the work area (_NET_WORKAREA),
// which is what SDL's usable bounds are.
class Desktop {
public:
    explicit Desktop(const XServer& x, int panelHeight = 0);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // x, y, width, height of the usable area.
    [[nodiscard]] std::optional<std::vector<long>> workArea() const;

private:
    TempDir config_;
    _XDisplay* display_;
    pid_t manager_ = -1;
};

// The 32-bit items of the window's property `name` of type `type` (an Atom), when it has it in
// that form.
std::optional<std::vector<long>> cardinals(_XDisplay* display, unsigned long window,
                                           const char* name, unsigned long type);

// The real binary on a pseudo-terminal (standard input and output are terminals, as for a
// person at the keyboard), with its window on `server`. With `Input::Pipe` its standard input
// is a pipe instead, written with `feed`: the keys are then the bytes of that input. With
// `Input::Detached` it starts as a desktop menu starts it: no terminal at all, standard input
// /dev/null, standard output and error both into `dir`/stderr.txt. `arguments` follow the name.
class WindowProgram {
public:
    enum class Input { Terminal, Pipe, Detached };

    WindowProgram(const XServer& server, const std::filesystem::path& dir,
                  std::vector<std::string> environment = {}, Input input = Input::Terminal,
                  std::vector<std::string> arguments = {});
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }
    // The exit status once the program has ended within `timeout`; nullopt if it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Every byte it wrote to its terminal so far.
    [[nodiscard]] const std::string& terminalOutput();
    // With Input::Pipe: writes bytes to its standard input; closes it.
    void feed(std::string_view bytes);
    void endInput();

private:
    void drain();

    pid_t pid_ = -1;
    int terminal_ = -1;
    int input_ = -1;
    std::string output_;
    std::optional<int> status_;
};

// The one file a session saved in `dir` (anything but stderr.txt and hidden files), by name and
// contents; empty names and contents when it saved none.
std::pair<std::string, std::string> savedFile(const std::filesystem::path& dir);

// The captured window brought back to the 320 x 200 framebuffer: each pixel sampled at the centre
// of its place in the 4:3 picture box (beside the palette panel with `panel`, as --pointer shows
// it), its colour turned back into a palette index (the lowest index of that colour). `unknown`
// counts samples whose colour is in no palette entry.
struct Unscaled {
    ScreenPixels pixels{};
    int unknown = 0;
};
Unscaled unscale(const XServer::Capture& capture, bool panel = false);

// Pixels that differ in colour between two framebuffers (indices of the same colour are alike).
int differingPixels(const ScreenPixels& a, const ScreenPixels& b);

// Captures the window until it shows `expected` or `timeout` passes; the last capture.
Unscaled captureUntil(XServer& x, unsigned long window, const ScreenPixels& expected,
                      std::chrono::milliseconds timeout = 5s, bool panel = false);

// Captures the window until one of its text rows contains `text`; the row, or 0.
int waitForText(XServer& x, unsigned long window, const std::string& text,
                std::chrono::milliseconds timeout = 5s);

} // namespace quildot::testing
