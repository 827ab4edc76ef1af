#pragma once

#include "platform/KeyQueue.h"
#include "recording/Recording.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace quildot {

// Plays a recording back as if it were typed: each event becomes due at its recorded time (from
// when the replay starts, `speed` times as fast; speed 0: all at once) and is handed out when
// the editor asks for input of its kind. Meanwhile the display that shows the replay is looked
// after; the break key typed there stops the replay, and its close button ends it. Once the
// events are used up and the recorded end time has come, the replay is over, and the editor ends
// as the recorded session did.
class Replay {
public:
    using Clock = std::chrono::steady_clock;

    // The events are read from `recording`'s text as they are handed out; it must outlive this.
    Replay(const RecordingText& recording, double speed, KeyQueue& display);

    // Called with every event just before it is handed out (the time-lapse takes its frames).
    void observe(std::function<void(const RecordedEvent&)> observer) {
        observer_ = std::move(observer);
    }

    // The next key pair if it is due, skipping the events of standard input and, unless
    // `pointer`, pointer events and panel choices on the way (the display's queue drops those for
    // take() too).
    std::optional<RecordedEvent> takeKey(bool pointer);
    // The next byte of standard input or its end, if due, skipping the display's events.
    std::optional<RecordedEvent> takeByte();

    // Blocks until the next event is due or the replay is over (at most until `deadline`),
    // looking after the display.
    void waitForNext(std::optional<Clock::time_point> deadline = std::nullopt);

    // True once the break key stopped the replay, or the editor has asked for more than the
    // recorded events and the recorded end has come.
    [[nodiscard]] bool over() const;

    // The recorded time of the next event not yet handed out, or the recorded end after the last.
    [[nodiscard]] std::uint64_t nextTime() const {
        return next_ ? next_->time : recording_.endTime;
    }

    // Whether the next event of standard input is due now.
    [[nodiscard]] bool byteDue() const;

    [[nodiscard]] const RecordingHeader& header() const { return recording_.header; }

    // Looks at what was typed into the display, at most once a millisecond unless `now`: the break
    // key stops the replay, everything else is dropped.
    void lookAfterDisplay(bool now = false);

private:
    [[nodiscard]] bool due(std::uint64_t time) const;
    [[nodiscard]] Clock::time_point dueAt(std::uint64_t time) const;
    std::optional<RecordedEvent> hand();
    void advance();

    const RecordingText& recording_;
    double speed_;
    KeyQueue& display_;
    Clock::time_point start_;
    Clock::time_point lastLook_;
    RecordingCursor cursor_;            // at the event after next_
    std::optional<RecordedEvent> next_; // the next event not yet handed out, none after the last
    std::uint32_t handedOfNext_ = 0;    // of a run of bytes at next_, how many were handed out
    bool stopped_ = false;
    // The editor asked for an event after the last one. Only then is the replay over: the last
    // event (the end of input at a question, Q) is the editor's to answer as the session did.
    bool askedPastEnd_ = false;
    std::function<void(const RecordedEvent&)> observer_;
};

} // namespace quildot
