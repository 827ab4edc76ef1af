/*
 * Runs the program in a window on an Xvfb server of its own, so that tests can type into it, look
 * at its pixels and collect its output and exit status. An XServer comes first, since Desktop and
 * WindowProgram take their display name from it; a Desktop adds openbox with a panel margin.
 * Pixels go from XServer::capture through unscale, which turns the scaled picture back into
 * palette indexes, and captureUntil and waitForText repeat that path until the expected picture or
 * text shows. The destructors end the child processes and wait for them.
 */
#include "window/WindowTestKit.h"

#include "platform/window/WindowLayout.h"
#include "screen/Screen.h"
#include "support/EditorHarness.h"
#include "support/Waiting.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

extern char** environ;

namespace quildot::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The handler that was in place before ours, saved by the first XServer and shared by the whole
// process, as Xlib's error handler is.
XErrorHandler fatalErrors = nullptr;

// A window that goes away while it is looked at (a window manager's frames come and go, and so
// does the program's window at its end) is simply not there; any other error stays fatal.
int ignoreVanishedWindows(::Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
    return fatalErrors != nullptr ? fatalErrors(display, error) : 0;
}

// Widens the palette's 6-bit components to 8 bits, rounding to nearest: 63 gives 255, and 32 gives
// (8160 + 31) / 63 = 130. Captured colours are looked up by exact value, so a rounding that
// differs by one from what is on the screen would make them unknown.
std::uint32_t paletteRgb(std::uint8_t index) {
    const PaletteEntry& entry = defaultPalette()[index];
    const auto widen = [](std::uint8_t v) {
        return static_cast<std::uint32_t>((v * 255 + 31) / 63);
    };
    return (widen(entry.red) << 16) | (widen(entry.green) << 8) | widen(entry.blue);
}

// The lowest palette index of each colour the palette has.
const std::unordered_map<std::uint32_t, std::uint8_t>& indexOfColour() {
    static const auto map = [] {
        std::unordered_map<std::uint32_t, std::uint8_t> byColour;
        // Counting down lets the lowest index win where colours repeat: if 3 and 200 were the same
        // colour, 200 would be stored first and then overwritten by 3.
        for (int i = 255; i >= 0; --i)
            byColour[paletteRgb(static_cast<std::uint8_t>(i))] = static_cast<std::uint8_t>(i);
        return byColour;
    }();
    return map;
}

// The number of zero bits below the mask, so 0xFF0000 gives 16. A zero mask gives 0; without its
// own test the loop would never end.
int maskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

// Xvfb picks a free display number itself and writes it to the descriptor named by -displayfd,
// here 3, once it accepts connections. Servers of tests that run side by side therefore do not
// compete for a number.
XServer::XServer(const std::string& screen) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    server_ = ::fork();
    if (server_ == 0) {
        ::dup2(ready[1], 3);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                 "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    std::string number;
    const auto deadline = Clock::now() + 10s;
    // The number may come in pieces, so only the newline says it is complete. The short poll lets
    // the deadline be looked at again every 100 ms.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd watch{ready[0], POLLIN, 0};
        if (::poll(&watch, 1, 100) <= 0) continue;
        char buffer[16];
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        // The parent has closed its own writing end, so a server that dies early, or an Xvfb that
        // cannot be run, ends the wait here and not after ten seconds.
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    if (number.find('\n') == std::string::npos) {
        throw std::runtime_error("Xvfb did not start; the window tests need the packages xvfb "
                                 "and xdotool");
    }
    // What was read as "17" and a newline becomes the display name ":17".
    name_ = ":" + number.substr(0, number.find('\n'));
    display_ = XOpenDisplay(name_.c_str());
    // Only once in the process: a second XServer would get ignoreVanishedWindows back as the
    // previous handler, and that would then call itself without end on any other error.
    if (fatalErrors == nullptr) fatalErrors = XSetErrorHandler(ignoreVanishedWindows);
    if (display_ == nullptr) throw std::runtime_error("cannot connect to Xvfb " + name_);
    // On a loaded machine the server may see a typed key held longer than the repeat delay and
    // repeat it; the tests type each key once.
    XAutoRepeatOff(display_);
    // Waits until the server has handled the request, so that no key can be typed before repeating
    // is off.
    XSync(display_, False);
}

// After crash() the connection is null and the process id -1, so both steps are left out.
XServer::~XServer() {
    if (display_ != nullptr) XCloseDisplay(display_);
    if (server_ > 0) {
        ::kill(server_, SIGTERM);
        ::waitpid(server_, nullptr, 0);
    }
}

namespace {

// Searches the tree depth first and returns the first viewable window with exactly this title, or
// 0. It has to go below the root's children because a window manager puts a program's window
// inside a frame of its own.
Window findMapped(::Display* display, Window under, const std::string& title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Zero here also covers a window that vanished after its parent listed it; the error handler
    // has swallowed the error by then.
    if (XQueryTree(display, under, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes{};
            // IsViewable asks that the ancestors are mapped too, so a window whose frame is not
            // yet shown does not count.
            if (title == name && XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
        if (found == 0) found = findMapped(display, children[i], title);
    }
    if (children != nullptr) XFree(children);
    return found;
}

} // namespace

// Reads up to 64 items of a 32-bit property. A property that is missing or has another type gives
// nullopt, while one that is there but empty gives an empty vector.
std::optional<std::vector<long>> cardinals(::Display* display, unsigned long window,
                                           const char* name, unsigned long type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Success alone is not enough: Xlib also reports it for a missing property, with None as the
    // actual type, and for a type that differs, without the data.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                           &actual, &format, &count, &after, &data) != Success ||
        actual != type || format != 32) {
        if (data != nullptr) XFree(data);
        return std::nullopt;
    }
    // Xlib hands out 32-bit items as an array of long, even where a long has 64 bits.
    const auto* items = reinterpret_cast<const long*>(data);
    std::vector<long> values(items, items + count);
    XFree(data);
    return values;
}

// Starts openbox with a bottom margin in place of a panel and returns only once the work area
// shows it, so that a program started afterwards finds the desktop ready.
Desktop::Desktop(const XServer& x, int panelHeight) : display_(x.display()) {
    config_.write("rc.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                            "  <margins><top>0</top><bottom>" +
                                std::to_string(panelHeight) +
                                "</bottom><left>0</left><right>0</right></margins>\n"
                                "</openbox_config>\n");
    const std::string file = (config_.path() / "rc.xml").string();
    manager_ = ::fork();
    if (manager_ == 0) {
        ::setenv("DISPLAY", x.name().c_str(), 1);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execlp("openbox", "openbox", "--sm-disable", "--config-file", file.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const int height = DisplayHeight(display_, DefaultScreen(display_));
    const bool arranged = waitUntil(
        10s,
        [&] {
            const auto area = workArea();
            // The work area is x, y, width and height, so item 3 is the height: a screen of 768
            // with a panel of 30 must show 738. Until openbox sets the property there is no area
            // at all.
            return area && area->size() >= 4 && (*area)[3] == height - panelHeight;
        },
        20ms);
    // A constructor that throws gets no destructor call, so the child has to be ended here.
    if (!arranged) {
        ::kill(manager_, SIGTERM);
        ::waitpid(manager_, nullptr, 0);
        throw std::runtime_error("openbox gave no work area (apt-get install openbox)");
    }
}

Desktop::~Desktop() {
    ::kill(manager_, SIGTERM);
    ::waitpid(manager_, nullptr, 0);
}

std::optional<std::vector<long>> Desktop::workArea() const {
    return cardinals(display_, DefaultRootWindow(display_), "_NET_WORKAREA", XA_CARDINAL);
}

// Makes the server close the connection of the client that owns the window, without asking the
// program as requestClose does. The sync returns after the server has done it.
void XServer::killClient(unsigned long window) {
    XKillClient(display_, window);
    XSync(display_, False);
}

void XServer::crash() {
    // The test's own connection goes first: Xlib would end the test at the broken connection.
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_ > 0) {
        ::kill(server_, SIGKILL);
        ::waitpid(server_, nullptr, 0);
    }
    // Keeps the destructor from signalling again; its test for a positive id matters, since kill
    // with -1 addresses every process the test may signal.
    server_ = -1;
}

unsigned long XServer::findWindow(const std::string& title) {
    return findMapped(display_, DefaultRootWindow(display_), title);
}

bool XServer::hasWindow(const std::string& title) {
    return findWindow(title) != 0;
}

// Returns the window, or 0 when the time runs out; the condition stores each result, so the last
// search is also the answer.
unsigned long XServer::waitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    unsigned long window = 0;
    waitUntil(
        timeout, [&] { return (window = findWindow(title)) != 0; }, 20ms);
    return window;
}

// Copies the window's pixels row by row as 0xRRGGBB. A window that is gone gives an empty capture,
// which unscale reports as wholly unknown.
XServer::Capture XServer::capture(unsigned long window) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return {};
    // The window must be viewable and lie wholly on the screen: otherwise the server answers
    // BadMatch, which the error handler does not ignore.
    XImage* image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    Capture capture{attributes.width, attributes.height, {}};
    capture.rgb.resize(static_cast<std::size_t>(attributes.width * attributes.height));
    const int redShift = maskShift(image->red_mask);
    const int greenShift = maskShift(image->green_mask);
    const int blueShift = maskShift(image->blue_mask);
    for (int y = 0; y < attributes.height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // With mask 0xFF00 and shift 8, pixel 0xAABBCC gives 0xBB. Taking the masks from the
            // image avoids assuming an order of the colours.
            const auto component = [pixel](unsigned long mask, int shift) {
                return static_cast<std::uint32_t>((pixel & mask) >> shift) & 0xFFu;
            };
            capture.rgb[static_cast<std::size_t>(y * attributes.width + x)] =
                (component(image->red_mask, redShift) << 16) |
                (component(image->green_mask, greenShift) << 8) |
                component(image->blue_mask, blueShift);
        }
    }
    XDestroyImage(image);
    return capture;
}

// Sends the message a window manager sends for its close button, so the program may still ask or
// save before it ends.
void XServer::requestClose(unsigned long window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the event goes to the client that made the window.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // Only sends the request; the caller has to wait for what the program does with it.
    XFlush(display_);
}

// Focus and keys go in one xdotool run, and --sync holds the keys back until the window has the
// focus. The keys come last because the key command takes the names that follow its options.
void XServer::typeKeys(unsigned long window, const std::vector<std::string>& keys) {
    std::vector<std::string> args{"windowfocus", "--sync",  std::to_string(window),
                                  "key",         "--delay", "30"};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(args);
}

void XServer::xdotool(const std::vector<std::string>& commands) {
    std::vector<std::string> args{"xdotool"};
    args.insert(args.end(), commands.begin(), commands.end());
    const std::optional<int> status = run(std::move(args));
    if (!status) {
        throw std::runtime_error("cannot run xdotool; the window tests need the package xdotool");
    }
    if (*status != 0) throw std::runtime_error("xdotool failed");
}

// Runs a command on this server's display and blocks until it ends. Returns nullopt if it could
// not be started, -1 if a signal ended it, and otherwise its exit status.
std::optional<int> XServer::run(std::vector<std::string> args) const {
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment{"DISPLAY=" + name_};
    for (char** e = environ; *e != nullptr; ++e) {
        // The inherited DISPLAY is left out, so that the one put first is the only one in the
        // list.
        if (std::string_view(*e).starts_with("DISPLAY=")) continue;
        environment.emplace_back(*e);
    }
    std::vector<char*> envp;
    // Pointers are taken only when the list is complete, since a growing vector moves its strings.
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        return std::nullopt;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts the program in dir with a pseudo-terminal for its output and stderr.txt for its errors.
// Input comes from the terminal, a pipe fed by the test, or, when detached, from /dev/null with no
// terminal at all.
WindowProgram::WindowProgram(const XServer& server, const std::filesystem::path& dir,
                             std::vector<std::string> environment, Input input,
                             std::vector<std::string> arguments) {
    terminal_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal_ < 0 || ::grantpt(terminal_) != 0 || ::unlockpt(terminal_) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    int pipeFds[2] = {-1, -1};
    if (input == Input::Pipe && ::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string terminalName = ::ptsname(terminal_);
    const std::string errors = (dir / "stderr.txt").string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setsid();
        // Opened before the chdir, because a relative dir would otherwise be looked up inside
        // itself.
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (input == Input::Detached) {
            ::dup2(::open("/dev/null", O_RDONLY), 0);
            ::dup2(errorFile, 1);
        } else {
            // After setsid the child leads a session without a terminal, so opening this one
            // without O_NOCTTY makes it the controlling one.
            const int side = ::open(terminalName.c_str(), O_RDWR); // the controlling terminal
            ::dup2(input == Input::Pipe ? pipeFds[0] : side, 0);
            ::dup2(side, 1);
        }
        ::dup2(errorFile, 2);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::unsetenv("WAYLAND_DISPLAY");
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS"); // kept copies announce nothing on the desktop
        ::setenv("DISPLAY", server.name().c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // In sanitizer builds: what the system's libraries keep until exit is not a leak of ours.
        ::setenv("LSAN_OPTIONS",
                 "print_suppressions=0:suppressions=" QUILDOT_WINDOW_LSAN_SUPPRESSIONS, 0);
        // Set after the defaults above, so a test can override them. Each entry is split at its
        // first equals sign: "A=b=c" sets A to "b=c".
        for (const std::string& entry : environment) {
            const auto equals = entry.find('=');
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>("quildot")};
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        ::execv(QUILDOT_BINARY, argv.data());
        ::_exit(127);
    }
    ::fcntl(terminal_, F_SETFL, ::fcntl(terminal_, F_GETFL) | O_NONBLOCK);
    if (input == Input::Pipe) {
        ::close(pipeFds[0]);
        // The test now holds the only writing end, as the child's copy closes on exec, so closing
        // this one gives the program its end of input.
        input_ = pipeFds[1];
    }
}

// The instance name and the class name from WM_CLASS, or two empty strings if the window has none.
// Xlib allocates both strings and leaves freeing them to the caller.
std::pair<std::string, std::string> XServer::windowClass(unsigned long window) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) == 0) return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return names;
}

void WindowProgram::feed(std::string_view bytes) {
    if (input_ >= 0) [[maybe_unused]]
        const ssize_t put = ::write(input_, bytes.data(), bytes.size());
}

// Closing the pipe is what the program sees as end of file. Later calls, the destructor's among
// them, do nothing.
void WindowProgram::endInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

WindowProgram::~WindowProgram() {
    endInput();
    // A known status means the child was already waited for, and its process id may belong to
    // another process by now.
    if (!status_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
}

// Takes what the terminal holds at the moment; the descriptor is non-blocking, so the read fails
// and ends the loop when nothing is left.
void WindowProgram::drain() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(terminal_, buffer, sizeof buffer);
        if (got <= 0) return;
        output_.append(buffer, static_cast<std::size_t>(got));
    }
}

const std::string& WindowProgram::terminalOutput() {
    drain();
    return output_;
}

// Returns the exit status, -1 after a signal, or nullopt if the program still runs when the time
// is up. The status is kept, because a child can be waited for only once.
std::optional<int> WindowProgram::waitForExit(std::chrono::milliseconds timeout) {
    waitUntil(
        timeout,
        [&] {
            if (status_) return true;
            // Emptied on each round: a program that fills the terminal's buffer would block in its
            // write and never exit.
            drain();
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return true;
        },
        10ms);
    // Picks up what was written between the last drain and the exit.
    drain();
    return status_;
}

// Returns name and contents of the first file that is neither the error log nor hidden, or two
// empty strings. Directory order is unspecified, so the answer is definite only when the program
// saved a single file.
std::pair<std::string, std::string> savedFile(const std::filesystem::path& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name == "stderr.txt" || name.starts_with(".")) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        return {name, std::string(std::istreambuf_iterator<char>(in), {})};
    }
    return {};
}

// Reads one window pixel for each pixel of the program's screen, using the program's own layout to
// find where the picture lies.
Unscaled unscale(const XServer::Capture& capture, bool panel) {
    Unscaled result;
    if (capture.width <= 0 || capture.height <= 0) {
        result.unknown = framebufferSize;
        return result;
    }
    const PictureBox box = layOutWindow(capture.width, capture.height, panel).picture;
    const int boxWidth = box.width;
    const int boxHeight = box.height;
    const int left = box.x;
    const int top = box.y;
    const auto& byColour = indexOfColour();
    for (int y = 0; y < screenHeight; ++y) {
        // Samples the middle of each scaled pixel, away from its edges. At three times the size,
        // rows 0 and 1 are read at offsets 1 and 4, the centres of 0 to 2 and 3 to 5.
        const int wy = top + (2 * y + 1) * boxHeight / (2 * screenHeight);
        for (int x = 0; x < screenWidth; ++x) {
            const int wx = left + (2 * x + 1) * boxWidth / (2 * screenWidth);
            const std::uint32_t rgb =
                capture.rgb[static_cast<std::size_t>(wy * capture.width + wx)];
            const auto found = byColour.find(rgb);
            // A colour outside the palette is stored as index 0, so only this count tells it from
            // a real 0.
            if (found == byColour.end()) ++result.unknown;
            result.pixels[static_cast<std::size_t>(y * screenWidth + x)] =
                found == byColour.end() ? 0 : found->second;
        }
    }
    return result;
}

int differingPixels(const ScreenPixels& a, const ScreenPixels& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compares colours and not indexes: unscale gives the lowest index of a repeated colour,
        // while the expected picture may use a higher one.
        if (paletteRgb(a[i]) != paletteRgb(b[i])) ++count;
    }
    return count;
}

// Returns the last picture seen, matching or not, so that after a timeout the caller can still
// tell what differed.
Unscaled captureUntil(XServer& x, unsigned long window, const ScreenPixels& expected,
                      std::chrono::milliseconds timeout, bool panel) {
    Unscaled shown;
    waitUntil(
        timeout,
        [&] {
            shown = unscale(x.capture(window), panel);
            return differingPixels(shown.pixels, expected) == 0;
        },
        50ms);
    return shown;
}

// Returns the first row, counted from 1, that contains the text, or 0 if it never appears in time.
// Rows are searched one by one, so text that runs over two rows is not found.
int waitForText(XServer& x, unsigned long window, const std::string& text,
                std::chrono::milliseconds timeout) {
    int found = 0;
    waitUntil(
        timeout,
        [&] {
            const Unscaled shown = unscale(x.capture(window));
            for (int row = 1; row <= textRows && found == 0; ++row) {
                if (rowText(shown.pixels, row).find(text) != std::string::npos) found = row;
            }
            return found != 0;
        },
        50ms);
    return found;
}

} // namespace quildot::testing
