#pragma once

#include "platform/FileServices.h"
#include "runtime/CallSite.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quildot {

// A typed file name made canonical: the name a record file is known by, and the path it opens.
struct FileName {
    // Drive, directory and name as the user sees them: "C:\home\x\PIC". The working directory
    // keeps the system's own spelling; every typed letter is upper-cased and every typed
    // component kept to 8 + 3 characters; a typed "/" stays "/".
    std::string canonical;
    // The same file as the system names it: "/home/x/PIC". Typed characters 128 to 255 (code
    // page 437) are spelt in UTF-8: a typed "caf\x82" (CAFé) is "/home/x/CAFé". A typed
    // component that exists on disk in another case is spelt as it is there: "pic" opens an
    // existing "/home/x/pic" or "/home/x/Pic" when there is no "/home/x/PIC".
    std::string posixPath;
    // False for a drive other than C named with a path from its root ("D:\PIC"): there is no
    // such drive, and opening the name answers "Path not found".
    bool driveExists = true;
};

// The longest canonical name, drive and working directory included.
inline constexpr std::size_t maxPathLength = 129;

// Builds the canonical name from the name as typed, before any file is touched; the first check
// that fails raises, and nothing is opened:
// - KYBD: and CONS: (any case, anything after the colon): 54 "Bad file mode"; SCRN:, LPT1: to
//   LPT3:, COM1:, COM2: and PIPE:: 68 "Device unavailable". Without the colon (CON, NUL, PRN)
//   these are file names like any other.
// - The only drive is C, the current one. Another letter before ":" raises 68 unless "\" or "/"
//   follows the colon.
// - A name not starting with "\" or "/" lies in the working directory (asked of `services`).
// - A character below 32 (the bytes 128 to 255 are characters like any other), one of "+,:;<=>[]|
// or a wildcard * ?: 64 "Bad file name".
// - "\" and "/" separate components; a run of them counts as one. "." is dropped, ".." drops the
//   component before it (which may be one of the working directory's); ".." above the root,
//   "..." and any other component starting with "." raise 64.
// - A component holds at most 8 name characters and 3 extension characters: the ninth name
//   character starts the extension, extension characters past the third are dropped, and a
//   second "." (an inserted one counts) raises 64. A "." with nothing after it is dropped.
// - A canonical name longer than maxPathLength at any point of the building raises 64.
// - Each typed component is then looked up (`services`) in the directory before it, letters a to z
//   compared without their case: the exact upper-case spelling when it exists, else the only
//   other one. Two or more spellings that differ only in case, none of them the upper-case one,
//   raise 64. A component not found keeps its upper-case spelling, and so do those after it.
FileName canonicalFileName(std::string_view typed, FileServices& services, const CallSite& where);

} // namespace quildot
