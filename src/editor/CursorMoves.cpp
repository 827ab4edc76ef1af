#include "editor/Editor.h"

namespace quildot {

namespace {

std::int16_t scaled(std::int16_t cell) {
    return static_cast<std::int16_t>(5 * cell);
}

} // namespace

void Editor::clampCursor() {
    EditorState& s = state_;
    if (s.cursorX < 0) s.cursorX = 0;
    if (s.cursorX > s.width - 1) s.cursorX = static_cast<std::int16_t>(s.width - 1);
    if (s.cursorY < 0) s.cursorY = 0;
    if (s.cursorY > s.height - 1) s.cursorY = static_cast<std::int16_t>(s.height - 1);
}

// Inline in its callers: every key that moves the cursor makes these two XORs, without a call
// around them.
[[gnu::always_inline]] inline void Editor::showCursorMove() {
    const EditorState& s = state_;
    screen_.xorImage(scaled(s.previousX), scaled(s.previousY), s.cursorImage);
    screen_.xorImage(scaled(s.cursorX), scaled(s.cursorY), s.cursorImage);
}

void Editor::moveCursor() {
    showCursorMove();
    if (state_.drawMode != 1) return;
    paintCursorCell(state_.color);
    anchor_ = CellPlace{state_.cursorX, state_.cursorY};
}

void Editor::placeCursor(std::int16_t x, std::int16_t y) {
    EditorState& s = state_;
    s.previousX = s.cursorX;
    s.previousY = s.cursorY;
    s.cursorX = x;
    s.cursorY = y;
    showCursorMove();
}

void Editor::paintCursorCell(std::int16_t colour) {
    EditorState& s = state_;
    const std::int16_t x = scaled(s.cursorX);
    const std::int16_t y = scaled(s.cursorY);
    const auto centreX = static_cast<std::int16_t>(x + 2);
    const auto centreY = static_cast<std::int16_t>(y + 2);
    // The bound colour follows the interior, not the paint colour: an interior of colour 10 would
    // otherwise stop the fill at its seed, so the cursor goes off and the white outline bounds it.
    if (screen_.pixel(centreX, centreY) == 10) {
        screen_.xorImage(x, y, s.cursorImage);
        screen_.borderFill(centreX, centreY, colour, 15);
        screen_.xorImage(x, y, s.cursorImage);
    } else {
        screen_.borderFill(centreX, centreY, colour, 10);
    }
    screen_.setPixel(static_cast<std::int16_t>(s.previewX + s.cursorX),
                     static_cast<std::int16_t>(s.previewY + s.cursorY), colour);
    std::int16_t& cell =
        s.cells[static_cast<std::size_t>(s.cursorX)][static_cast<std::size_t>(s.cursorY)];
    changes_.painted(s.cursorX, s.cursorY, cell, colour);
    cell = colour;
    if (painted_) painted_();
}

void Editor::toggleDrawMode() {
    state_.drawMode = state_.drawMode == 1 ? 0 : 1;
    drawDrawModeLine();
}

} // namespace quildot
