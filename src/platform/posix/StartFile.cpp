#include "platform/posix/StartFile.h"

#include "platform/keys/Cp437.h"
#include "runtime/CallSite.h"
#include "runtime/RuntimeError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quildot::posix {

namespace {

using Kind = StartFileRefused::Kind;

[[noreturn]] void refuse(Kind kind, const std::string& file, const std::string& why) {
    throw StartFileRefused(kind, file, why);
}

std::string lastComponent(const std::string& file) {
    const std::string::size_type slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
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

// The first `reach` bytes of the open file, or fewer when it is shorter; 0, or the answer of
// the read that failed.
int readHead(int fd, std::size_t reach, std::vector<std::uint8_t>& head) {
    head.resize(reach);
    std::size_t got = 0;
    while (got < reach) {
        const ssize_t n = ::read(fd, head.data() + got, reach - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return 0;
}

// The name in code page 437 for the screen: "?" for a character it has not, and for every byte
// of a name that is not UTF-8 beyond ASCII.
std::string shownSpelling(const std::string& name) {
    std::string shown;
    for (std::size_t position = 0; position < name.size();) {
        const char32_t c = decodeUtf8(name, position);
        const std::optional<std::uint8_t> code = c >= 32 && c < 127 ? static_cast<std::uint8_t>(c)
                                                 : c >= 128         ? cp437FromUnicode(c)
                                                                    : std::nullopt;
        shown += code ? static_cast<char>(*code) : '?';
    }
    return shown;
}

} // namespace

StartFileRefused::StartFileRefused(Kind kind, const std::string& file, const std::string& why)
    : std::runtime_error("'" + file + "': " + why), kind_(kind),
      shownName_(shownSpelling(lastComponent(file))) {}

const char* StartFileRefused::reason() const {
    switch (kind_) {
    case Kind::NoName: return "No file was named.";
    case Kind::Missing: return "There is no file of this name: it was moved, renamed or removed.";
    case Kind::Folder: return "This is a folder, not a picture.";
    case Kind::NotRegular: return "This is a device, a pipe or a socket, not a picture file.";
    case Kind::Unreadable: return "The file or its folder cannot be read.";
    case Kind::NotPicture:
        return "This is not a QUILDOT picture: its first records hold no height and width of 1 "
               "to 31 cells.";
    }
    return "";
}

const char* StartFileRefused::advice() const {
    switch (kind_) {
    case Kind::Folder: return "Open a picture file in it, or start QUILDOT and load one with L.";
    case Kind::NotPicture:
        return "Open a picture saved by QUILDOT (S), or start QUILDOT and load one with L. "
               "quildot-pic import makes a picture of a PNG.";
    default: return "Open a picture file that is there, or start QUILDOT and load one with L.";
    }
}

StartFile enterFolderOf(const std::string& file, FileServices& services,
                        const PictureTest& isPicture) {
    const std::string::size_type slash = file.find_last_of('/');
    const std::string name = lastComponent(file);
    struct stat named {};
    if (file.empty()) refuse(Kind::NoName, file, "no file named");
    if (::stat(file.c_str(), &named) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) refuse(Kind::Missing, file, "no such file");
        refuse(Kind::Unreadable, file, std::strerror(errno));
    }
    if (S_ISDIR(named.st_mode)) refuse(Kind::Folder, file, "is a folder, not a picture");
    if (!S_ISREG(named.st_mode)) {
        refuse(Kind::NotRegular, file, "is not a regular file (a device, a pipe or a socket)");
    }

    const std::string folder = slash == std::string::npos ? std::string()
                               : slash == 0               ? std::string("/")
                                                          : file.substr(0, slash);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        refuse(Kind::Unreadable, file,
               "its folder cannot be entered: " + std::string(std::strerror(errno)));
    }

    // The file is read here as it is now, by its name in the folder just entered.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        const int answer = errno;
        if (fd >= 0) ::close(fd);
        refuse(Kind::Unreadable, file, "cannot be read: " + std::string(std::strerror(answer)));
    }
    std::vector<std::uint8_t> head;
    const int failed = S_ISREG(opened.st_mode) ? readHead(fd, isPicture.reach, head) : EINVAL;
    ::close(fd);
    if (failed != 0) {
        refuse(Kind::Unreadable, file, "cannot be read: " + std::string(std::strerror(failed)));
    }
    if (!isPicture.accepts(head, static_cast<std::int64_t>(opened.st_size))) {
        refuse(Kind::NotPicture, file,
               "is not a picture (its first two records hold no height and width of 1 to 31 "
               "cells)");
    }

    StartFile start;
    start.typedName = typedSpelling(name);
    // A name that Load takes for this very file is loaded by that name, as L would; any other
    // is loaded by its own path.
    try {
        const FileName loaded = canonicalFileName(start.typedName, services, CallSite::current());
        struct stat found {};
        if (::stat(loaded.posixPath.c_str(), &found) == 0 && found.st_dev == opened.st_dev &&
            found.st_ino == opened.st_ino) {
            return start;
        }
    } catch (const RuntimeError&) { // a name Load cannot take
    }
    FileName own;
    own.posixPath = "./" + name;
    own.canonical = name;
    start.file = own;
    return start;
}

} // namespace quildot::posix
