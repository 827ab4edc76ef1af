#include "editor/Editor.h"

#include <cstdlib>

namespace quildot {

namespace {

constexpr int cellPitch = 5;

// The cell of the canvas a screen pixel lies in, counted from the canvas's corner along one axis
// of a picture `cells` long; beyond the picture on either side where the pixel is. Neighbouring
// cells share their outline: the pixel on it belongs to the cell to its right (or below), and the
// last outline to the last cell.
int cellOf(int pixel, int cells) {
    const int cell = pixel / cellPitch;
    return pixel == cells * cellPitch && cells > 0 ? cells - 1 : cell;
}

} // namespace

void Editor::handlePointer(const PointerEvent& event) {
    const EditorState& s = state_;
    const int x = cellOf(event.x, s.width);
    const int y = cellOf(event.y, s.height);
    const bool onCanvas = x >= 0 && x < s.width && y >= 0 && y < s.height;
    switch (event.action) {
    case PointerEvent::Action::Press:
        endStroke();
        if (!onCanvas) return; // beside the picture (the panel, the prompts) nothing happens
        if (event.button == PointerEvent::Button::Secondary) {
            pickColour(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
            return;
        }
        if (undoing()) history_->beginCells({s.cursorX, s.cursorY});
        stroke_ = StrokeEnd{x, y};
        strokeTo(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
        return;
    case PointerEvent::Action::Move: {
        if (!stroke_ || event.button != PointerEvent::Button::Primary) return;
        // The cells on the line from the last cell reached to this one, each painted as a move
        // onto it paints, so that a fast stroke leaves no gaps. The line may run beside the
        // picture; only its cells inside are painted.
        const StrokeEnd from = *stroke_;
        if (from.x == x && from.y == y) return;
        const int dx = std::abs(x - from.x);
        const int dy = -std::abs(y - from.y);
        const int stepX = from.x < x ? 1 : -1;
        const int stepY = from.y < y ? 1 : -1;
        int error = dx + dy;
        int cx = from.x;
        int cy = from.y;
        while (cx != x || cy != y) {
            const int twice = 2 * error;
            if (twice >= dy) {
                error += dy;
                cx += stepX;
            }
            if (twice <= dx) {
                error += dx;
                cy += stepY;
            }
            if (cx >= 0 && cx < s.width && cy >= 0 && cy < s.height) {
                strokeTo(static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cy));
            }
        }
        stroke_ = StrokeEnd{x, y};
        return;
    }
    case PointerEvent::Action::Release: endStroke(); return;
    }
}

void Editor::choose(const PanelChoice& choice) {
    endStroke();
    switch (choice.kind) {
    case PanelChoice::Kind::Tool:
        if (choice.value >= 1 && choice.value <= 5) tool_ = static_cast<Tool>(choice.value);
        return;
    case PanelChoice::Kind::PixelPerfect: pixelPerfect_ = choice.value != 0; return;
    case PanelChoice::Kind::FilledRectangle: filledRectangle_ = choice.value != 0; return;
    }
}

// The cursor moves onto the cell and paints it with the current colour, as a move in draw mode
// does, whatever draw mode says.
void Editor::strokeTo(std::int16_t x, std::int16_t y) {
    placeCursor(x, y);
    paintCursorCell(state_.color);
}

void Editor::endStroke() {
    if (!stroke_) return;
    stroke_.reset();
    if (undoing() && history_->cellsOpen()) history_->endCells({state_.cursorX, state_.cursorY});
}

// The colour of the cell becomes the current colour, drawn as the colour question draws an
// answer: a number outside 0...255 (a loaded file may hold one) gives 15.
void Editor::pickColour(std::int16_t x, std::int16_t y) {
    EditorState& s = state_;
    std::int16_t colour = s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
    if (colour > 255 || colour < 0) colour = 15;
    const std::int16_t before = s.color;
    s.color = colour;
    drawSwatch();
    if (undoing() && before != colour) history_->addColour(before, colour);
}

} // namespace quildot
