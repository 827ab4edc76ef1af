#include "platform/posix/PosixKeptCopies.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quildot::posix {

namespace {

// "2026-12-24_13-35-36.123.pic": fixed widths, so that the names sort as the times do.
constexpr std::size_t stampLength = 23;
constexpr std::string_view extension = ".pic";

void appendNumber(std::string& out, long value, int digits) {
    std::array<char, 16> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value).ptr;
    const auto length = static_cast<int>(end - text.data());
    out.append(static_cast<std::size_t>(std::max(0, digits - length)), '0');
    out.append(text.data(), end);
}

std::string stampNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    std::string stamp;
    appendNumber(stamp, local.tm_year + 1900L, 4);
    stamp += '-';
    appendNumber(stamp, local.tm_mon + 1L, 2);
    stamp += '-';
    appendNumber(stamp, local.tm_mday, 2);
    stamp += '_';
    appendNumber(stamp, local.tm_hour, 2);
    stamp += '-';
    appendNumber(stamp, local.tm_min, 2);
    stamp += '-';
    appendNumber(stamp, local.tm_sec, 2);
    stamp += '.';
    appendNumber(stamp, now.tv_nsec / 1'000'000, 3);
    return stamp;
}

// A name this program gave a copy: the stamp, perhaps "-N" for a second copy in the same
// millisecond, and the extension. Nothing else in the folder is ever removed.
bool isCopyName(std::string_view name) {
    if (name.size() < stampLength + extension.size() || !name.ends_with(extension)) return false;
    for (std::size_t i = 0; i < stampLength; ++i) {
        const char c = name[i];
        const bool digit = c >= '0' && c <= '9';
        const bool wanted = i == 4 || i == 7 || i == 13 || i == 16 ? c == '-'
                            : i == 10                              ? c == '_'
                            : i == 19                              ? c == '.'
                                                                   : digit;
        if (!wanted) return false;
    }
    return true;
}

// Makes `path` and every folder above it that is missing, for the user alone: 0, or the answer
// that stopped it.
int makeFolders(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return 0;
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    if (::stat(path.c_str(), &status) != 0) return errno;
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

} // namespace

PosixKeptCopies::PosixKeptCopies() {
    const char* keep = std::getenv("QUILDOT_KEEP");
    if (keep != nullptr && std::string_view(keep) == "0") {
        enabled_ = false;
        return;
    }
    // A relative XDG_STATE_HOME is to be ignored, as the base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (isAbsolute(state) && state[1] != '\0') {
        folder_ = state;
    } else if (isAbsolute(home)) {
        folder_ = std::string(home) + "/.local/state";
    } else {
        return;
    }
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    folder_ += "/quildot/kept";
}

PosixKeptCopies::~PosixKeptCopies() {
    if (failure_.empty() || ::isatty(2) != 1) return;
    const std::string line = "quildot: a copy of the picture could not be kept in " +
                             (folder_.empty() ? std::string("the state folder") : folder_) + ": " +
                             failure_ + "\n";
    [[maybe_unused]] const ssize_t written = ::write(2, line.data(), line.size());
}

void PosixKeptCopies::keep(std::span<const std::uint8_t> pictureFile) noexcept {
    if (!enabled_) return;
    try {
        if (folder_.empty()) {
            if (failure_.empty()) failure_ = "neither XDG_STATE_HOME nor HOME is set";
            return;
        }
        if (write(pictureFile)) removeOldest();
    } catch (...) { // no memory for a name: the copy is lost, nothing else changes
        if (failure_.empty()) failure_ = std::strerror(ENOMEM);
    }
}

bool PosixKeptCopies::write(std::span<const std::uint8_t> pictureFile) {
    const auto fail = [this](int answer) {
        if (failure_.empty()) failure_ = std::strerror(answer);
        return false;
    };
    if (const int answer = makeFolders(folder_); answer != 0) return fail(answer);
    const std::string stamp = stampNow();
    std::string path;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        path = folder_ + '/' + stamp;
        if (attempt > 0) {
            path += '-';
            appendNumber(path, attempt, 1);
        }
        path += extension;
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && (errno != EEXIST || attempt >= 99)) return fail(errno);
    }
    std::size_t done = 0;
    while (done < pictureFile.size()) {
        const ssize_t put = ::write(fd, pictureFile.data() + done, pictureFile.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int answer = put < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(path.c_str()); // half a copy is no copy
            return fail(answer);
        }
        done += static_cast<std::size_t>(put);
    }
    if (::close(fd) != 0 && errno != EINTR) {
        const int answer = errno;
        ::unlink(path.c_str());
        return fail(answer);
    }
    return true;
}

void PosixKeptCopies::removeOldest() {
    DIR* folder = ::opendir(folder_.c_str());
    if (folder == nullptr) return;
    std::vector<std::string> copies;
    while (const dirent* entry = ::readdir(folder)) {
        if (isCopyName(entry->d_name)) copies.emplace_back(entry->d_name);
    }
    ::closedir(folder);
    if (copies.size() <= newestKept) return;
    std::sort(copies.begin(), copies.end());
    for (std::size_t i = 0; i + newestKept < copies.size(); ++i) {
        ::unlink((folder_ + '/' + copies[i]).c_str());
    }
}

} // namespace quildot::posix
