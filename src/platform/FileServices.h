#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot {

class CallSite; // the caller's call site, carried by the errors raised

// The file system as record files use it: open an existing file, create an empty one, read and
// write a few bytes at an offset, close, and the current directory. Paths are the platform's own.
//
// Every refusal that ends the operation is raised by the implementation as a RuntimeError with
// its ErrorCode and the call site `where`; only the answers the caller acts upon come back as
// values: a file that does not exist, an access level that is refused, a write that stored fewer
// bytes than it was given.
class FileServices {
public:
    using Handle = int;

    // The access levels a file is opened with, strongest first.
    enum class Access : std::uint8_t { ReadWrite, WriteOnly, ReadOnly };

    enum class OpenAnswer : std::uint8_t {
        Opened,   // handle and isDevice are valid
        NotFound, // the file itself does not exist; every directory on its path does
        Refused,  // the file exists, but not for this access level: the caller tries a weaker one
    };

    struct OpenResult {
        OpenAnswer answer = OpenAnswer::NotFound;
        Handle handle = -1;
        bool isDevice = false; // a character device, pipe or socket rather than a disk file
    };

    virtual ~FileServices() = default;

    // Opens the existing file at `path`. Never creates it and never shortens it; the handle is
    // not inherited by other programs. Raises for a directory on the path that does not exist,
    // for a lock or sharing refusal, and for every other failure.
    virtual OpenResult open(const std::string& path, Access access, const CallSite& where) = 0;

    // Creates `path` as a new empty file and closes it again; the caller then opens it. A file
    // that appeared there in the meantime is left as it is. Raises when no file can be made.
    virtual void create(const std::string& path, const CallSite& where) = 0;

    // Reads up to bytes.size() bytes at `offset` with one system call; returns how many arrived
    // (fewer at the end of the file). A device ignores the offset.
    virtual std::size_t readAt(Handle handle, std::uint32_t offset, std::span<std::uint8_t> bytes,
                               const CallSite& where) = 0;

    // Writes the bytes at `offset` with one system call, extending the file as needed; returns
    // how many were stored. Fewer than given (0 when the disk has no room) means the disk is
    // full; every other failure raises. A device ignores the offset.
    virtual std::size_t writeAt(Handle handle, std::uint32_t offset,
                                std::span<const std::uint8_t> bytes, const CallSite& where) = 0;

    // Gives the handle back. The handle is gone afterwards even when this raises.
    virtual void close(Handle handle, const CallSite& where) = 0;

    // The process's working directory as the platform spells it, an absolute path. Raises when
    // the platform cannot tell it.
    virtual std::string currentDirectory(const CallSite& where) = 0;

    // The entries of the directory `directory` (an absolute path) named `name` when the letters a
    // to z are compared without their case, as the platform spells them: `name` alone when an
    // entry of exactly that name exists, else every spelling that differs from it only in case.
    // Nothing when there is none or the directory cannot be read; the open of the name then
    // gives the platform's answer. Never raises.
    virtual std::vector<std::string> spellingsIgnoringCase(const std::string& directory,
                                                           const std::string& name) = 0;
};

} // namespace quildot
