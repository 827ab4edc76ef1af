#pragma once

namespace quildot {

// What the Wayland compositor named by WAYLAND_DISPLAY offers a window, asked before SDL is
// given it: SDL's Wayland driver takes for granted a seat (the keyboard and pointer) and ends
// the process with a fault on a compositor without one, such as a headless one.
struct WaylandOffer {
    bool answers = false;    // a compositor accepted the connection and answered
    bool compositor = false; // wl_compositor: surfaces
    bool shell = false;      // xdg_wm_base: windows with a title, that can go full screen
    bool seat = false;       // wl_seat: keys
    bool shm = false;        // wl_shm: pixels without a GPU

    // Whether the window can open there with its keys.
    [[nodiscard]] bool usable() const { return answers && compositor && shell && seat && shm; }
};

// Connects once, reads the compositor's globals in one round trip and disconnects again. The
// client library is opened only here, and only when WAYLAND_DISPLAY names a compositor;
// without the library nothing answers.
WaylandOffer askWaylandCompositor();

} // namespace quildot
