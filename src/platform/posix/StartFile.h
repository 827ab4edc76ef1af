#pragma once

#include "platform/FileServices.h"

#include <stdexcept>
#include <string>

namespace quildot::posix {

// A picture named on the command line that the editor cannot open as Load would: `what` says
// why, for a person.
class StartFileRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the folder of `file` the working directory, where a Save then writes, and returns the
// name that L would be typed with to load that very file: its last component, with the
// characters of code page 437 that a UTF-8 name spells given back as their bytes. Refuses
// (StartFileRefused; the program then ends before it starts) a file that does not exist or is not a
// regular file, and a name that Load cannot take or that it would take for another file (a name
// longer than 8 characters and 3 more, two spellings that differ only in case). Everything is
// checked again by the Load itself, which answers as it always does.
std::string enterFolderOf(const std::string& file, FileServices& services);

} // namespace quildot::posix
