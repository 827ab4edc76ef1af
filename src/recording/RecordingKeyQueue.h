#pragma once

#include "platform/KeyQueue.h"
#include "recording/RecordingWriter.h"

namespace quildot {

// The display's key queue as the end sequence sees it with --record (its wait for any key after
// an error): every key pair taken goes into the recording, and what is noted goes to the file
// before it waits. The Keyboard shows the writer what it takes by itself (KeyTap).
class RecordingKeyQueue final : public KeyQueue {
public:
    RecordingKeyQueue(KeyQueue& inner, RecordingWriter& writer) : inner_(inner), writer_(writer) {}

    void reportPointer() override { inner_.reportPointer(); }
    void redoWithCtrlShiftZ() override { inner_.redoWithCtrlShiftZ(); }
    std::optional<KeyPair> take() override;
    std::optional<InputEvent> takeInput() override;
    void wait() override;
    void waitUntil(std::chrono::steady_clock::time_point deadline) override;
    void flush() override { inner_.flush(); }
    void awaitStandardInput() override { inner_.awaitStandardInput(); }
    [[nodiscard]] bool endRequested() const override { return inner_.endRequested(); }

private:
    KeyQueue& inner_;
    RecordingWriter& writer_;
};

} // namespace quildot
