#pragma once

#include "platform/Backend.h"
#include "platform/Console.h"

#include <memory>

namespace quildot {

// Opens the program's window: the picture in a resizable window titled "QUILDOT" (Alt+Enter
// switches to full screen and back), the keyboard as PC key pairs, the beep through the sound
// device. nullptr when no window can be opened here: no window system is named in the
// environment, it does not answer, or it offers only an invisible driver. The window appears
// when the Screen opens the display.
std::unique_ptr<Backend> openWindowBackend(Console& console);

} // namespace quildot
