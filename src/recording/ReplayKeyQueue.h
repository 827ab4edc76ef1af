#pragma once

#include "platform/KeyQueue.h"
#include "recording/Replay.h"

namespace quildot {

// The key queue the editor reads with --replay: the recorded key pairs at their pace, in place
// of what is typed into the display (which the replay only looks at for the break key).
class ReplayKeyQueue final : public KeyQueue {
public:
    ReplayKeyQueue(Replay& replay, KeyQueue& display) : replay_(replay), display_(display) {}

    std::optional<KeyPair> take() override;
    std::optional<InputEvent> takeInput() override;
    void wait() override { replay_.waitForNext(); }
    void waitUntil(std::chrono::steady_clock::time_point deadline) override {
        replay_.waitForNext(deadline);
    }
    // Every recorded key was taken by the session, so none of them is discarded here: what waits
    // in the display's own queue goes.
    void flush() override { display_.flush(); }
    void awaitStandardInput() override { replay_.waitForNext(); }
    [[nodiscard]] bool endRequested() const override {
        return replay_.over() || display_.endRequested();
    }

private:
    Replay& replay_;
    KeyQueue& display_;
};

} // namespace quildot
