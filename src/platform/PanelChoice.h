#pragma once

#include <cstdint>

namespace quildot {

// What the pointer does on the picture with its primary button.
enum class Tool : std::uint8_t { Pencil = 1, Line = 2, Rectangle = 3, Fill = 4, Pick = 5 };

// What a display's own panel (the window's panel, the page's buttons) asks of the editor besides
// keys: a tool, or one of the two switches. `value` is the Tool, or 0 (off) and 1 (on) for a
// switch. Only a display that was told reportPointer() queues one.
struct PanelChoice {
    enum class Kind : std::uint8_t { Tool = 1, PixelPerfect = 2, FilledRectangle = 3 };

    Kind kind = Kind::Tool;
    std::uint8_t value = 1;

    friend bool operator==(const PanelChoice&, const PanelChoice&) = default;
};

} // namespace quildot
