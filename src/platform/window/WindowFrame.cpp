/*
 * Picks the size in which the window first opens, so that title bar and borders still fit on the
 * screen. askWindowFrame gathers what can be learnt of the frame, over Xlib where SDL runs on X11,
 * and returns it as a WindowFrame; firstWindowSize takes that value and tests the sizes against
 * the usable area. The two share no state, and a failed question leaves a less certain WindowFrame
 * rather than an error.
 */
#include "platform/window/WindowFrame.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <poll.h>

namespace quildot {

namespace {

// Must stay in ascending order: firstWindowSize keeps the last entry that fits, and starts from
// the first as its fallback.
constexpr std::array<std::array<int, 2>, 4> windowSizes{{
    {640, 480},
    {960, 720},
    {1280, 960},
    {1600, 1200},
}};

constexpr auto frameAnswerTime = std::chrono::milliseconds(200);

// The 32-bit items of a property, or nothing when it is not set in that form.
std::optional<std::array<long, 4>> cardinals(Display* display, Window window, Atom property,
                                             Atom type, unsigned long wanted) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 4, False, type, &actualType, &format,
                           &count, &after, &data) != Success) {
        return std::nullopt;
    }
    std::optional<std::array<long, 4>> result;
    // A property of another type still returns Success, but with no items, and a missing one
    // reports type None, so both are turned away here. Format 32 data comes as an array of long,
    // even where long is 64 bits wide.
    if (actualType == type && format == 32 && count >= wanted) {
        result.emplace();
        const auto* items = reinterpret_cast<const long*>(data);
        for (unsigned long i = 0; i < wanted && i < 4; ++i)
            (*result)[i] = items[i];
    }
    if (data != nullptr) XFree(data);
    return result;
}

bool supports(Display* display, Window root, Atom feature) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_SUPPORTED", False), 0, 4096,
                           False, XA_ATOM, &actualType, &format, &count, &after,
                           &data) != Success) {
        return false;
    }
    bool found = false;
    if (actualType == XA_ATOM && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count && !found; ++i)
            found = atoms[i] == feature;
    }
    if (data != nullptr) XFree(data);
    return found;
}

WindowFrame askX11Frame(Display* display, Window window) {
    WindowFrame frame;
    const Window root = DefaultRootWindow(display);
    if (!cardinals(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False),
                   XA_WINDOW, 1)) {
        return frame; // no window manager: no frame
    }
    frame.windowManager = true;
    const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    if (!supports(display, root, request)) return frame;

    XEvent ask{};
    ask.xclient.type = ClientMessage;
    ask.xclient.window = window;
    ask.xclient.message_type = request;
    ask.xclient.format = 32;
    // Sent to the root window with these masks, the message reaches the client that manages
    // windows, though it names `window` as its subject.
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &ask);
    XFlush(display);
    // The answer is a property the window manager sets on the window. It is read again after
    // each burst of traffic on the connection rather than taken from the event queue, which
    // stays SDL's.
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    const auto deadline = std::chrono::steady_clock::now() + frameAnswerTime;
    for (;;) {
        if (const auto sides = cardinals(display, window, extents, XA_CARDINAL, 4)) {
            frame.extents =
                FrameExtents{static_cast<int>((*sides)[0]), static_cast<int>((*sides)[1]),
                             static_cast<int>((*sides)[2]), static_cast<int>((*sides)[3])};
            return frame;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return frame;
        // At most 5 ms a turn: reading the property can already have pulled events into Xlib's own
        // queue, so a silent socket does not prove that the answer has not come.
        pollfd traffic{ConnectionNumber(display), POLLIN, 0};
        ::poll(&traffic, 1, static_cast<int>(std::min<long>(left.count(), 5)));
    }
}

} // namespace

std::array<int, 2> firstWindowSize(int usableWidth, int usableHeight, const WindowFrame& frame,
                                   int (*beside)(int pictureHeight)) {
    std::array<int, 2> size = windowSizes[0];
    if (beside != nullptr) size[0] += beside(size[1]);
    for (auto [width, height] : windowSizes) {
        if (beside != nullptr) width += beside(height);
        bool fits = false;
        // For a usable area of 1280 x 960 and no `beside`, a told top of 30 rejects 1280 x 960, as
        // 990 exceeds 960, and leaves 960 x 720. An untold frame leaves the same, as 1280 is not
        // below 1280; with no window manager 1280 x 960 itself fits.
        if (frame.extents) {
            const FrameExtents& e = *frame.extents;
            fits = width + e.left + e.right <= usableWidth &&
                   height + e.top + e.bottom <= usableHeight;
        } else if (frame.windowManager) {
            fits = width < usableWidth && height < usableHeight;
        } else {
            fits = width <= usableWidth && height <= usableHeight;
        }
        if (fits) size = {width, height};
    }
    return size;
}

WindowFrame askWindowFrame(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller was built with, so it
    // must be filled in before the call.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return {true, std::nullopt};
    }
    return askX11Frame(info.info.x11.display, info.info.x11.window);
}

} // namespace quildot
