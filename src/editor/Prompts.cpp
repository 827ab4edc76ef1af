#include "editor/Editor.h"

namespace quildot {

// Columns 1 to 25 of row 21: the prompt and the first characters of the answer.
void Editor::blankPromptRow() {
    screen_.locate(21, 1);
    screen_.printText("                         ", true);
}

// May sleep: built to wait for the page in the browser.
void Editor::setGridSize() {
    EditorState& s = state_;
    keepUnsavedPicture(KeepCause::GridSize); // the questions below change the picture's size
    const ChangeRecord::PictureStep step = changes_.pictureStep(s);
    setWaiting(EditorStatus::Waiting::OtherQuestion);
    askingSize_ = true;
    do {
        screen_.locate(21, 1);
        s.width = lineInput_.readInteger("Width  = ");
        screen_.locate(22, 1);
        s.height = lineInput_.readInteger("Height = ");
        if (s.width < 1) s.width = 1;
        if (s.height < 1) s.height = 1;
    } while (s.width > 30 || s.height > 30);
    askingSize_ = false;
    setWaiting(EditorStatus::Waiting::Command);
    newPicture();
}

// May sleep: built to wait for the page in the browser.
void Editor::selectColor() {
    EditorState& s = state_;
    screen_.locate(21, 1);
    setWaiting(EditorStatus::Waiting::ColourQuestion);
    s.color = lineInput_.readInteger("Color No.  = ");
    setWaiting(EditorStatus::Waiting::Command);
    blankPromptRow();
    if (s.color > 255 || s.color < 0) s.color = 15;
    drawSwatch();
}

} // namespace quildot
