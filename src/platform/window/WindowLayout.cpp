/*
 * Divides the window's surface between picture and panel, and turns a point back into what lies
 * there. layOutWindow settles the picture's height first, since the panel's measures follow from
 * it through the swatch pitch; panelTargetAt then works from the finished PanelLayout. panelWidth
 * and panelBeside must keep the same width formula, or the room reserved would differ from the
 * panel placed.
 */
#include "platform/window/WindowLayout.h"

#include <algorithm>

namespace quildot {

namespace {

// A swatch's pitch: 60 to the picture's height, so that the 32 rows take about half of it.
int pitchFor(int pictureHeight) {
    return std::max(4, pictureHeight / 60);
}

// At least 3: the current colour's frame reaches 2 pixels out of its swatch, never onto the
// panel's edge.
int marginFor(int pitch) {
    return std::max(3, pitch / 2);
}

// At height 960 the pitch is 16 and the margin 8, so the panel is 8 * 16 + 16 = 144 wide. The gap
// is then 8 and a button 60 x 40, two of them and the gap spanning the 128 pixels of the grid.
PanelLayout panelBeside(int x, int y, int height) {
    PanelLayout panel;
    const int c = pitchFor(height);
    const int m = marginFor(c);
    panel.area = {x, y, PanelLayout::columns * c + 2 * m, height};
    panel.swatchPitch = c;
    // The grid, three rows of tools and the row of switches, from the top as the canvas is.
    const int gap = std::max(2, c / 2);
    const int buttonWidth = (PanelLayout::columns * c - gap) / 2;
    const int buttonHeight = 5 * c / 2;
    panel.swatchX = x + m;
    panel.swatchY = y + m;
    const int left = panel.swatchX;
    const int right = left + buttonWidth + gap;
    int row = panel.swatchY + PanelLayout::rows * c + c;
    // Reads `row` by reference, so the order of the calls and the steps between them place the
    // buttons.
    const auto button = [&](int column) {
        return PanelRect{column, row, buttonWidth, buttonHeight};
    };
    panel.tools[0] = button(left);
    panel.tools[1] = button(right);
    row += buttonHeight + gap;
    panel.tools[2] = button(left);
    panel.tools[3] = button(right);
    row += buttonHeight + gap;
    panel.tools[4] = button(left);
    panel.current = button(right);
    row += buttonHeight + c;
    panel.switches[0] = button(left);
    panel.switches[1] = button(right);
    return panel;
}

} // namespace

PanelRect PanelLayout::swatch(int colour) const {
    // Below a pitch of 8 the swatches touch, as a gap would cost too much of them.
    const int gap = swatchPitch >= 8 ? 1 : 0;
    return {swatchX + (colour % columns) * swatchPitch, swatchY + (colour / columns) * swatchPitch,
            swatchPitch - gap, swatchPitch - gap};
}

int panelWidth(int pictureHeight) {
    const int c = pitchFor(pictureHeight);
    return PanelLayout::columns * c + 2 * marginFor(c);
}

WindowLayout layOutWindow(int width, int height, bool withPanel) {
    WindowLayout layout;
    if (!withPanel) {
        layout.picture = pictureBox(width, height);
        return layout;
    }
    // Starts from the largest 4:3 height and steps down, because the panel narrows in rounded
    // steps as the picture shrinks. A 1280 x 960 surface ends at height 866: 1154 for the picture
    // and 126 for the panel make exactly 1280.
    int pictureHeight = std::max(1, std::min(height, width * 3 / 4));
    while (pictureHeight > 1 && pictureHeight * 4 / 3 + panelWidth(pictureHeight) > width)
        --pictureHeight;
    const int pictureWidth = std::max(1, pictureHeight * 4 / 3);
    const int group = pictureWidth + panelWidth(pictureHeight);
    const int x = std::max(0, (width - group) / 2);
    const int y = std::max(0, (height - pictureHeight) / 2);
    layout.picture = {x, y, pictureWidth, pictureHeight};
    layout.panel = panelBeside(x + pictureWidth, y, pictureHeight);
    return layout;
}

std::optional<PanelTarget> panelTargetAt(const PanelLayout& panel, int x, int y) {
    const int c = panel.swatchPitch;
    // The pitch test keeps a default PanelLayout from dividing by zero. A press on the gap counts
    // for the swatch before it; at pitch 16, 40 across and 20 down is column 2, row 1, colour 10.
    if (c > 0 && x >= panel.swatchX && y >= panel.swatchY &&
        x < panel.swatchX + PanelLayout::columns * c && y < panel.swatchY + PanelLayout::rows * c) {
        const int column = (x - panel.swatchX) / c;
        const int row = (y - panel.swatchY) / c;
        return PanelTarget{PanelTarget::Kind::Swatch, row * PanelLayout::columns + column};
    }
    for (std::size_t i = 0; i < panel.tools.size(); ++i) {
        if (panel.tools[i].contains(x, y)) {
            return PanelTarget{PanelTarget::Kind::Tool, static_cast<int>(i) + 1};
        }
    }
    for (std::size_t i = 0; i < panel.switches.size(); ++i) {
        if (panel.switches[i].contains(x, y)) {
            return PanelTarget{PanelTarget::Kind::Switch, static_cast<int>(i)};
        }
    }
    return std::nullopt;
}

} // namespace quildot
