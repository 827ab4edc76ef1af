#pragma once

#include "platform/KeyQueue.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <variant>

namespace quildot {

// The queue behind a display's KeyQueue: key pairs and pointer events in the order they came,
// handed out as KeyQueue::take and KeyQueue::takeInput hand them out. At most `capacity` events
// are held; what comes into a full queue is dropped.
class InputQueue {
public:
    explicit InputQueue(std::size_t capacity = std::size_t{1} << 16) : capacity_(capacity) {}

    void push(const InputEvent& event) {
        if (events_.size() < capacity_) events_.push_back(event);
    }

    // The oldest key pair; the pointer events before it are dropped.
    std::optional<KeyPair> takeKey() {
        while (!events_.empty()) {
            const InputEvent event = events_.front();
            events_.pop_front();
            if (const auto* pair = std::get_if<KeyPair>(&event)) return *pair;
        }
        return std::nullopt;
    }

    // The oldest event of either kind.
    std::optional<InputEvent> take() {
        if (events_.empty()) return std::nullopt;
        const InputEvent event = events_.front();
        events_.pop_front();
        return event;
    }

    [[nodiscard]] bool empty() const { return events_.empty(); }
    [[nodiscard]] std::size_t size() const { return events_.size(); }
    void clear() { events_.clear(); }

private:
    std::deque<InputEvent> events_;
    std::size_t capacity_;
};

} // namespace quildot
