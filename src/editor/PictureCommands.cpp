#include "editor/Editor.h"
#include "picture/PictureFile.h"

#include <algorithm>

namespace quildot {

namespace {

// Pictures wider or taller than the CellGrid are shown as far as it reaches: the editor goes on
// with a picture it can show and save again, and no cell outside the grid is ever read.
std::int16_t clipToGrid(std::int16_t cells) {
    return std::min<std::int16_t>(cells, cellGridSize);
}

std::int16_t scaled(std::int16_t cell) {
    return static_cast<std::int16_t>(5 * cell);
}

} // namespace

// Asks for the file name on row 21 and blanks the row's first 25 columns again; false for an
// empty name, which leaves Save and Load without touching any file.
// May sleep: built to wait for the page in the browser.
bool Editor::askFileName() {
    screen_.locate(21, 1);
    setWaiting(EditorStatus::Waiting::OtherQuestion);
    state_.fileName = lineInput_.readString("Filename = ");
    setWaiting(EditorStatus::Waiting::Command);
    blankPromptRow();
    return !state_.fileName.empty();
}

// May sleep: built to wait for the page in the browser.
void Editor::savePicture() {
    EditorState& s = state_;
    if (!askFileName()) return;
    picturefile::open(files_, s.fileName);
    picturefile::write(files_, s.width, s.height, s.cells);
    picturefile::close(files_);
    titleName_ = s.fileName;
    changes_.saved();
}

template <typename CellAt> void Editor::drawCells(const CellAt& cellAt) {
    EditorState& s = state_;
    screen_.xorImage(scaled(s.cursorX), scaled(s.cursorY), s.cursorImage);
    for (std::int16_t y = 0; y < s.height; ++y) {
        for (std::int16_t x = 0; x < s.width; ++x) {
            std::int16_t& cell = s.cells[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
            cell = cellAt(x, y);
            screen_.borderFill(static_cast<std::int16_t>(scaled(x) + 2),
                               static_cast<std::int16_t>(scaled(y) + 2), cell, 15);
            screen_.setPixel(static_cast<std::int16_t>(s.previewX + x),
                             static_cast<std::int16_t>(s.previewY + y), cell);
        }
    }
    screen_.xorImage(scaled(s.cursorX), scaled(s.cursorY), s.cursorImage);
}

// May sleep: built to wait for the page in the browser.
void Editor::loadPicture() {
    if (askFileName()) loadNamedPicture();
}

void Editor::loadNamedPicture(const FileName* file) {
    EditorState& s = state_;
    keepUnsavedPicture(KeepCause::Load); // before the stored size replaces the picture's
    const ChangeRecord::PictureStep step = changes_.pictureStep(s);
    if (file != nullptr) {
        picturefile::open(files_, *file);
    } else {
        picturefile::open(files_, s.fileName);
    }
    const picturefile::Size stored = picturefile::readSize(files_);
    s.height = clipToGrid(stored.height);
    s.width = clipToGrid(stored.width);
    newPicture();
    drawCells([&](std::int16_t x, std::int16_t y) {
        return picturefile::readCell(files_, stored.width, x, y);
    });
    picturefile::close(files_);
    titleName_ = s.fileName;
}

// As Load: New for the picture's size, then every cell drawn, the cursor on cell (0, 0). A picture
// of colour 0 only is what New draws.
void Editor::showPicture(const UndoHistory::Picture& picture) {
    keepUnsavedPicture(KeepCause::Unknown);
    state_.width = picture.width;
    state_.height = picture.height;
    newPicture();
    if (!picture.cells.empty()) {
        drawCells([&](std::int16_t x, std::int16_t y) { return picture.at(x, y); });
    }
}

} // namespace quildot
