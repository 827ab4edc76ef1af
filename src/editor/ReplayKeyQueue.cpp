/*
 * Hands out the replay's keys, calling lookAfterDisplay before each attempt to take one.
 */
#include "editor/ReplayKeyQueue.h"

namespace quildot {

std::optional<KeyPair> ReplayKeyQueue::take() {
    replay_.lookAfterDisplay();
    if (const auto event = replay_.takeKey(false)) return event->key;
    return std::nullopt;
}

} // namespace quildot
