#include "editor/Editor.h"

namespace quildot {

// Painted cells are undone in the opposite order, each painted back as a move onto it paints,
// and the cursor goes back to where the step found it.
void Editor::undo() {
    const UndoHistory::Step* step = changes_.undo();
    if (step == nullptr) return;
    switch (step->kind) {
    case UndoHistory::Step::Kind::Cells:
        for (auto change = step->cells.rbegin(); change != step->cells.rend(); ++change) {
            placeCursor(change->x, change->y);
            paintCursorCell(change->before);
        }
        placeCursor(step->cursorBefore.x, step->cursorBefore.y);
        break;
    case UndoHistory::Step::Kind::Colour:
        state_.color = step->colourBefore;
        drawSwatch();
        break;
    case UndoHistory::Step::Kind::Picture: showPicture(*step->pictureBefore); break;
    }
    changes_.followHistory();
}

void Editor::redo() {
    const UndoHistory::Step* step = changes_.redo();
    if (step == nullptr) return;
    switch (step->kind) {
    case UndoHistory::Step::Kind::Cells:
        for (const UndoHistory::CellChange& change : step->cells) {
            placeCursor(change.x, change.y);
            paintCursorCell(change.after);
        }
        placeCursor(step->cursorAfter.x, step->cursorAfter.y);
        break;
    case UndoHistory::Step::Kind::Colour:
        state_.color = step->colourAfter;
        drawSwatch();
        break;
    case UndoHistory::Step::Kind::Picture: showPicture(*step->pictureAfter); break;
    }
    changes_.followHistory();
}

} // namespace quildot
