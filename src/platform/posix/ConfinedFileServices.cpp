/*
 * Wraps another FileServices and keeps a program's file changes within bounds, in one of two
 * modes. With Writes::InFolder, calls go through to the inner services, but creating or writing
 * outside the starting folder is refused. Otherwise the disk is only read: files_ holds an overlay
 * of written bytes for each path, handles_ leads from a handle to its path, and reads merge the
 * overlay with the disk. Overlay entries outlive close(), so a file opened again still shows what
 * was written. memoryUsed_ counts entries and bytes against memoryLimit.
 */
#include "platform/posix/ConfinedFileServices.h"

#include "platform/posix/PosixFileServices.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace quildot::posix {

namespace {

// What an entry of the memory's table of files costs besides its bytes, counted against the
// limit so that a session opening millions of new names cannot fill the memory either.
constexpr std::size_t entryCost = 256;

// `path` with every symbolic link of the part that exists resolved, the rest as it is; empty when
// the part that exists cannot be resolved (a link to nothing, a loop, a folder not to be
// searched), which is never taken for inside.
std::string resolvedPath(const std::string& path) {
    // Climbs until a part exists: with /home/u present and /home/u/new missing,
    // "/home/u/new/a.txt" moves "a.txt" and then "new" to the tail, resolves /home/u and joins
    // "new/a.txt" back on.
    std::string head = path;
    std::string tail;
    for (;;) {
        struct stat status {};
        // lstat also finds a link whose target is missing; realpath then fails and the answer is
        // empty, where stat would have treated the link as a name not yet made.
        if (::lstat(head.c_str(), &status) == 0) {
            const std::unique_ptr<char, decltype(&std::free)> real(
                ::realpath(head.c_str(), nullptr), &std::free);
            if (!real) return {};
            std::string resolved = real.get();
            if (tail.empty()) return resolved;
            // The root already ends in a slash, so it is dropped to give "/new" and not "//new".
            return (resolved == "/" ? std::string() : resolved) + "/" + tail;
        }
        const std::size_t slash = head.find_last_of('/');
        // A relative name with no existing part ends here, as there is no folder left to climb to.
        if (slash == std::string::npos || head == "/") return {};
        const std::string name = head.substr(slash + 1);
        if (!name.empty()) tail = tail.empty() ? name : name + "/" + tail;
        head = slash == 0 ? std::string("/") : head.substr(0, slash);
    }
}

} // namespace

ConfinedFileServices::ConfinedFileServices(FileServices& inner, Writes writes,
                                           std::function<void(const std::string& path)> outside)
    : inner_(inner), writes_(writes), outside_(std::move(outside)) {
    const std::string directory = inner_.currentDirectory(CallSite::current());
    // Resolved once, in the same form as the paths inside() compares with it; a later change of
    // directory does not move the boundary.
    folder_ = resolvedPath(directory);
    if (folder_.empty()) folder_ = directory;
}

bool ConfinedFileServices::inside(const std::string& path) const {
    const std::string resolved = resolvedPath(path);
    if (resolved == folder_) return true;
    // The slash keeps siblings out: with folder /home/u, the path /home/u2/x does not match
    // "/home/u/".
    const std::string prefix = folder_ == "/" ? folder_ : folder_ + "/";
    return resolved.size() > prefix.size() && resolved.starts_with(prefix);
}

void ConfinedFileServices::tellOutside(const std::string& path) {
    // In memory mode a path is reported once, however often it is tried; in folder mode each
    // refused change is reported.
    if (writes_ == Writes::InMemory && !told_.insert(path).second) return;
    if (outside_) outside_(path);
}

FileServices::OpenResult ConfinedFileServices::open(const std::string& path, Access access,
                                                    const CallSite& where) {
    if (writes_ == Writes::InFolder) {
        if (inside(path)) return inner_.open(path, access, where);
        // As a file of a folder the user may not write: found, but for reading only.
        if (access != Access::ReadOnly) return {OpenAnswer::Refused, -1, false};
        const OpenResult opened = inner_.open(path, access, where);
        // writeAt looks the handle up here, to refuse the write and to name the path it reports.
        if (opened.answer == OpenAnswer::Opened) readOnlyOutside_.emplace(opened.handle, path);
        return opened;
    }

    auto found = files_.find(path);
    if (found == files_.end()) {
        if (!inside(path)) {
            tellOutside(path);
            return {OpenAnswer::NotFound, -1, false};
        }
        // Read-only whatever access was asked for, since writes go to the overlay.
        const OpenResult onDisk = inner_.open(path, Access::ReadOnly, where);
        if (onDisk.answer != OpenAnswer::Opened) return onDisk;
        if (memoryUsed_ + entryCost > memoryLimit) {
            // No entry owns the disk handle yet, so it is closed before the throw.
            inner_.close(onDisk.handle, where);
            throw RuntimeError{ErrorCode::OutOfMemory, where};
        }
        memoryUsed_ += entryCost;
        found = files_.emplace(path, MemoryFile{}).first;
        found->second.onDisk = true;
        found->second.disk = onDisk.handle;
    } else if (found->second.onDisk && found->second.disk < 0) {
        const OpenResult onDisk = inner_.open(path, Access::ReadOnly, where);
        if (onDisk.answer == OpenAnswer::Opened) {
            found->second.disk = onDisk.handle;
        } else {
            found->second.onDisk = false; // gone from the disk: what was written stays
        }
    }
    ++found->second.opens;
    // These numbers are separate from the inner services' handles, which stay in MemoryFile::disk
    // and are shared by all opens of a path.
    const Handle handle = nextHandle_++;
    handles_.emplace(handle, path);
    return {OpenAnswer::Opened, handle, false};
}

void ConfinedFileServices::create(const std::string& path, const CallSite& where) {
    if (writes_ == Writes::InFolder) {
        if (inside(path)) {
            inner_.create(path, where);
            return;
        }
        tellOutside(path);
        throw RuntimeError{ErrorCode::PathFileAccessError, where};
    }
    // An existing entry keeps its contents. There is no inside() test in this mode, because the
    // new file exists in memory alone.
    if (files_.contains(path)) return;
    if (memoryUsed_ + entryCost > memoryLimit) throw RuntimeError{ErrorCode::TooManyFiles, where};
    memoryUsed_ += entryCost;
    files_.emplace(path, MemoryFile{});
}

ConfinedFileServices::MemoryFile& ConfinedFileServices::fileOf(Handle handle,
                                                               const CallSite& where) {
    const auto found = handles_.find(handle);
    if (found == handles_.end()) throw RuntimeError{ErrorCode::PathFileAccessError, where};
    return files_.at(found->second);
}

std::size_t ConfinedFileServices::readAt(Handle handle, std::uint32_t offset,
                                         std::span<std::uint8_t> bytes, const CallSite& where) {
    if (writes_ == Writes::InFolder) return inner_.readAt(handle, offset, bytes, where);
    MemoryFile& file = fileOf(handle, where);
    // For example, with 10 bytes on disk and 2 written at offset 20, a 32-byte read from 0 returns
    // 22: bytes 0 to 9 from the disk, 10 to 19 zero, and 20 and 21 from memory.
    const std::size_t fromDisk =
        file.disk >= 0 ? inner_.readAt(file.disk, offset, bytes, where) : 0;
    // Past the disk's end, the file goes on to the end of what was written, with zeros in the
    // gaps that no write reached.
    const std::size_t writtenEnd = file.bytes.size();
    std::size_t count = fromDisk;
    // The test also keeps the unsigned subtraction from wrapping when the read starts past the
    // written end.
    if (offset < writtenEnd) count = std::max(count, std::min(bytes.size(), writtenEnd - offset));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + i;
        // The written marks tell a stored zero from mere padding, so unwritten positions keep the
        // byte read from the disk.
        if (at < writtenEnd && file.written[at]) {
            bytes[i] = file.bytes[at];
        } else if (i >= fromDisk) {
            bytes[i] = 0;
        }
    }
    return count;
}

std::size_t ConfinedFileServices::writeAt(Handle handle, std::uint32_t offset,
                                          std::span<const std::uint8_t> bytes,
                                          const CallSite& where) {
    if (writes_ == Writes::InFolder) {
        if (const auto found = readOnlyOutside_.find(handle); found != readOnlyOutside_.end()) {
            tellOutside(found->second);
            throw RuntimeError{ErrorCode::PathFileAccessError, where};
        }
        return inner_.writeAt(handle, offset, bytes, where);
    }
    MemoryFile& file = fileOf(handle, where);
    const std::size_t end = std::size_t{offset} + bytes.size();
    if (end > file.bytes.size()) {
        // Gaps count as well: one byte written at offset 1000 of an empty entry costs 1001.
        // Overwriting below the current end costs nothing.
        const std::size_t growth = end - file.bytes.size();
        if (memoryUsed_ + growth > memoryLimit) return 0; // the memory is full, as a disk can be
        file.bytes.resize(end, 0);
        file.written.resize(end, false);
        memoryUsed_ += growth;
    }
    std::copy(bytes.begin(), bytes.end(), file.bytes.begin() + offset);
    std::fill(file.written.begin() + offset,
              file.written.begin() + static_cast<std::ptrdiff_t>(end), true);
    return bytes.size();
}

void ConfinedFileServices::close(Handle handle, const CallSite& where) {
    if (writes_ == Writes::InFolder) {
        // Dropped so that a later file given the same handle number is not refused writes.
        readOnlyOutside_.erase(handle);
        inner_.close(handle, where);
        return;
    }
    const auto found = handles_.find(handle);
    // An unknown handle is ignored here, while fileOf throws for one.
    if (found == handles_.end()) return;
    MemoryFile& file = files_.at(found->second);
    handles_.erase(found);
    if (--file.opens == 0 && file.disk >= 0) {
        const Handle disk = file.disk;
        // Cleared before the inner close, so that the entry holds no stale handle if that call
        // throws.
        file.disk = -1;
        inner_.close(disk, where);
    }
}

std::string ConfinedFileServices::currentDirectory(const CallSite& where) {
    return inner_.currentDirectory(where);
}

std::vector<std::string> ConfinedFileServices::spellingsIgnoringCase(const std::string& directory,
                                                                     const std::string& name) {
    if (writes_ == Writes::InFolder) return inner_.spellingsIgnoringCase(directory, name);
    // The folder's own entries, and the files made in memory there.
    std::vector<std::string> found;
    if (inside(directory)) found = inner_.spellingsIgnoringCase(directory, name);
    if (found.size() == 1 && found.front() == name) return found;
    const std::string prefix = directory.ends_with('/') ? directory : directory + "/";
    // The map is sorted, so the keys that share the prefix lie side by side and the loop can stop
    // at the first that differs.
    for (auto file = files_.lower_bound(prefix);
         file != files_.end() && file->first.starts_with(prefix); ++file) {
        const std::string entry = file->first.substr(prefix.size());
        // A slash in the rest means the file lies in a subfolder: under /home/u, "sub/b.txt" is
        // skipped.
        if (entry.find('/') != std::string::npos || !sameIgnoringCase(entry, name)) continue;
        if (entry == name) return {name};
        // A file opened from the disk also has an entry in files_, so its name may already be in
        // the list.
        if (std::find(found.begin(), found.end(), entry) == found.end()) found.push_back(entry);
    }
    return found;
}

} // namespace quildot::posix
