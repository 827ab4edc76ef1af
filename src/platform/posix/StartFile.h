#pragma once

#include "platform/FileServices.h"
#include "runtime/FileName.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

namespace quildot::posix {

// A picture named on the command line that the editor does not open: `what` is the line for
// standard error; the window shows the name, the reason and the advice instead.
class StartFileRefused : public std::runtime_error {
public:
    enum class Kind : std::uint8_t {
        NoName,     // an empty FILE
        Missing,    // nothing of that name (or a folder on its path that is missing)
        Folder,     // a folder
        NotRegular, // a device, a pipe or a socket
        Unreadable, // a regular file that cannot be read, or whose folder cannot be entered
        NotPicture, // its first records hold no picture that Load can show
    };

    StartFileRefused(Kind kind, const std::string& file, const std::string& why);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The file's last component in code page 437, a character it has not as "?".
    [[nodiscard]] const std::string& shownName() const { return shownName_; }
    // Why the file is not opened and what to do instead, for a person, in code page 437.
    [[nodiscard]] const char* reason() const;
    [[nodiscard]] const char* advice() const;

private:
    Kind kind_;
    std::string shownName_;
};

// The picture a FILE names, once its folder is the working directory.
struct StartFile {
    // What L would be typed with to load it: the last component, with the characters of code
    // page 437 that a UTF-8 name spells given back as their bytes.
    std::string typedName;
    // When L cannot take `typedName` for this very file (longer than 8 characters and 3 more,
    // spaces or dots Load refuses, two spellings that differ only in case): the file itself, by
    // its path from the working directory, shown under its own name.
    std::optional<FileName> file;
};

// Whether the first bytes of a file, with the file's whole size, are a picture the editor can
// show; `reach` is how many first bytes it needs at most.
struct PictureTest {
    std::function<bool(std::span<const std::uint8_t> head, std::int64_t size)> accepts;
    std::size_t reach = 0;
};

// Makes the folder of `file` the working directory, where a Save then writes, and says how the
// picture is loaded from there. Refuses (StartFileRefused; nothing else has happened but the
// change of folder) a file that does not exist, is not a regular file, cannot be read or whose
// first records `isPicture` does not take. Everything is checked again by the Load itself,
// which answers as it always does.
StartFile enterFolderOf(const std::string& file, FileServices& services,
                        const PictureTest& isPicture);

} // namespace quildot::posix
