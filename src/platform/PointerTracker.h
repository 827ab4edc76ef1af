#pragma once

#include "platform/InputQueue.h"
#include "platform/PointerEvent.h"

#include <array>
#include <optional>

namespace quildot {

// Turns a display's own button and motion reports, already placed on the screen (nullopt where
// the pointer is beside the picture), into the pointer events of the queue, keeping the rules of
// PointerEvent.h: nothing of a press beside the picture, one button at a time, moves only while
// it is held and only to a new pixel inside the screen, and a release after every press.
class PointerTracker {
public:
    using Pixel = std::optional<std::array<int, 2>>;

    // `shift`: whether Shift is held at the press; the moves and the release of the press say the
    // same.
    void press(PointerEvent::Button button, Pixel pixel, InputQueue& queue, bool shift = false) {
        if (held_ || !pixel) return;
        held_ = button;
        shift_ = shift;
        queueEvent(PointerEvent::Action::Press, *pixel, queue);
    }

    // A move with `button` held; nullopt when the display does not say which (then the one held).
    void move(std::optional<PointerEvent::Button> button, Pixel pixel, InputQueue& queue) {
        if (!held_ || (button && button != held_) || !pixel || *pixel == last_) return;
        queueEvent(PointerEvent::Action::Move, *pixel, queue);
    }

    // The release, where the button was let go or, beside the picture, at the last pixel.
    void release(PointerEvent::Button button, Pixel pixel, InputQueue& queue) {
        if (held_ != button) return;
        queueEvent(PointerEvent::Action::Release, pixel.value_or(last_), queue);
        held_.reset();
    }

    // The display lost the pointer (focus went elsewhere): the button held is let go.
    void lose(InputQueue& queue) {
        if (held_) release(*held_, std::nullopt, queue);
    }

private:
    void queueEvent(PointerEvent::Action action, std::array<int, 2> pixel, InputQueue& queue) {
        last_ = pixel;
        queue.push(PointerEvent{action, *held_, static_cast<std::int16_t>(pixel[0]),
                                static_cast<std::int16_t>(pixel[1]), shift_});
    }

    std::optional<PointerEvent::Button> held_;
    bool shift_ = false;
    std::array<int, 2> last_{0, 0};
};

} // namespace quildot
