/*
 * Hands out replayed events as keys or input, checking the display for the break key first.
 */
#include "recording/ReplayKeyQueue.h"

namespace quildot {

std::optional<KeyPair> ReplayKeyQueue::take() {
    replay_.lookAfterDisplay();
    // With false, due pointer events and choices are dropped, so only keys arrive.
    if (const auto event = replay_.takeKey(false)) return event->key;
    return std::nullopt;
}

std::optional<InputEvent> ReplayKeyQueue::takeInput() {
    replay_.lookAfterDisplay();
    const auto event = replay_.takeKey(true);
    if (!event) return std::nullopt;
    if (event->kind == RecordedEvent::Kind::Pointer) return InputEvent{event->pointer};
    if (event->kind == RecordedEvent::Kind::Choice) return InputEvent{event->choice};
    return InputEvent{event->key};
}

} // namespace quildot
