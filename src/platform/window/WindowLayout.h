#pragma once

#include "platform/PanelChoice.h"
#include "platform/window/PictureScaler.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quildot {

// A rectangle of the window's surface, in its pixels.
struct PanelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    [[nodiscard]] bool contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// The palette panel beside the picture, when the pointer draws: the 256 colours as swatches,
// eight to a row in palette order, then the tools two to a row (pencil and line, rectangle and
// fill, pick and the current colour shown large) and, below a gap, the two switches
// (pixel-perfect pencil, filled rectangle).
struct PanelLayout {
    static constexpr int columns = 8;
    static constexpr int rows = 32;

    PanelRect area;      // the whole panel, as high as the picture
    int swatchPitch = 0; // a swatch and the gap after it, across and down
    int swatchX = 0;     // the first swatch's corner
    int swatchY = 0;
    std::array<PanelRect, 5> tools{};    // by Tool value - 1
    PanelRect current;                   // the current colour, large
    std::array<PanelRect, 2> switches{}; // pixel-perfect, filled rectangle

    // Where swatch `colour` is drawn (the pitch less the gap).
    [[nodiscard]] PanelRect swatch(int colour) const;
};

// The picture and, with the pointer, the panel in a window surface of this size.
struct WindowLayout {
    PictureBox picture{0, 0, 1, 1};
    std::optional<PanelLayout> panel;
};

// Without the panel the picture is the largest 4:3 box that fits, centred (pictureBox). With it,
// the picture is the largest 4:3 box that leaves room beside it for the panel its height asks
// for, and the two are centred together: a surface with room to spare (full screen on a wide
// display) shows the picture as large as without the panel.
WindowLayout layOutWindow(int width, int height, bool withPanel);

// The width of the panel beside a picture `pictureHeight` pixels high: about a seventh of it.
int panelWidth(int pictureHeight);

// What a press at (x, y) of the surface lands on in the panel.
struct PanelTarget {
    enum class Kind : std::uint8_t { Swatch = 1, Tool = 2, Switch = 3 };
    Kind kind;
    int value; // the colour; the Tool; 0 for pixel-perfect, 1 for filled rectangle

    friend bool operator==(const PanelTarget&, const PanelTarget&) = default;
};
std::optional<PanelTarget> panelTargetAt(const PanelLayout& panel, int x, int y);

} // namespace quildot
