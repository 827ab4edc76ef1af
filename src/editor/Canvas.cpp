/*
 * Draws the editor's screen from EditorState: the grid of cells, the outlined preview, the colour
 * swatch, the draw mode line and the command list. newPicture XORs state_.cursorImage onto the
 * grid, so buildCursorImage has to fill it first. drawSwatch and drawDrawModeLine read the current
 * state and redraw their own part alone.
 */
#include "editor/Editor.h"

#include <array>
#include <string_view>

namespace quildot {

namespace {

// Boxes run from scaled(x) to scaled(x) + 5, so neighbours share an edge: cell 0 spans 0 to 5,
// cell 1 spans 5 to 10.
constexpr std::int16_t cellPitch = 5;
constexpr std::int16_t outlineColour = 15;
constexpr std::int16_t cursorColour = 5;
constexpr std::int16_t panelColumn = 25;

constexpr std::array<std::string_view, 8> commandList{
    "Command :",        "G = Grid Size", "C = Color Select", "N = New",
    "Enter = Draw/Not", "Q = Quit",      "S = Save",         "L = Load",
};

std::int16_t scaled(std::int16_t cell) {
    return static_cast<std::int16_t>(cellPitch * cell);
}

} // namespace

// Draws the cursor box in the top left corner to capture it, then clears the whole screen, so
// whatever was shown before is lost.
void Editor::buildCursorImage() {
    screen_.box(0, 0, 5, 5, cursorColour);
    screen_.capture(0, 0, 5, 5, state_.cursorImage);
    screen_.clear();
}

void Editor::newPicture() {
    EditorState& s = state_;
    // Has to come before the loop below sets the cells to 0, or the picture to keep would be gone.
    keepUnsavedPicture(KeepCause::New);
    screen_.clear();
    s.cursorX = 0;
    s.cursorY = 0;
    s.previewX = 250;
    s.previewY = 10;
    for (std::int16_t y = 0; y < s.height; ++y) {
        for (std::int16_t x = 0; x < s.width; ++x) {
            screen_.box(scaled(x), scaled(y), static_cast<std::int16_t>(scaled(x) + cellPitch),
                        static_cast<std::int16_t>(scaled(y) + cellPitch), outlineColour);
            s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = 0;
        }
    }
    // Drawn by XOR, so the same image drawn again at the same place brings back the pixels under
    // it.
    screen_.xorImage(scaled(s.cursorX), scaled(s.cursorY), s.cursorImage);
    screen_.locate(2, panelColumn);
    screen_.printText("Actual:", true);
    // The frame lies one pixel outside the preview: at width 30 it runs from x 249 to 280, around
    // pixels 250 to 279.
    screen_.box(static_cast<std::int16_t>(s.previewX - 1),
                static_cast<std::int16_t>(s.previewY - 1),
                static_cast<std::int16_t>(s.width + s.previewX),
                static_cast<std::int16_t>(s.height + s.previewY), outlineColour);
    screen_.locate(7, panelColumn);
    screen_.printText("Color :", true);
    drawSwatch();
    drawDrawModeLine();
    std::int16_t row = 12;
    for (const std::string_view line : commandList) {
        screen_.locate(row++, panelColumn);
        screen_.printText(line, true);
    }
}

void Editor::drawSwatch() {
    const EditorState& s = state_;
    screen_.fillBox(s.previewX, static_cast<std::int16_t>(s.previewY + 39),
                    static_cast<std::int16_t>(s.previewX + 40),
                    static_cast<std::int16_t>(s.previewY + 50), s.color);
}

void Editor::drawDrawModeLine() {
    screen_.locate(10, panelColumn);
    screen_.printText("Draw  : ", false);
    screen_.printNumber(state_.drawMode, true);
}

} // namespace quildot
