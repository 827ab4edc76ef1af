#pragma once

#include <cstdint>
#include <span>

namespace quildot {

// What made the editor throw a picture away, as far as it knows: the copy's name says it, so
// that a person choosing among the copies can tell them apart.
enum class KeepCause : std::uint8_t {
    Unknown,
    New,      // N
    GridSize, // G
    Load,     // L
    End,      // Q, the end of redirected input, the window closed or an end signal
    Break,    // the break key at a prompt
    Error,    // a fatal error
};

// Where a picture goes that is about to be thrown away with changes no Save has written: a kept
// copy, outside the working folder, that the user can open later like any picture file.
class KeptCopies {
public:
    virtual ~KeptCopies() = default;

    // Called by the editor just before it discards such a picture (a new picture, a Load, the end
    // of the program, whichever way it ends), with the bytes a Save of it to a new file writes.
    // Keeps them as the newest copy. Never raises, shows nothing, writes nothing to standard
    // output and never touches the working folder; a copy that cannot be written is lost.
    virtual void keep(std::span<const std::uint8_t> pictureFile, KeepCause cause) noexcept = 0;
};

} // namespace quildot
