/*
 * Passes every call on to the inner queue, telling the writer of each key taken and of each wait
 * before it begins.
 */
#include "editor/RecordingKeyQueue.h"

namespace quildot {

std::optional<KeyPair> RecordingKeyQueue::take() {
    const auto pair = inner_.take();
    if (pair) writer_.keyTaken(*pair);
    return pair;
}

void RecordingKeyQueue::wait() {
    writer_.beforeWait();
    inner_.wait();
}

void RecordingKeyQueue::waitUntil(std::chrono::steady_clock::time_point deadline) {
    writer_.beforeWait();
    inner_.waitUntil(deadline);
}

} // namespace quildot
