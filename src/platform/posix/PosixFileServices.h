#pragma once

#include "platform/FileServices.h"

#include <cstddef>
#include <string_view>
#include <sys/types.h>

struct flock;
struct stat;
struct statvfs;

namespace quildot::posix {

// The system calls behind PosixFileServices, one virtual function each, so that a test can make
// a single call answer the way a failing disk or a locked file would. They behave exactly like
// the calls of the same name: a result of -1 (or nullptr) with the answer in errno.
class FileSystemCalls {
public:
    virtual ~FileSystemCalls() = default;

    virtual int open(const char* path, int flags, mode_t mode);
    virtual ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset);
    virtual int close(int fd);
    virtual int fstat(int fd, struct stat* status);
    virtual int stat(const char* path, struct stat* status);
    virtual int fstatvfs(int fd, struct statvfs* status);
    virtual char* getcwd(char* buffer, std::size_t size);
    virtual int fcntlLock(int fd, int command, struct flock* lock); // fcntl with a struct flock
    virtual int flock(int fd, int operation);
};

// The calls as the system answers them.
FileSystemCalls& systemFileCalls();

// Whether two names of a folder's entries are the same when the letters a to z are compared
// without their case. Only these letters have a case here: every other byte, those of a UTF-8
// character included, must be the same.
bool sameIgnoringCase(std::string_view a, std::string_view b);

// File services on a POSIX file system. Here, and only here, the system's answers (errno)
// become ErrorCodes:
//
//   open    not a regular file nor a directory: a FIFO, socket, terminal or
//           other device (also behind a symbolic link), ENXIO, ENODEV       68 Device unavailable
//           another program holds a lock on the file (a record lock of
//           fcntl or lockf, or a flock)                                     70 Permission denied
//           a directory of the path missing (ENOENT, ENOTDIR)              76 Path not found
//           the file itself missing (ENOENT, its directory exists)          NotFound: create it
//           EACCES, EPERM, EROFS                                            Refused: try weaker
//           a lock (EAGAIN, EWOULDBLOCK), ETXTBSY                           70 Permission denied
//           anything else (EISDIR, ELOOP, EMFILE, ENFILE, ENAMETOOLONG...)  75 Path/File access
//   create  no room for a new entry (ENOSPC, EDQUOT)                        67 Too many files
//           EROFS                                                           70
//           anything else                                                   75
//   write   a short count, or no room (ENOSPC, EDQUOT, EFBIG)               the count (0 for no
//                                                                           room): Disk full
//   read, write  EIO                                                        57 Device I/O error
//           a lock (EAGAIN, EWOULDBLOCK), ETXTBSY                           70
//           the file system is read-only (EROFS, or EBADF on a handle that a
//           read-only mount let open only for reading)                      70, as on a
//                                                                           write-protected disk
//           anything else (EBADF on a read-only file...)                    75
//   close   anything                                                        75
//   current directory, any failure                                          68 Device unavailable
//
// Interrupted calls (EINTR) are made again. An open file holds a lock of ours until it is closed:
// exclusive when it is open for writing, shared when for reading only.
class PosixFileServices final : public FileServices {
public:
    PosixFileServices() : PosixFileServices(systemFileCalls()) {}
    explicit PosixFileServices(FileSystemCalls& calls) : calls_(calls) {}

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

private:
    [[nodiscard]] bool directoryOfPathExists(const std::string& path);
    [[nodiscard]] bool onReadOnlyFileSystem(Handle handle);
    void lockOrRefuse(Handle handle, Access access, const CallSite& where);

    FileSystemCalls& calls_;
};

} // namespace quildot::posix
