#pragma once

#include "platform/KeptCopies.h"

#include <cstddef>
#include <string>

namespace quildot::posix {

// Kept copies as files in the user's state folder: $XDG_STATE_HOME/quildot/kept/ (by default
// ~/.local/state/quildot/kept/), one picture file each, numbered in the order they were made
// and named by the UTC time and their cause (KeptCopyFolder), the newest 100 kept.
// QUILDOT_KEEP=0 switches them off.
//
// The folders are made (for the user alone) when the first copy is written, and refused when
// another user owns them or others may write to them; a copy is written whole or not at all. A copy
// that cannot be written is reported once, on standard error, when the program ends (after the
// display is given back), and only when standard error is a terminal; nothing else changes.
// A copy written is announced on the desktop (KeptCopyNotice) where a session bus is named.
class PosixKeptCopies final : public KeptCopies {
public:
    static constexpr std::size_t newestKept = 100;

    // Reads the environment: QUILDOT_KEEP, XDG_STATE_HOME, HOME.
    PosixKeptCopies();
    ~PosixKeptCopies() override;
    PosixKeptCopies(const PosixKeptCopies&) = delete;
    PosixKeptCopies& operator=(const PosixKeptCopies&) = delete;

    void keep(std::span<const std::uint8_t> pictureFile, KeepCause cause) noexcept override;

    // Writes the line about a copy that could not be kept, once, when standard error is a
    // terminal. The destructor calls it; an end that skips destructors calls it itself.
    void reportFailure();

    // The folder the copies go to; empty when they are switched off or there is no home.
    [[nodiscard]] const std::string& folder() const { return folder_; }

private:
    void write(std::span<const std::uint8_t> pictureFile, KeepCause cause);
    int openFolder(bool again);

    bool enabled_ = true;
    std::string folder_;
    int folderFd_ = -1;   // the folder, once found and checked
    std::string failure_; // why the first copy that failed was not written
};

} // namespace quildot::posix
