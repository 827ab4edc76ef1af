#pragma once

#include <cstdint>
#include <span>

namespace quildot {

// Where a picture goes that is about to be thrown away with changes no Save has written: a kept
// copy, outside the working folder, that the user can open later like any picture file.
class KeptCopies {
public:
    virtual ~KeptCopies() = default;

    // Called by the editor just before it discards such a picture (a new picture, a Load, the end
    // of the program, whichever way it ends), with the bytes a Save of it to a new file writes.
    // Keeps them as the newest copy. Never raises, shows nothing, writes nothing to standard
    // output and never touches the working folder; a copy that cannot be written is lost.
    virtual void keep(std::span<const std::uint8_t> pictureFile) noexcept = 0;
};

} // namespace quildot
