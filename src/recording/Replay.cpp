#include "recording/Replay.h"

#include <algorithm>

namespace quildot {

namespace {

bool isInput(RecordedEvent::Kind kind) {
    return kind == RecordedEvent::Kind::Byte || kind == RecordedEvent::Kind::EndOfInput;
}

} // namespace

Replay::Replay(const Recording& recording, double speed, KeyQueue& display)
    : recording_(recording), speed_(speed), display_(display), start_(Clock::now()),
      lastLook_(start_) {}

Replay::Clock::time_point Replay::dueAt(std::uint64_t time) const {
    if (!(speed_ > 0)) return start_; // at once (and so for a speed that is no number)
    // A century from the start is as good as never; the clock counts nanoseconds in 64 bits,
    // which a later time (31 years recorded, replayed a hundred times slower) would overflow.
    constexpr double never = 100 * 365.25 * 24 * 3600 * 1000;
    const double ms = std::min(static_cast<double>(time) / speed_, never);
    return start_ + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double, std::milli>(ms));
}

bool Replay::due(std::uint64_t time) const {
    return !(speed_ > 0) || Clock::now() >= dueAt(time);
}

bool Replay::over() const {
    if (stopped_) return true;
    return askedPastEnd_ && due(recording_.endTime);
}

void Replay::lookAfterDisplay(bool now) {
    if (!now) {
        const Clock::time_point time = Clock::now();
        if (time - lastLook_ < std::chrono::milliseconds(1)) return;
        lastLook_ = time;
    }
    while (const auto pair = display_.take()) {
        if (pair->character == 0 && pair->scanCode == 0) stopped_ = true; // the break key
    }
}

std::optional<RecordedEvent> Replay::hand(std::size_t index) {
    RecordedEvent event = recording_.events[index];
    if (!due(event.time)) return std::nullopt;
    if (++handedOfNext_ >= event.count) {
        next_ = index + 1;
        handedOfNext_ = 0;
    }
    event.count = 1; // a run of bytes goes out one byte at a time
    if (observer_) observer_(event);
    return event;
}

std::optional<RecordedEvent> Replay::takeKey(bool pointer) {
    if (stopped_) return std::nullopt;
    const auto& events = recording_.events;
    while (next_ < events.size()) {
        const RecordedEvent::Kind kind = events[next_].kind;
        if (kind == RecordedEvent::Kind::Key ||
            (pointer &&
             (kind == RecordedEvent::Kind::Pointer || kind == RecordedEvent::Kind::Choice))) {
            return hand(next_);
        }
        if (!due(events[next_].time)) return std::nullopt;
        ++next_; // not an event of the display's queue, or a pointer event or choice take() drops
        handedOfNext_ = 0;
    }
    askedPastEnd_ = true;
    return std::nullopt;
}

std::optional<RecordedEvent> Replay::takeByte() {
    if (stopped_) return std::nullopt;
    const auto& events = recording_.events;
    while (next_ < events.size()) {
        if (isInput(events[next_].kind)) return hand(next_);
        if (!due(events[next_].time)) return std::nullopt;
        ++next_; // an event of the display's queue, where this replay reads standard input
        handedOfNext_ = 0;
    }
    askedPastEnd_ = true;
    return std::nullopt;
}

bool Replay::byteDue() const {
    const auto& events = recording_.events;
    for (std::size_t i = next_; i < events.size(); ++i) {
        if (!due(events[i].time)) return false;
        if (isInput(events[i].kind)) return true;
    }
    return false;
}

void Replay::waitForNext(std::optional<Clock::time_point> deadline) {
    for (;;) {
        lookAfterDisplay(true);
        if (over() || display_.endRequested()) return;
        const std::uint64_t time =
            next_ < recording_.events.size() ? recording_.events[next_].time : recording_.endTime;
        if (due(time)) return;
        Clock::time_point until = dueAt(time);
        if (deadline && *deadline < until) until = *deadline;
        if (Clock::now() >= until) return;
        display_.waitUntil(until);
    }
}

} // namespace quildot
