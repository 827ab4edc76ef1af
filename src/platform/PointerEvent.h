#pragma once

#include <cstdint>

namespace quildot {

// A pointer event as the editor sees it: a press, a move with the button held, or a release of
// the primary, the secondary or the middle button, at a pixel of the 320 x 200 screen.
//
// What the displays guarantee, so that a recording of these events replays exactly:
// - x is 0...319 and y is 0...199 in every event; each display maps its own positions (window
//   pixels, terminal cells or pixels, canvas pixels) to screen pixels before it queues one.
// - A press outside the screen (the window's letterbox, terminal cells beside the picture) is
//   not queued, and nor is anything of its drag.
// - One button at a time: after a press, only moves and the release of that button follow;
//   the other button pressed meanwhile is not reported.
// - A move is queued only while the button is held, and only at a position inside the screen
//   that differs from the last one queued; positions outside the screen are left out.
// - Every press queued is followed by its release, at the last position inside the screen when
//   the pointer was let go outside it (or the display lost the pointer).
// - `shift` says whether Shift was held at the press; the moves and the release of that press
//   carry the press's value, whatever Shift does meanwhile.
struct PointerEvent {
    enum class Action : std::uint8_t { Press = 1, Move = 2, Release = 3 };
    enum class Button : std::uint8_t { Primary = 1, Secondary = 2, Middle = 3 };

    Action action = Action::Press;
    Button button = Button::Primary;
    std::int16_t x = 0;
    std::int16_t y = 0;
    bool shift = false;

    friend bool operator==(const PointerEvent&, const PointerEvent&) = default;
};

} // namespace quildot
