#include "platform/posix/RecordingFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quildot::posix {

namespace {

// What a crash writes out, set while a recording file is open. Read by a signal handler: plain
// values, set before `armed`.
int crashFd = -1;
const char* crashData = nullptr;
const std::atomic<std::size_t>* crashSize = nullptr;
void (*crashComplete)(void*) = nullptr;
void* crashContext = nullptr;
volatile std::sig_atomic_t armed = 0;

constexpr std::array<int, 6> crashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

// Only async-signal-safe calls: write(2) and errno.
void writePending() {
    if (armed == 0) return;
    armed = 0;
    const int saved = errno;
    if (crashComplete != nullptr) crashComplete(crashContext);
    const char* data = crashData;
    std::size_t left = crashSize->load(std::memory_order_relaxed);
    while (left > 0) {
        const ssize_t written = ::write(crashFd, data, left);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    errno = saved;
}

void onCrash(int number) {
    writePending();
    ::raise(number); // the handler was reset on entry: the signal now does what it always does
}

void installCrashHandlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // A stack of its own, so that a crash by a stack overflow still gets its lines written.
    static std::array<char, 65536> stack{};
    stack_t alternate{};
    alternate.ss_sp = stack.data();
    alternate.ss_size = stack.size();
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = onCrash;
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_ONSTACK | SA_NODEFER);
    sigemptyset(&action.sa_mask);
    for (const int number : crashSignals)
        ::sigaction(number, &action, nullptr);
    std::atexit(writePending);
}

std::string describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// What a name that is not a regular file names, for a person.
const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A number of bytes for a person: in MiB when it is a whole number of them.
std::string sizeText(std::size_t bytes) {
    constexpr std::size_t mebibyte = std::size_t{1} << 20U;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Takes the lock a recording holds while it is written, which no second recorder gets: it would
// otherwise empty the file under the first and interleave its lines with the first's. A file
// system without locks records without one.
bool lockForRecording(int fd, const std::string& path, std::string& problem) {
    int answer = 0;
    do {
        answer = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    } while (answer == EINTR);
    if (answer != EWOULDBLOCK) return true;
    problem = path + ": another session is recording into it; it is not replaced";
    return false;
}

} // namespace

std::unique_ptr<RecordingFile> RecordingFile::open(const std::string& path,
                                                   bool (*isRecording)(std::string_view start),
                                                   std::string& problem) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // Another session may have found the new file before this lock: whichever locks it
        // first records.
        if (!lockForRecording(fd, path, problem)) {
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<RecordingFile>(new RecordingFile(fd, path, true));
    }
    if (errno != EEXIST) {
        problem = describe(path, errno);
        return nullptr;
    }
    // An existing file: only a regular one is opened (opening a device can act on it), and it is
    // looked at again through the descriptor that will write it, so that what was checked is
    // what gets replaced.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        problem = path + (S_ISDIR(status.st_mode)
                              ? ": is a folder; it is not replaced"
                              : ": exists and is not a regular file; it is not replaced");
        return nullptr;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        problem =
            errno == EISDIR ? path + ": is a folder; it is not replaced" : describe(path, errno);
        return nullptr;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        problem = path + ": exists and is not a regular file; it is not replaced";
        return nullptr;
    }
    std::array<char, 64> start{};
    ssize_t got = 0;
    do {
        got = ::pread(fd, start.data(), start.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        problem = describe(path, errno);
        ::close(fd);
        return nullptr;
    }
    if (got > 0 && !isRecording(std::string_view(start.data(), static_cast<std::size_t>(got)))) {
        ::close(fd);
        problem = path + ": exists and is not a recording; it is not replaced";
        return nullptr;
    }
    if (!lockForRecording(fd, path, problem)) {
        ::close(fd);
        return nullptr;
    }
    if (::ftruncate(fd, 0) != 0) {
        problem = describe(path, errno);
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::unique_ptr<RecordingFile>(new RecordingFile(fd, path, false));
}

RecordingFile::~RecordingFile() {
    if (crashFd == fd_) {
        armed = 0;
        crashFd = -1;
    }
    ::close(fd_);
}

void RecordingFile::discard() {
    if (made_) ::unlink(path_.c_str());
    made_ = false;
}

bool RecordingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failure_ = std::strerror(written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void RecordingFile::writeOnCrash(const char* data, const std::atomic<std::size_t>* size,
                                 void (*complete)(void* context), void* context) {
    installCrashHandlers();
    armed = 0;
    crashFd = fd_;
    crashData = data;
    crashSize = size;
    crashComplete = complete;
    crashContext = context;
    armed = 1;
}

FileFingerprint fingerprintOf(const std::string& path) {
    // The table of the CRC-32 of zlib and PNG (the reflected polynomial 0xEDB88320).
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1U) : c >> 1U;
            entries[n] = c;
        }
        return entries;
    }();
    FileFingerprint print;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        print.error = errno;
        if (fd >= 0) ::close(fd);
        return print;
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(fd);
        print.error = EINVAL;
        return print;
    }
    std::uint32_t crc = 0xFFFFFFFFU;
    std::array<unsigned char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            print.error = errno;
            break;
        }
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i)
            crc = table[(crc ^ buffer[static_cast<std::size_t>(i)]) & 0xFFU] ^ (crc >> 8U);
        print.size += static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    print.checksum = crc ^ 0xFFFFFFFFU;
    return print;
}

bool readWholeFile(const std::string& path, std::size_t limit, std::string& content,
                   std::string& problem) {
    // Looked at before it is opened: opening a device can act on it. A FIFO is read (a
    // recording may come through one, from a program that unpacks it); the open then waits for
    // its writer.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        problem = describe(path, errno);
        return false;
    }
    if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode)) {
        problem = path + ": is " + kindOf(status.st_mode) + ", not a file";
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY |
                                            (S_ISREG(status.st_mode) ? O_NONBLOCK : 0));
    if (fd < 0) {
        problem = describe(path, errno);
        return false;
    }
    // Once more through the descriptor, as the name may have been swapped in between.
    if (::fstat(fd, &status) != 0 || (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))) {
        ::close(fd);
        problem = path + ": is " + kindOf(status.st_mode) + ", not a file";
        return false;
    }
    const std::string tooLarge =
        path + ": is larger than " + sizeText(limit) + ", which is " + "more than it can be";
    if (S_ISREG(status.st_mode) && static_cast<std::uintmax_t>(status.st_size) > limit) {
        ::close(fd);
        problem = tooLarge;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    content.clear();
    // A file's text in one allocation, not in the doublings of a growing string: a replay holds
    // it to the end.
    if (S_ISREG(status.st_mode)) content.reserve(static_cast<std::size_t>(status.st_size) + 1);
    std::array<char, 65536> buffer{};
    for (;;) {
        // One byte past the limit tells a file of the limit from a larger one.
        const std::size_t room = std::min(buffer.size(), limit + 1 - content.size());
        const ssize_t got = ::read(fd, buffer.data(), room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            problem = describe(path, errno);
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        if (content.size() > limit) {
            // A writer that never ends is not waited for.
            ::close(fd);
            content.clear();
            problem = tooLarge;
            return false;
        }
    }
    ::close(fd);
    return true;
}

} // namespace quildot::posix
