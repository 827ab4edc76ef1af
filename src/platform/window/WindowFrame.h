#pragma once

#include <array>
#include <optional>

struct SDL_Window;

namespace quildot {

// The frame a window manager puts around the window: title bar and borders, in pixels.
struct FrameExtents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// What is known of that frame before the window is first shown.
struct WindowFrame {
    bool windowManager = false;          // one runs (or may: a window system that does not say)
    std::optional<FrameExtents> extents; // its answer, when it gave one
};

// The first window size: the largest of 640 x 480, 960 x 720, 1280 x 960 and 1600 x 1200 whose
// window, frame and all, fits the usable area (the screen without panels). A frame the window
// manager did not tell is taken to need at least a pixel each way, so the size stays strictly
// inside the usable area; without a window manager there is no frame. 640 x 480 when nothing
// fits. With `beside` each window is wider by the width it gives for the picture's height (the
// panel's), so that the picture is as large as without it wherever that fits.
std::array<int, 2> firstWindowSize(int usableWidth, int usableHeight, const WindowFrame& frame,
                                   int (*beside)(int pictureHeight) = nullptr);

// Asks the window system about the frame `window` will get, before the window is shown: on X11
// whether a window manager runs (_NET_SUPPORTING_WM_CHECK) and, when it takes the request
// (_NET_REQUEST_FRAME_EXTENTS), the _NET_FRAME_EXTENTS it sets, waiting at most a fifth of a
// second for them. Other window systems: a window manager that does not say.
WindowFrame askWindowFrame(SDL_Window* window);

} // namespace quildot
