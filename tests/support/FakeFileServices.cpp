/*
 * Counts system calls by kind and answers planned ones with an errno failure or a short write,
 * passing the rest on to the real FileSystemCalls. Tests plan faults through failCall and
 * shortenWrite; each override except close asks next about its fault before it goes to the system.
 * Counts, planned faults and open descriptors live in calls_, through which posix_ makes its
 * calls.
 */
#include "support/FakeFileServices.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace quildot {

void FakeFileServices::failCall(Call call, int nth, int answer) {
    // The plan holds an absolute count: after 3 reads, nth 1 is stored as 4, which next reaches on
    // the following read.
    calls_.faults.push_back({call, count(call) + nth, answer});
}

void FakeFileServices::shortenWrite(int nth, std::size_t bytes) {
    calls_.faults.push_back({Call::Write, count(Call::Write) + nth, 0, bytes});
}

std::optional<FakeFileServices::Fault> FakeFileServices::Calls::next(Call call) {
    const int made = ++counts[index(call)];
    const auto planned = std::find_if(faults.begin(), faults.end(), [&](const Fault& fault) {
        return fault.call == call && fault.atCount == made;
    });
    if (planned == faults.end()) return std::nullopt;
    // Copied first because erase invalidates the iterator. Erasing makes a fault strike once.
    Fault fault = *planned;
    faults.erase(planned);
    return fault;
}

int FakeFileServices::Calls::open(const char* path, int flags, mode_t mode) {
    if (const auto fault = next((flags & O_CREAT) != 0 ? Call::Create : Call::Open)) {
        errno = fault->answer;
        return -1;
    }
    const int fd = FileSystemCalls::open(path, flags, mode);
    if (fd >= 0) openDescriptors.insert(fd);
    return fd;
}

ssize_t FakeFileServices::Calls::pread(int fd, void* buffer, std::size_t size, off_t offset) {
    if (const auto fault = next(Call::Read)) {
        errno = fault->answer;
        return -1;
    }
    return FileSystemCalls::pread(fd, buffer, size, offset);
}

ssize_t FakeFileServices::Calls::pwrite(int fd, const void* buffer, std::size_t size,
                                        off_t offset) {
    if (const auto fault = next(Call::Write)) {
        if (fault->answer != 0) {
            errno = fault->answer;
            return -1;
        }
        size = std::min(size, fault->storedBytes);
    }
    return FileSystemCalls::pwrite(fd, buffer, size, offset);
}

int FakeFileServices::Calls::close(int fd) {
    openDescriptors.erase(fd);
    const auto fault = next(Call::Close);
    // The real close runs even when a failure is planned, so a made-up error leaks no descriptor.
    const int result = FileSystemCalls::close(fd); // the descriptor is gone either way
    if (fault) {
        errno = fault->answer;
        return -1;
    }
    return result;
}

char* FakeFileServices::Calls::getcwd(char* buffer, std::size_t size) {
    if (const auto fault = next(Call::CurrentDirectory)) {
        errno = fault->answer;
        return nullptr;
    }
    if (!directory) return FileSystemCalls::getcwd(buffer, size);
    // The terminating NUL needs room too: a directory of 4 characters fits a size of 5 but not 4.
    if (directory->size() + 1 > size) {
        errno = ERANGE;
        return nullptr;
    }
    std::memcpy(buffer, directory->c_str(), directory->size() + 1);
    return buffer;
}

} // namespace quildot
