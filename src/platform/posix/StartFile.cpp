/*
 * Takes the path of a picture given at the start and gives back the name to type for it at Load,
 * with the picture's folder made the working directory. The path is looked up first, while a
 * relative one still means what the caller meant; then the folder is entered, and the last
 * component goes through canonicalFileName. A second lookup must then reach the same file as the
 * first. A check that fails throws StartFileRefused.
 */
#include "platform/posix/StartFile.h"

#include "platform/keys/Cp437.h"
#include "runtime/CallSite.h"
#include "runtime/FileName.h"
#include "runtime/RuntimeError.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace quildot::posix {

namespace {

[[noreturn]] void refuse(const std::string& file, const std::string& why) {
    throw StartFileRefused("'" + file + "': " + why);
}

// The name as typed at the prompt, one byte a character: a name in UTF-8 (as a file manager
// passes it) gives each character its code page 437 byte; a name that is not UTF-8 is taken
// byte for byte, as a script would type it.
std::string typedSpelling(const std::string& name) {
    std::string typed;
    // The loop has no step of its own: decodeUtf8 moves position past what it has read.
    for (std::size_t position = 0; position < name.size();) {
        const char32_t c = decodeUtf8(name, position);
        const std::optional<std::uint8_t> code =
            c < 128 ? static_cast<std::uint8_t>(c) : cp437FromUnicode(c);
        // One character without a byte gives the whole name back as it came, so converted and raw
        // bytes are not mixed.
        if (!code) return name;
        typed += static_cast<char>(*code);
    }
    return typed;
}

} // namespace

std::string enterFolderOf(const std::string& file, FileServices& services) {
    struct stat named {};
    if (file.empty()) refuse(file, "no file named");
    // stat follows symbolic links, so `named` describes the file a link leads to.
    if (::stat(file.c_str(), &named) != 0) {
        refuse(file, errno == ENOENT || errno == ENOTDIR ? "no such file" : std::strerror(errno));
    }
    if (S_ISDIR(named.st_mode)) refuse(file, "is a folder, not a picture");
    if (!S_ISREG(named.st_mode)) refuse(file, "is not a regular file");

    const std::string::size_type slash = file.find_last_of('/');
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    // "a.pic" leaves the folder empty and the directory as it is, "x/y/a.pic" gives "x/y", and
    // "/a.pic" needs its own case because substr would give an empty string for the root.
    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? std::string("/")
                                                          : file.substr(0, slash);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        refuse(file, "its folder cannot be entered: " + std::string(std::strerror(errno)));
    }

    const std::string typed = typedSpelling(name);
    FileName loaded;
    try {
        loaded = canonicalFileName(typed, services, CallSite::current());
    } catch (const RuntimeError& error) {
        refuse(file, "Load cannot take this name (" + std::string(messageText(error.code())) +
                         "): a name holds at most 8 characters, a dot and 3 more, starts with no "
                         "dot, and names one file whatever the case of its letters");
    }
    // Device and inode together identify a file whatever its spelling, so a name that leads Load
    // to a neighbour is caught here.
    struct stat found {};
    if (::stat(loaded.posixPath.c_str(), &found) != 0 || found.st_dev != named.st_dev ||
        found.st_ino != named.st_ino) {
        refuse(file, "Load would open " + loaded.canonical +
                         " for this name, not this file (names hold at most 8 characters, a dot "
                         "and 3 more)");
    }
    return typed;
}

} // namespace quildot::posix
