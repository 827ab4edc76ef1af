#pragma once

#include "platform/PanelChoice.h"

#include <cstdint>

namespace quildot {

// What an editor that draws with the pointer tells a display with a panel: the current colour,
// the tool and its switches, and what the editor waits for, so that the panel marks them and
// knows what a click on a swatch may type.
struct EditorStatus {
    // Busy: the editor is neither at its command nor at a question (a message, the end's wait).
    enum class Waiting : std::uint8_t {
        Busy = 0,
        Command = 1,
        ColourQuestion = 2,
        OtherQuestion = 3
    };

    std::uint8_t colour = 15;
    Tool tool = Tool::Pencil;
    bool pixelPerfect = false;
    bool filledRectangle = false;
    Waiting waiting = Waiting::Busy;

    friend bool operator==(const EditorStatus&, const EditorStatus&) = default;
};

} // namespace quildot
