#pragma once

#include <chrono>
#include <functional>

namespace quildot::testing {

// The one way a test waits for what it needs (a file, a line, a window, a state of a process):
// asks `ready` every `every` until it holds (true) or `limit` has passed (false). Ask cheap
// questions often; a question that costs (a window's capture) less often.
bool waitUntil(std::chrono::milliseconds limit, const std::function<bool()>& ready,
               std::chrono::milliseconds every = std::chrono::milliseconds(1));

} // namespace quildot::testing
