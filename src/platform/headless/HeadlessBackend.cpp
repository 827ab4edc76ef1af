#include "platform/headless/HeadlessBackend.h"

#include "platform/posix/Signals.h"

namespace quildot {

bool HeadlessBackend::endRequested() const {
    return posix::endSignalled();
}

} // namespace quildot
