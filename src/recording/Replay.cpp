#include "recording/Replay.h"

#include <algorithm>

namespace quildot {

namespace {

bool isInput(RecordedEvent::Kind kind) {
    return kind == RecordedEvent::Kind::Byte || kind == RecordedEvent::Kind::EndOfInput;
}

} // namespace

Replay::Replay(const RecordingText& recording, double speed, KeyQueue& display)
    : recording_(recording), speed_(speed), display_(display), start_(Clock::now()),
      lastLook_(start_), cursor_(recording.text), next_(cursor_.next()) {}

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

void Replay::advance() {
    next_ = cursor_.next();
    handedOfNext_ = 0;
}

std::optional<RecordedEvent> Replay::hand() {
    RecordedEvent event = *next_;
    if (!due(event.time)) return std::nullopt;
    if (++handedOfNext_ >= event.count) advance();
    event.count = 1; // a run of bytes goes out one byte at a time
    if (observer_) observer_(event);
    return event;
}

std::optional<RecordedEvent> Replay::takeKey(bool pointer) {
    if (stopped_) return std::nullopt;
    while (next_) {
        const RecordedEvent::Kind kind = next_->kind;
        if (kind == RecordedEvent::Kind::Key ||
            (pointer &&
             (kind == RecordedEvent::Kind::Pointer || kind == RecordedEvent::Kind::Choice))) {
            return hand();
        }
        if (!due(next_->time)) return std::nullopt;
        advance(); // not an event of the display's queue, or a pointer event or choice take() drops
    }
    askedPastEnd_ = true;
    return std::nullopt;
}

std::optional<RecordedEvent> Replay::takeByte() {
    if (stopped_) return std::nullopt;
    while (next_) {
        if (isInput(next_->kind)) return hand();
        if (!due(next_->time)) return std::nullopt;
        advance(); // an event of the display's queue, where this replay reads standard input
    }
    askedPastEnd_ = true;
    return std::nullopt;
}

bool Replay::byteDue() const {
    // The events after next_ are read ahead by a cursor of their own.
    RecordingCursor ahead = cursor_;
    for (auto event = next_; event; event = ahead.next()) {
        if (!due(event->time)) return false;
        if (isInput(event->kind)) return true;
    }
    return false;
}

void Replay::waitForNext(std::optional<Clock::time_point> deadline) {
    for (;;) {
        lookAfterDisplay(true);
        if (over() || display_.endRequested()) return;
        const std::uint64_t time = nextTime();
        if (due(time)) return;
        Clock::time_point until = dueAt(time);
        if (deadline && *deadline < until) until = *deadline;
        if (Clock::now() >= until) return;
        display_.waitUntil(until);
    }
}

} // namespace quildot
