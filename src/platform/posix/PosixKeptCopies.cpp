#include "platform/posix/PosixKeptCopies.h"

#include "platform/posix/KeptCopyFolder.h"
#include "platform/posix/KeptCopyNotice.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace quildot::posix {

PosixKeptCopies::PosixKeptCopies() {
    const char* keep = std::getenv("QUILDOT_KEEP");
    if (keep != nullptr && std::string_view(keep) == "0") {
        enabled_ = false;
        return;
    }
    folder_ = KeptCopyFolder::locate();
}

PosixKeptCopies::~PosixKeptCopies() {
    if (folderFd_ >= 0) ::close(folderFd_);
    reportFailure();
}

void PosixKeptCopies::reportFailure() {
    if (failure_.empty() || ::isatty(2) != 1) return;
    const std::string line = "quildot: a copy of the picture could not be kept in " +
                             (folder_.empty() ? std::string("the state folder") : folder_) + ": " +
                             failure_ + "\n";
    failure_.clear();
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

void PosixKeptCopies::keep(std::span<const std::uint8_t> pictureFile, KeepCause cause) noexcept {
    if (!enabled_) return;
    try {
        if (folder_.empty()) {
            if (failure_.empty()) failure_ = "neither XDG_STATE_HOME nor HOME is set";
            return;
        }
        write(pictureFile, cause);
    } catch (...) { // no memory for a name: the copy is lost, nothing else changes
        if (failure_.empty()) failure_ = std::strerror(ENOMEM);
    }
}

// The folder stays open once it has been found (or made) and checked, so that a second copy
// costs no more than its own file; a folder removed meanwhile is looked for once more.
int PosixKeptCopies::openFolder(bool again) {
    if (again && folderFd_ >= 0) {
        ::close(folderFd_);
        folderFd_ = -1;
    }
    if (folderFd_ < 0) {
        std::string why;
        folderFd_ = KeptCopyFolder::open(folder_, true, why);
        if (folderFd_ < 0 && failure_.empty()) failure_ = why;
    }
    return folderFd_;
}

void PosixKeptCopies::write(std::span<const std::uint8_t> pictureFile, KeepCause cause) {
    int folder = openFolder(false);
    if (folder < 0) return;
    // Two editors ending at once take turns: each numbers its copy after the other's.
    ::flock(folder, LOCK_EX);
    std::vector<KeptCopyFolder::Copy> copies = KeptCopyFolder::list(folder);
    std::optional<KeptCopyFolder::Copy> newest;
    if (!copies.empty()) newest = copies.back();
    std::string name;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        name = KeptCopyFolder::newName(newest, cause);
        fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      0600);
        if (fd < 0 && errno == ENOENT && attempt == 0) {
            // The folder was removed since it was opened: it is made again.
            folder = openFolder(true);
            if (folder < 0) return;
            ::flock(folder, LOCK_EX);
            copies = KeptCopyFolder::list(folder);
            newest = copies.empty() ? std::nullopt : std::optional(copies.back());
            continue;
        }
        if (fd < 0 && errno != EEXIST) break;
        // A name taken (by an editor of a version that does not lock): the next number.
        if (fd < 0) newest = KeptCopyFolder::parse(name);
    }
    const auto fail = [&](int answer) {
        if (failure_.empty()) failure_ = std::strerror(answer);
        ::flock(folder, LOCK_UN);
    };
    if (fd < 0) return fail(errno);
    std::size_t done = 0;
    while (done < pictureFile.size()) {
        const ssize_t put = ::write(fd, pictureFile.data() + done, pictureFile.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int answer = put < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlinkat(folder, name.c_str(), 0); // half a copy is no copy
            return fail(answer);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int answer = errno;
        ::unlinkat(folder, name.c_str(), 0);
        return fail(answer);
    }
    // The oldest by number go, never by the times in their names, which a clock change may
    // have put in any order.
    for (std::size_t i = 0; i + newestKept < copies.size() + 1; ++i) {
        ::unlinkat(folder, copies[i].fileName.c_str(), 0);
    }
    ::flock(folder, LOCK_UN);
    announceKeptCopy(name);
}

} // namespace quildot::posix
