#include "platform/posix/PosixConsole.h"

#include "platform/posix/Signals.h"

#include <cerrno>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quildot::posix {

namespace {

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// Lets a pending end signal run its handler (they are blocked outside waits).
void deliverPendingEndSignals() {
    sigset_t pending;
    if (::sigpending(&pending) != 0) return;
    if (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
        sigismember(&pending, SIGHUP) == 1) {
        sigset_t previous;
        ::sigprocmask(SIG_SETMASK, &waitMask(), &previous);
        ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
}

} // namespace

PosixConsole::PosixConsole()
    : stdinIsTerminal_(::isatty(0) == 1), stdoutIsTerminal_(::isatty(1) == 1),
      readAhead_(isRegularFile(0)) {}

PosixConsole::~PosixConsole() {
    finish();
}

bool PosixConsole::endRequested() const {
    return endSignalled();
}

bool PosixConsole::waitReadable() {
    pollfd watched{0, POLLIN, 0};
    while (!endSignalled()) {
        const int ready = ::ppoll(&watched, 1, nullptr, &waitMask());
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true; // let the read report it
    }
    return false;
}

bool PosixConsole::refill() {
    next_ = filled_ = 0;
    if (ended_) return false;
    if (readAhead_) {
        deliverPendingEndSignals();
        if (endSignalled()) return false;
    } else if (!waitReadable()) {
        return false;
    }
    const std::size_t want = readAhead_ ? input_.size() : 1;
    for (;;) {
        const ssize_t got = ::read(0, input_.data(), want);
        if (got > 0) {
            filled_ = static_cast<std::size_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) {
            if (endSignalled()) return false;
            continue;
        }
        ended_ = true; // end of input, or an input that cannot be read: no more keys either way
        return false;
    }
}

std::optional<std::uint8_t> PosixConsole::readByte() {
    if (!output_.empty()) flushOutput();
    if (next_ == filled_ && !refill()) return std::nullopt;
    return input_[next_++];
}

void PosixConsole::write(std::string_view bytes) {
    if (outputBroken_) return;
    output_.append(bytes);
    if (output_.size() >= 4096) flushOutput();
}

void PosixConsole::flushOutput() {
    std::size_t done = 0;
    while (done < output_.size() && !outputBroken_) {
        const ssize_t put = ::write(1, output_.data() + done, output_.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            outputBroken_ = true; // a closed or failing output drops what we write
        }
    }
    output_.clear();
}

void PosixConsole::waitKeyRaw() {
    flushOutput();
    termios saved{};
    const bool terminal = ::tcgetattr(0, &saved) == 0;
    if (terminal) {
        termios raw = saved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &raw);
        ::tcflush(0, TCIFLUSH); // keys typed before the question do not answer it
    }
    if (waitReadable()) {
        std::uint8_t key = 0;
        [[maybe_unused]] const ssize_t got = ::read(0, &key, 1);
    }
    if (terminal) ::tcsetattr(0, TCSANOW, &saved);
}

void PosixConsole::finish() {
    flushOutput();
    if (readAhead_ && next_ < filled_) {
        ::lseek(0, -static_cast<off_t>(filled_ - next_), SEEK_CUR);
    }
    next_ = filled_ = 0;
}

} // namespace quildot::posix
