#pragma once

#include "platform/KeyQueue.h"

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

namespace quildot {

// The queue behind a display's KeyQueue: key pairs and pointer events in the order they came,
// handed out as KeyQueue::take and KeyQueue::takeInput hand them out. At most `capacity` events
// are held; what comes into a full queue is dropped.
class InputQueue {
public:
    explicit InputQueue(std::size_t capacity = std::size_t{1} << 16) : capacity_(capacity) {}

    void push(const InputEvent& event) {
        if (size() < capacity_) events_.push_back(event);
    }

    // The oldest key pair; the pointer events before it are dropped.
    std::optional<KeyPair> takeKey() {
        while (const auto event = take()) {
            if (const auto* pair = std::get_if<KeyPair>(&*event)) return *pair;
        }
        return std::nullopt;
    }

    // The oldest event of either kind.
    std::optional<InputEvent> take() {
        if (empty()) return std::nullopt;
        const InputEvent event = events_[first_++];
        if (first_ == events_.size()) clear(); // the usual case: the queue is empty again
        return event;
    }

    [[nodiscard]] bool empty() const { return first_ == events_.size(); }
    [[nodiscard]] std::size_t size() const { return events_.size() - first_; }
    void clear() {
        events_.clear();
        first_ = 0;
    }

private:
    // Taken from the front by an index: the vector empties whenever the queue does, which is
    // after every burst of keys.
    std::vector<InputEvent> events_;
    std::size_t first_ = 0;
    std::size_t capacity_;
};

} // namespace quildot
