#pragma once

#include "platform/KeptCopies.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quildot::posix {

// The folder of the kept copies, $XDG_STATE_HOME/quildot/kept/ (by default
// ~/.local/state/quildot/kept/), and the names of the copies in it, for the editor that writes
// them and for quildot-pic that lists and restores them.
//
// A copy is named by its sequence number and the UTC time it was made, and what made it:
// "00000042_2026-12-24T13-35-36.123Z_new.pic". The sequence is one more than the highest in the
// folder, so the copies are ordered by it, oldest first, whatever the clock did in between (a
// time zone, a change of summer time, a clock put back, two copies within one millisecond); the
// names sort the same way. Copies of older versions, named by the local time
// ("2026-12-24_13-35-36.123.pic"), count as older than every numbered one.
class KeptCopyFolder {
public:
    struct Copy {
        std::string fileName;
        std::uint64_t sequence = 0; // 0: a copy named by the local time
        std::string time;           // "2026-12-24T13-35-36.123Z", or the local time so named
        KeepCause cause = KeepCause::Unknown;
    };

    // The folder the environment names (XDG_STATE_HOME when it is an absolute path, else HOME);
    // empty when neither does.
    static std::string locate();

    // Opens the folder, making what is missing of it for the user alone (mode 700) when `make`
    // is set. An existing quildot/ or kept/ folder that belongs to another user, or that others
    // may write to, is refused: whoever could write there could swap or read the copies. Returns
    // the open folder, or -1 and the reason in `why` (empty when the folder is missing and not
    // to be made).
    static int open(const std::string& folder, bool make, std::string& why);

    // The copies in an open folder, oldest first. Other files are never counted.
    static std::vector<Copy> list(int folder);

    // The name of a new copy, one after `newest` (the last of list(), or none).
    static std::string newName(const std::optional<Copy>& newest, KeepCause cause);

    // The copy a name stands for, when it is one.
    static std::optional<Copy> parse(std::string_view fileName);

    // What made a copy, for a person ("N, a new picture").
    static std::string_view describe(KeepCause cause);
};

} // namespace quildot::posix
