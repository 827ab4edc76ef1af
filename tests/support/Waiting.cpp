/*
 * Polls a condition until it holds or a deadline on the steady clock passes, asking at least once
 * even with a limit of zero.
 */
#include "support/Waiting.h"

#include <thread>

namespace quildot::testing {

bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& ready,
               std::chrono::milliseconds every) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(every);
    }
}

} // namespace quildot::testing
