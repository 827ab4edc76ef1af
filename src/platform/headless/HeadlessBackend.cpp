/*
 * Waits and end checks for a display that shows nothing, plus the factory that offers it.
 */
#include "platform/headless/HeadlessBackend.h"

#include "platform/posix/Signals.h"

#include <poll.h>

namespace quildot {

bool HeadlessBackend::endRequested() const {
    return posix::endSignalled();
}

void HeadlessBackend::waitUntil(std::chrono::steady_clock::time_point deadline) {
    while (!posix::endSignalled()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // Computed anew on each round, because ppoll can return early; a deadline already past
        // returns without sleeping.
        if (left <= std::chrono::steady_clock::duration::zero()) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        // With 1.5 s left this is 1 second and 500,000,000 ns, as tv_nsec must stay below one
        // second.
        const timespec timeout{static_cast<time_t>(ns / 1'000'000'000),
                               static_cast<long>(ns % 1'000'000'000)};
        ::ppoll(nullptr, 0, &timeout, &posix::waitMask()); // an end signal cuts it short
    }
}

std::unique_ptr<Backend> openOffScreenBackend(Console& console) {
    if (console.stdinIsTerminal()) return nullptr;
    return std::make_unique<HeadlessBackend>();
}

} // namespace quildot
