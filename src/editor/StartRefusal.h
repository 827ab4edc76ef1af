#pragma once

#include "input/Keyboard.h"
#include "screen/Screen.h"

#include <string>

namespace quildot {

// What the window says about a picture named at start that the editor does not open, in code
// page 437 text: the file's name, why it is not opened and what the person can do instead.
struct StartRefusal {
    std::string name;
    std::string reason;
    std::string advice;
};

// Opens the screen, shows the refusal, wrapped to the text grid, until a key is pressed (or the
// window is closed), and gives the screen back.
void showStartRefusal(Screen& screen, Keyboard& keyboard, const StartRefusal& refusal);

} // namespace quildot
