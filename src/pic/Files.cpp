#include "pic/Files.h"

#include "pic/TemporaryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quildot::pic {

namespace {

mode_t savedUmask = 022;
bool umaskKnown = false;

[[noreturn]] void failErrno(int error) {
    throw FileError{error == EISDIR ? "is a folder, not a file" : std::strerror(error)};
}

// Closes a descriptor when it goes out of scope, unless it was closed by hand.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// What a name that is not a regular file (nor a folder) names, for a person.
const char* kindOf(mode_t mode) {
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// Only regular files are read by name: a device or a FIFO could be read for ever, or block,
// and reading one can change it. Standard input ("-") may be anything.
[[noreturn]] void failNotRegular(mode_t mode, const char* dash) {
    if (S_ISDIR(mode)) failErrno(EISDIR);
    throw FileError{std::string("is ") + kindOf(mode) + ", not a file (- " + dash + ")"};
}

// The named file open for reading, refused unless it is a regular file. It is looked at before
// it is opened (opening a device can act on it), and once more after, as the name may have
// been swapped in between; the open itself never waits (a FIFO without a writer).
int openRegular(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) failErrno(errno);
    if (!S_ISREG(info.st_mode)) failNotRegular(info.st_mode, "reads standard input");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) failErrno(errno);
    Descriptor guard(fd);
    if (::fstat(fd, &info) != 0) failErrno(errno);
    if (!S_ISREG(info.st_mode)) failNotRegular(info.st_mode, "reads standard input");
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) failErrno(errno);
    return guard.release();
}

void writeAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// The first `limit` bytes and the size of the whole: past the limit a regular file's size is its
// length, and anything else is read on to its end, unless `toEndOfPipe` is false.
FilePrefix readPrefix(int fd, std::size_t limit, bool toEndOfPipe = true) {
    FilePrefix file;
    struct stat info {};
    bool regular = false;
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) failErrno(EISDIR);
        regular = S_ISREG(info.st_mode);
        if (regular && !toEndOfPipe && static_cast<std::uintmax_t>(info.st_size) > limit) {
            file.size = info.st_size;
            return file; // read nothing: it is too long to take whole
        }
        if (regular) {
            file.bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
        }
    }
    std::uint8_t buffer[65536];
    std::int64_t total = 0;
    for (;;) {
        const std::size_t room = file.bytes.size() < limit ? limit - file.bytes.size() : 0;
        // Past the limit of a regular file only its size counts; a pipe is read to its end.
        if (room == 0 && (regular || !toEndOfPipe)) break;
        const ssize_t n =
            ::read(fd, buffer, room == 0 ? sizeof buffer : std::min(room, sizeof buffer));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(errno);
        }
        if (n == 0) break;
        total += n;
        file.bytes.insert(file.bytes.end(), buffer,
                          buffer + std::min<std::size_t>(static_cast<std::size_t>(n), room));
    }
    file.size = regular ? std::max<std::int64_t>(info.st_size, total) : total;
    return file;
}

} // namespace

void rememberUmask() {
    savedUmask = ::umask(0);
    ::umask(savedUmask);
    umaskKnown = true;
}

FilePrefix readFilePrefix(const std::string& path, std::size_t limit) {
    if (path == "-") return readPrefix(STDIN_FILENO, limit);
    const Descriptor fd(openRegular(path));
    return readPrefix(fd.get(), limit);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    return readFilePrefix(path, std::numeric_limits<std::size_t>::max()).bytes;
}

std::vector<std::uint8_t> readFile(const std::string& path, std::size_t largest) {
    FilePrefix file;
    if (path == "-") {
        file = readPrefix(STDIN_FILENO, largest + 1, false);
    } else {
        const Descriptor fd(openRegular(path));
        file = readPrefix(fd.get(), largest + 1, false);
    }
    if (static_cast<std::uintmax_t>(file.size) > largest) {
        const bool mebibytes = largest % (std::size_t{1} << 20U) == 0;
        throw FileError{"is larger than " +
                        (mebibytes ? std::to_string(largest >> 20U) + " MiB"
                                   : std::to_string(largest) + " bytes") +
                        ", which is more than it can be"};
    }
    return std::move(file.bytes);
}

std::FILE* openForReading(const std::string& path) {
    Descriptor fd(path == "-" ? ::dup(STDIN_FILENO) : openRegular(path));
    if (fd.get() < 0) failErrno(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) failErrno(EISDIR);
    std::FILE* file = ::fdopen(fd.get(), "rb");
    if (file == nullptr) failErrno(errno);
    fd.release();
    return file;
}

void writeStandardOutput(std::span<const std::uint8_t> bytes) {
    writeAll(STDOUT_FILENO, bytes);
}

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// A new file as an unnamed inode in its folder, linked under its name once it is complete: the
// folder changes once, which is what lets many files go into one folder side by side. False
// when the file system offers no unnamed files, or the name exists; nothing is left behind
// then and the caller takes the temporary name.
bool writeNewFile(const std::string& folder, const std::string& path,
                  std::span<const std::uint8_t> bytes, Durability durability) {
    Descriptor fd(
        ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return false;
        failErrno(errno);
    }
    writeAll(fd.get(), bytes);
    if (durability == Durability::Synced && ::fsync(fd.get()) != 0) failErrno(errno);
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        if (errno == EEXIST || errno == ENOENT) return false;
        failErrno(errno);
    }
    if (::close(fd.release()) != 0) failErrno(errno);
    return true;
}

} // namespace

namespace {

struct Place {
    std::string folder; // with its final "/", or empty for the working folder
    std::string base;
};

Place placeOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// What an output name may be replaced with: nothing (a new file), a regular file, or a link.
// Anything else is refused, since renaming over a device or a FIFO would replace the device
// itself. Returns whether something exists, and the permissions a replacement takes.
bool existingOutput(const std::string& path, mode_t& mode) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return false;
        failErrno(errno);
    }
    if (S_ISREG(info.st_mode)) {
        // The permissions of the file replaced, never its set-user-ID, set-group-ID or sticky
        // bits: those were given to that file, not to what we write.
        mode = info.st_mode & 0777;
        return true;
    }
    if (!S_ISLNK(info.st_mode)) failNotRegular(info.st_mode, "writes standard output");
    // A link is replaced by the file itself, with the usual permissions: the link's target
    // keeps its own. A link to a device, a FIFO or a folder is refused as that would be, and
    // so is one into /proc (/dev/stdout and its kind), which names a descriptor, not a file.
    char target[16] = {};
    if (::readlink(path.c_str(), target, sizeof target - 1) > 0 &&
        std::string_view(target).starts_with("/proc/")) {
        throw FileError{"is a link to a descriptor of this process, not a file (- writes "
                        "standard output)"};
    }
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        failNotRegular(info.st_mode, "writes standard output");
    }
    mode = 0666 & ~savedUmask;
    return true;
}

// Writes `bytes` to a hidden temporary beside `place` and hands its name to `finish` (which
// renames or links it to its final name); the temporary is removed on any failure, and by an
// end signal while it exists.
template <typename Finish>
void writeThroughTemporary(const Place& place, mode_t mode, std::span<const std::uint8_t> bytes,
                           Durability durability, Finish finish) {
    std::string temporary;
    std::size_t slot = 0;
    Descriptor fd(
        TemporaryFiles::create(place.folder + "." + place.base + ".XXXXXX", temporary, slot));
    if (fd.get() < 0) failErrno(errno);
    try {
        if (::fchmod(fd.get(), mode) != 0) failErrno(errno);
        writeAll(fd.get(), bytes);
        if (durability == Durability::Synced && ::fsync(fd.get()) != 0) failErrno(errno);
        if (::close(fd.release()) != 0) failErrno(errno);
        finish(temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        TemporaryFiles::release(slot);
        throw;
    }
    TemporaryFiles::release(slot);
}

} // namespace

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    if (path == "-") {
        writeStandardOutput(bytes);
        return;
    }
    if (!umaskKnown) rememberUmask();
    const Place place = placeOf(path);
    if (place.base.empty()) failErrno(EISDIR);
    mode_t mode = 0666 & ~savedUmask;
    // A new name is written as an unnamed file first: nothing to clean up, whatever happens.
    if (!existingOutput(path, mode) && writeNewFile(place.folder, path, bytes, durability)) return;

    // Over an existing file, or where unnamed files are not to be had: a temporary name beside
    // it, renamed over it.
    writeThroughTemporary(place, mode, bytes, durability, [&](const std::string& temporary) {
        if (::rename(temporary.c_str(), path.c_str()) != 0) failErrno(errno);
    });
}

bool writeIntoRegularFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    struct stat info {};
    if (path == "-" || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (fd.get() < 0) {
        if (errno == ENOENT || errno == ELOOP) return false; // replaced meanwhile
        failErrno(errno);
    }
    if (::fstat(fd.get(), &info) != 0) failErrno(errno);
    if (!S_ISREG(info.st_mode)) return false;
    try {
        if (::ftruncate(fd.get(), 0) != 0) failErrno(errno);
        writeAll(fd.get(), bytes);
        if (::close(fd.release()) != 0) failErrno(errno);
    } catch (...) {
        if (fd.get() >= 0) (void)::ftruncate(fd.get(), 0);
        throw;
    }
    return true;
}

StreamedOutput::StreamedOutput(const std::string& path) : path_(path) {
    if (path == "-") {
        // Unnamed, so that nothing is left behind whatever happens.
        const char* folder = std::getenv("TMPDIR");
        fd_ = ::open(folder != nullptr && *folder != '\0' ? folder : "/tmp",
                     O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            std::FILE* file = std::tmpfile();
            if (file == nullptr) failErrno(errno);
            fd_ = ::dup(::fileno(file));
            std::fclose(file);
            if (fd_ < 0) failErrno(errno);
        }
        return;
    }
    if (!umaskKnown) rememberUmask();
    const Place place = placeOf(path);
    if (place.base.empty()) failErrno(EISDIR);
    mode_t mode = 0666 & ~savedUmask;
    existingOutput(path, mode);
    Descriptor fd(
        TemporaryFiles::create(place.folder + "." + place.base + ".XXXXXX", temporary_, slot_));
    if (fd.get() < 0) failErrno(errno);
    if (::fchmod(fd.get(), mode) != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        TemporaryFiles::release(slot_);
        failErrno(error);
    }
    fd_ = fd.release();
}

StreamedOutput::~StreamedOutput() {
    if (fd_ < 0) return;
    ::close(fd_);
    if (path_ == "-") return;
    ::unlink(temporary_.c_str());
    TemporaryFiles::release(slot_);
}

void StreamedOutput::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw FileError{"is written already"};
    writeAll(fd_, bytes);
}

void StreamedOutput::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw FileError{"is written already"};
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            failErrno(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

void StreamedOutput::commit() {
    if (fd_ < 0) throw FileError{"is written already"};
    const int written = std::exchange(fd_, -1);
    if (path_ == "-") {
        const Descriptor fd(written);
        if (::lseek(fd.get(), 0, SEEK_SET) != 0) failErrno(errno);
        std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                failErrno(errno);
            }
            if (n == 0) break;
            writeAll(STDOUT_FILENO, std::span(buffer).first(static_cast<std::size_t>(n)));
        }
        return;
    }
    try {
        if (::close(written) != 0) failErrno(errno);
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) failErrno(errno);
    } catch (...) {
        ::unlink(temporary_.c_str());
        TemporaryFiles::release(slot_);
        throw;
    }
    TemporaryFiles::release(slot_);
}

bool writeNewFileOnly(const std::string& path, std::span<const std::uint8_t> bytes) {
    if (!umaskKnown) rememberUmask();
    const Place place = placeOf(path);
    if (place.base.empty()) failErrno(EISDIR);
    bool linked = true;
    // link(), unlike rename(), never replaces: a name taken meanwhile is left alone.
    writeThroughTemporary(place, 0666 & ~savedUmask, bytes, Durability::Synced,
                          [&](const std::string& temporary) {
                              if (::link(temporary.c_str(), path.c_str()) != 0) {
                                  if (errno != EEXIST) failErrno(errno);
                                  linked = false;
                              }
                              ::unlink(temporary.c_str());
                          });
    return linked;
}

} // namespace quildot::pic
