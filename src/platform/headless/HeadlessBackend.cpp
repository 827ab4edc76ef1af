#include "platform/headless/HeadlessBackend.h"

#include "platform/posix/Signals.h"

namespace quildot {

bool HeadlessBackend::endRequested() const {
    return posix::endSignalled();
}

std::unique_ptr<Backend> openOffScreenBackend(Console& console) {
    if (console.stdinIsTerminal()) return nullptr;
    return std::make_unique<HeadlessBackend>();
}

} // namespace quildot
