#include "platform/posix/PosixFileServices.h"

#include "runtime/RuntimeError.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace quildot::posix {

int FileSystemCalls::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
ssize_t FileSystemCalls::pread(int fd, void* buffer, std::size_t count, off_t offset) {
    return ::pread(fd, buffer, count, offset);
}
ssize_t FileSystemCalls::pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    return ::pwrite(fd, buffer, count, offset);
}
int FileSystemCalls::close(int fd) {
    return ::close(fd);
}
int FileSystemCalls::fstat(int fd, struct stat* status) {
    return ::fstat(fd, status);
}
int FileSystemCalls::stat(const char* path, struct stat* status) {
    return ::stat(path, status);
}
int FileSystemCalls::fstatvfs(int fd, struct statvfs* status) {
    return ::fstatvfs(fd, status);
}
char* FileSystemCalls::getcwd(char* buffer, std::size_t size) {
    return ::getcwd(buffer, size);
}
int FileSystemCalls::fcntlLock(int fd, int command, struct flock* lock) {
    return ::fcntl(fd, command, lock);
}
int FileSystemCalls::flock(int fd, int operation) {
    return ::flock(fd, operation);
}

FileSystemCalls& systemFileCalls() {
    static FileSystemCalls calls;
    return calls;
}

namespace {

using Access = FileServices::Access;
using OpenAnswer = FileServices::OpenAnswer;

[[noreturn]] void raise(ErrorCode code, const CallSite& where) {
    throw RuntimeError{code, where};
}

bool isLockAnswer(int answer) {
    return answer == EAGAIN || answer == EWOULDBLOCK || answer == ETXTBSY;
}

// A lock refused because another program holds one; every other answer (no locks on this file
// system, none left) leaves the file unlocked.
bool isHeldElsewhere(int answer) {
    return answer == EAGAIN || answer == EWOULDBLOCK || answer == EACCES;
}

int accessFlags(Access access) {
    switch (access) {
    case Access::ReadWrite: return O_RDWR;
    case Access::WriteOnly: return O_WRONLY;
    case Access::ReadOnly: return O_RDONLY;
    }
    return O_RDONLY;
}

// Makes a call again while a signal interrupts it.
template <typename Call> auto retryInterrupted(Call call) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

} // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

FileServices::OpenResult PosixFileServices::open(const std::string& path, Access access,
                                                 const CallSite& where) {
    // A FIFO, socket, terminal or other device holds no records: it is refused before it is
    // opened (opening some devices already does something), and again after the open, in case
    // the name changed hands in between. A directory is the open's own refusal.
    struct stat named {};
    if (calls_.stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode) &&
        !S_ISDIR(named.st_mode)) {
        raise(ErrorCode::DeviceUnavailable, where);
    }
    // O_NOCTTY: a terminal must never become the program's controlling terminal; O_NONBLOCK: a
    // FIFO put there meanwhile must not hold the open. Neither changes anything for a disk file.
    const int flags = accessFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const int fd = retryInterrupted([&] { return calls_.open(path.c_str(), flags, 0); });
    if (fd >= 0) {
        struct stat status {};
        if (calls_.fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            calls_.close(fd);
            raise(ErrorCode::DeviceUnavailable, where);
        }
        lockOrRefuse(fd, access, where);
        return {OpenAnswer::Opened, fd, false};
    }
    const int answer = errno;
    switch (answer) {
    case ENOENT:
        // The same answer for a missing file and a missing directory on its path: only the
        // first is a file to create.
        if (directoryOfPathExists(path)) return {OpenAnswer::NotFound, -1, false};
        raise(ErrorCode::PathNotFound, where);
    case ENOTDIR: raise(ErrorCode::PathNotFound, where);
    case EACCES:
    case EPERM:
    case EROFS: return {OpenAnswer::Refused, -1, false};
    case ENXIO: // a socket, or a device without its driver
    case ENODEV: raise(ErrorCode::DeviceUnavailable, where);
    default:
        if (isLockAnswer(answer)) raise(ErrorCode::PermissionDenied, where);
        raise(ErrorCode::PathFileAccessError, where);
    }
}

void PosixFileServices::lockOrRefuse(Handle handle, Access access, const CallSite& where) {
    // Two kinds of lock, because Linux keeps them apart: a record lock (fcntl, lockf) of another
    // program conflicts only with ours of that kind, a flock only with a flock. Both belong to
    // this open file and go with its close. A file system without locks is used without them.
    const bool exclusive = access != Access::ReadOnly;
    struct flock range {};
    range.l_type = exclusive ? F_WRLCK : F_RDLCK;
    range.l_whence = SEEK_SET; // l_start and l_len 0: the whole file, however long it grows
    int refusal = 0;
    if (retryInterrupted([&] { return calls_.fcntlLock(handle, F_OFD_SETLK, &range); }) != 0 &&
        isHeldElsewhere(errno)) {
        refusal = errno;
    }
    if (refusal == 0 && retryInterrupted([&] {
                            return calls_.flock(handle, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
                        }) != 0 &&
        isHeldElsewhere(errno)) {
        refusal = errno;
    }
    if (refusal == 0) return;
    calls_.close(handle);
    raise(ErrorCode::PermissionDenied, where);
}

void PosixFileServices::create(const std::string& path, const CallSite& where) {
    // O_EXCL: a file that appeared since the open found none is never emptied.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY;
    const int fd = retryInterrupted([&] { return calls_.open(path.c_str(), flags, 0666); });
    if (fd >= 0) {
        calls_.close(fd); // nothing was written, so nothing can be lost
        return;
    }
    switch (errno) {
    case EEXIST: return;
    case ENOSPC:
    case EDQUOT: raise(ErrorCode::TooManyFiles, where);
    case EROFS: raise(ErrorCode::PermissionDenied, where);
    default: raise(ErrorCode::PathFileAccessError, where);
    }
}

std::size_t PosixFileServices::readAt(Handle handle, std::uint32_t offset,
                                      std::span<std::uint8_t> bytes, const CallSite& where) {
    const ssize_t count = retryInterrupted([&] {
        return calls_.pread(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    });
    if (count >= 0) return static_cast<std::size_t>(count);
    const int answer = errno;
    if (answer == EIO) raise(ErrorCode::DeviceIoError, where);
    if (isLockAnswer(answer)) raise(ErrorCode::PermissionDenied, where);
    raise(ErrorCode::PathFileAccessError, where);
}

std::size_t PosixFileServices::writeAt(Handle handle, std::uint32_t offset,
                                       std::span<const std::uint8_t> bytes, const CallSite& where) {
    const ssize_t count = retryInterrupted([&] {
        return calls_.pwrite(handle, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    });
    if (count >= 0) return static_cast<std::size_t>(count);
    const int answer = errno;
    switch (answer) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 0; // nothing stored for want of room: the caller's "Disk full"
    case EIO: raise(ErrorCode::DeviceIoError, where);
    case EROFS: raise(ErrorCode::PermissionDenied, where);
    case EBADF:
        // A handle open for reading only: a read-only mount is a write-protected disk, a
        // read-only file an access refusal.
        if (onReadOnlyFileSystem(handle)) raise(ErrorCode::PermissionDenied, where);
        raise(ErrorCode::PathFileAccessError, where);
    default:
        if (isLockAnswer(answer)) raise(ErrorCode::PermissionDenied, where);
        raise(ErrorCode::PathFileAccessError, where);
    }
}

void PosixFileServices::close(Handle handle, const CallSite& where) {
    // Not made again after EINTR: Linux has given the descriptor back by then, and a second
    // close could hit a descriptor opened meanwhile.
    if (calls_.close(handle) != 0 && errno != EINTR) raise(ErrorCode::PathFileAccessError, where);
}

std::string PosixFileServices::currentDirectory(const CallSite& where) {
    std::vector<char> buffer(256);
    for (;;) {
        if (calls_.getcwd(buffer.data(), buffer.size()) != nullptr) break;
        if (errno != ERANGE || buffer.size() >= 65536) raise(ErrorCode::DeviceUnavailable, where);
        buffer.resize(buffer.size() * 2);
    }
    std::string directory(buffer.data());
    // A directory outside the process's root is reported without its leading "/".
    if (directory.empty() || directory.front() != '/') raise(ErrorCode::DeviceUnavailable, where);
    return directory;
}

std::vector<std::string> PosixFileServices::spellingsIgnoringCase(const std::string& directory,
                                                                  const std::string& name) {
    const std::string folder = directory.empty() ? std::string("/") : directory;
    const std::string exact = folder.back() == '/' ? folder + name : folder + '/' + name;
    // The exact spelling wins without reading the directory, whatever else it holds; a symbolic
    // link counts as the entry it is, dangling or not.
    struct stat status {};
    if (::fstatat(AT_FDCWD, exact.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return {name};

    std::vector<std::string> found;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(folder.c_str()), ::closedir);
    if (!entries) return found;
    while (const dirent* entry = ::readdir(entries.get())) {
        if (sameIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
    }
    return found;
}

bool PosixFileServices::directoryOfPathExists(const std::string& path) {
    std::string::size_type end = path.find_last_not_of('/');
    if (end == std::string::npos) return true; // the root
    const std::string::size_type slash = path.rfind('/', end);
    const std::string directory = slash == std::string::npos ? std::string(".")
                                  : slash == 0               ? std::string("/")
                                                             : path.substr(0, slash);
    struct stat status {};
    return calls_.stat(directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool PosixFileServices::onReadOnlyFileSystem(Handle handle) {
    struct statvfs status {};
    return calls_.fstatvfs(handle, &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

} // namespace quildot::posix
