#pragma once

#include "input/KeyString.h"
#include "picture/CellGrid.h"
#include "screen/Image.h"

#include <cstdint>
#include <string>

namespace quildot {

// Everything the editor's commands share, for the whole run.
struct EditorState {
    std::int16_t width = 25;
    std::int16_t height = 25;
    std::int16_t cursorX = 0;
    std::int16_t cursorY = 0;
    std::int16_t previousX = 0;
    std::int16_t previousY = 0;
    std::int16_t drawMode = 0;
    std::int16_t color = 15;
    std::int16_t previewX = 250;
    std::int16_t previewY = 10;
    std::string fileName;
    KeyString key;
    float keyCode = 0; // compared exactly with whole numbers
    CellGrid cells{};
    Image cursorImage{cursorImageWords};
};

} // namespace quildot
