/*
 * Waits for recorded bytes, with nullopt as the end of input.
 */
#include "recording/ReplayConsole.h"

namespace quildot {

std::optional<std::uint8_t> ReplayConsole::readByte() {
    for (;;) {
        if (const auto event = replay_.takeByte()) {
            if (event->kind == RecordedEvent::Kind::EndOfInput) return std::nullopt;
            return event->byte;
        }
        // Asked after takeByte, which notes when the events have run out.
        if (endRequested()) return std::nullopt;
        replay_.waitForNext();
    }
}

} // namespace quildot
