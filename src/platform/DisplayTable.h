#pragma once

#include "platform/Backend.h"
#include "platform/Console.h"

#include <memory>
#include <span>
#include <string_view>

namespace quildot {

// One display this build can show the picture on, as its folder registers it with the build.
struct DisplayEntry {
    std::string_view name;
    // Answers "can you open here?" by opening: the display, or nullptr when it cannot show the
    // picture in this process (no window system, no controlling terminal, ...). Nothing is left
    // changed when it answers nullptr.
    std::unique_ptr<Backend> (*open)(Console& console);
};

// The displays of this build in the order they are asked: window, terminal view, off-screen
// (each only when the build has it).
std::span<const DisplayEntry> displayTable();

// The entry called `name`, or nullptr when this build has no such display.
const DisplayEntry* findDisplay(std::string_view name);

// The first display of `entries` that opens. When none does, a display that cannot be opened:
// Screen::open then fails as on a machine without the graphics mode.
std::unique_ptr<Backend> openFirstDisplay(Console& console,
                                          std::span<const DisplayEntry> entries = displayTable());

} // namespace quildot
