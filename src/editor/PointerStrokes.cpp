#include "editor/Editor.h"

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
        pressTool(event, {x, y});
        return;
    case PointerEvent::Action::Move:
        if (use_.active && use_.shape != ToolUse::Shape::Stroke &&
            event.button == PointerEvent::Button::Primary) {
            dragTool({x, y});
            return;
        }
        if (!stroke_ || event.button != PointerEvent::Button::Primary) return;
        // The cells on the line from the last cell reached to this one, each painted as a move
        // onto it paints, so that a fast stroke leaves no gaps. The line may run beside the
        // picture; only its cells inside are painted.
        if (stroke_->x == x && stroke_->y == y) return;
        forLineCells(*stroke_, {x, y}, [this, &s](CellPlace cell) {
            if (cell.x >= 0 && cell.x < s.width && cell.y >= 0 && cell.y < s.height) {
                strokeStep(cell);
            }
        });
        stroke_ = CellPlace{x, y};
        return;
    case PointerEvent::Action::Release:
        // A line or rectangle ends where the button was let go, wherever the last move was.
        if (use_.active && use_.shape != ToolUse::Shape::Stroke &&
            event.button == PointerEvent::Button::Primary) {
            dragTool({x, y});
        }
        endStroke();
        return;
    }
}

// The cursor moves onto the cell and paints it with the current colour, as a move in draw mode
// does, whatever draw mode says.
void Editor::strokeTo(std::int16_t x, std::int16_t y) {
    placeCursor(x, y);
    paintCursorCell(state_.color);
    anchor_ = CellPlace{x, y};
}

void Editor::endStroke() {
    if (use_.active) endToolUse();
    if (!stroke_) return;
    stroke_.reset();
    strokeStep_.reset();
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
    changes_.colourPicked(before, colour);
}

} // namespace quildot
