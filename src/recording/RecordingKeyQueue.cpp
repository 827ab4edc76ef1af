/*
 * Passes takes and waits on to the wrapped queue, giving the writer whatever a take returned.
 */
#include "recording/RecordingKeyQueue.h"

namespace quildot {

std::optional<KeyPair> RecordingKeyQueue::take() {
    const auto pair = inner_.take();
    if (pair) writer_.keyTaken(*pair);
    return pair;
}

std::optional<InputEvent> RecordingKeyQueue::takeInput() {
    const auto input = inner_.takeInput();
    if (input) {
        if (const auto* pair = std::get_if<KeyPair>(&*input)) {
            writer_.keyTaken(*pair);
        } else if (const auto* pointer = std::get_if<PointerEvent>(&*input)) {
            writer_.pointerTaken(*pointer);
        } else {
            // std::get throws if InputEvent ever holds a fourth alternative.
            writer_.choiceTaken(std::get<PanelChoice>(*input));
        }
    }
    return input;
}

void RecordingKeyQueue::wait() {
    // Must precede the wait: lines still buffered would otherwise stay out of the file while it
    // blocks.
    writer_.beforeWait();
    inner_.wait();
}

void RecordingKeyQueue::waitUntil(std::chrono::steady_clock::time_point deadline) {
    writer_.beforeWait();
    inner_.waitUntil(deadline);
}

} // namespace quildot
