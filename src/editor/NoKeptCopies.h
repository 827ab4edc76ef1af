#pragma once

#include "platform/KeptCopies.h"

namespace quildot {

// Kept copies for a session whose pictures are no one's work: a replay or a time-lapse of a
// recording runs the recorded session's keys again, and what it throws away was kept, if at all,
// when the session itself ran. Each copy is dropped, so that replays never push a person's own
// copies out of the newest kept, nor fill the memory.
class NoKeptCopies final : public KeptCopies {
public:
    void keep(std::span<const std::uint8_t> /*pictureFile*/,
              KeepCause /*cause*/) noexcept override {}
};

} // namespace quildot
