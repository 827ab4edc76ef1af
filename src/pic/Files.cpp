#include "pic/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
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

FilePrefix readPrefix(int fd, std::size_t limit) {
    FilePrefix file;
    struct stat info {};
    bool regular = false;
    if (::fstat(fd, &info) == 0) {
        if (S_ISDIR(info.st_mode)) failErrno(EISDIR);
        regular = S_ISREG(info.st_mode);
        if (regular) {
            file.bytes.reserve(std::min(static_cast<std::size_t>(info.st_size), limit));
        }
    }
    std::uint8_t buffer[65536];
    std::int64_t total = 0;
    for (;;) {
        const std::size_t room = file.bytes.size() < limit ? limit - file.bytes.size() : 0;
        // Past the limit of a regular file only its size counts; a pipe is read to its end.
        if (room == 0 && regular) break;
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
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) failErrno(errno);
    return readPrefix(fd.get(), limit);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    return readFilePrefix(path, std::numeric_limits<std::size_t>::max()).bytes;
}

std::FILE* openForReading(const std::string& path) {
    Descriptor fd(path == "-" ? ::dup(STDIN_FILENO) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         Durability durability) {
    if (path == "-") {
        writeStandardOutput(bytes);
        return;
    }
    if (!umaskKnown) rememberUmask();
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    if (base.empty()) failErrno(EISDIR);
    if (writeNewFile(folder, path, bytes, durability)) return;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) failErrno(EISDIR);

    // Over an existing file (which keeps its permissions), or where unnamed files are not to be
    // had: a temporary name beside it, renamed over it.
    const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~savedUmask;
    std::string temporary = folder + "." + base + ".XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) failErrno(errno);
    try {
        if (::fchmod(fd.get(), mode) != 0) failErrno(errno);
        writeAll(fd.get(), bytes);
        if (durability == Durability::Synced && ::fsync(fd.get()) != 0) failErrno(errno);
        if (::close(fd.release()) != 0) failErrno(errno);
        if (::rename(temporary.c_str(), path.c_str()) != 0) failErrno(errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

} // namespace quildot::pic
