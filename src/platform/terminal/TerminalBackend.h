#pragma once

#include "platform/Backend.h"
#include "platform/Console.h"

#include <memory>

namespace quildot {

// The terminal view: shows the framebuffer on the process's controlling terminal (/dev/tty, so
// standard output may go elsewhere) and reads its keys there. The way of drawing is chosen by
// asking the terminal at start and after every resize: kitty graphics, sixel, half-blocks in
// 24-bit colour, braille, or a braille overview in the rows there are; the picture at 4:3 as far
// as the cells' shape is known, centred. nullptr when the process has no controlling terminal.
std::unique_ptr<Backend> openTerminalBackend(Console& console);

} // namespace quildot
