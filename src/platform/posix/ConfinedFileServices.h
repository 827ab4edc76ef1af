#pragma once

#include "platform/FileServices.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace quildot::posix {

// File services for a session that a recording drives (a replay, a time-lapse, a fuzz target),
// kept to one folder: the working folder when they are made. A file is inside it when its path,
// with every symbolic link of the part that exists resolved, lies below the folder; a name typed
// with ".." or from the root, or a link, that leads elsewhere is outside.
//
// With Writes::InFolder (a replay) files inside are read and written as by `inner`; files outside
// may be read but never written: they answer as files of a folder the user may not write, so
// that an open for writing is refused, a new file cannot be made and a write raises 75
// "Path/File access error", each refusal told to `outside` first.
//
// With Writes::InMemory (a time-lapse, a fuzz target) nothing is ever written to the disk and
// nothing outside is read: a file inside is read from the disk when it is first opened, by its
// name, whatever its size; what the session writes (a new file, or bytes over one from the disk)
// stays in memory, where a later open of the same name finds it. A file outside starts as a new
// empty one in memory, `outside` told once a name. The memory holds at most `memoryLimit` bytes
// of written files; a write past that stores nothing, as on a full disk.
class ConfinedFileServices final : public FileServices {
public:
    enum class Writes : std::uint8_t { InFolder, InMemory };

    static constexpr std::size_t memoryLimit = std::size_t{64} << 20U;

    // Asks `inner` for the working folder; raises as its currentDirectory does.
    ConfinedFileServices(FileServices& inner, Writes writes,
                         std::function<void(const std::string& path)> outside);

    OpenResult open(const std::string& path, Access access, const CallSite& where) override;
    void create(const std::string& path, const CallSite& where) override;
    std::size_t readAt(Handle handle, std::uint32_t offset, std::span<std::uint8_t> bytes,
                       const CallSite& where) override;
    std::size_t writeAt(Handle handle, std::uint32_t offset, std::span<const std::uint8_t> bytes,
                        const CallSite& where) override;
    void close(Handle handle, const CallSite& where) override;
    std::string currentDirectory(const CallSite& where) override;
    std::vector<std::string> spellingsIgnoringCase(const std::string& directory,
                                                   const std::string& name) override;

    // The folder the services are kept to, its links resolved.
    [[nodiscard]] const std::string& folder() const { return folder_; }

    // Whether `path` (absolute) lies inside the folder.
    [[nodiscard]] bool inside(const std::string& path) const;

private:
    // A file of Writes::InMemory: the bytes written over what the disk holds (if it holds the
    // file), and which of them were written.
    struct MemoryFile {
        bool onDisk = false; // a file of the folder, read where nothing was written over it
        Handle disk = -1;    // its handle while the memory file is open
        int opens = 0;       // memory handles open on it
        std::vector<std::uint8_t> bytes;
        std::vector<bool> written;
    };

    void tellOutside(const std::string& path);
    MemoryFile& fileOf(Handle handle, const CallSite& where);

    FileServices& inner_;
    Writes writes_;
    std::function<void(const std::string&)> outside_;
    std::string folder_;
    std::set<std::string> told_;                    // the outside names told so far (InMemory)
    std::map<Handle, std::string> readOnlyOutside_; // files outside, by handle (InFolder)
    std::map<std::string, MemoryFile> files_;       // by path (InMemory)
    std::map<Handle, std::string> handles_;         // memory handles and their files (InMemory)
    Handle nextHandle_ = 1;
    std::size_t memoryUsed_ = 0;
};

} // namespace quildot::posix
