#include "platform/posix/PosixConsole.h"

#include "platform/posix/Signals.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace quildot::posix {

namespace {

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// One read(2) of one byte of standard input: true when it gave the byte. On x86-64 the system
// call is made in place rather than through the C library's wrapper, which would be one more
// function to return from after it (see readByte). A failed or interrupted call only answers
// false: the caller then reads again the careful way, which sees the error itself.
[[gnu::always_inline]] inline bool readOneByte(std::uint8_t& byte) {
#if defined(__x86_64__) && defined(__linux__)
    long got = 0;
    asm volatile("syscall"
                 : "=a"(got)
                 : "0"(0L /* read */), "D"(0L /* standard input */), "S"(&byte), "d"(1L)
                 : "rcx", "r11", "memory");
    return got == 1;
#else
    return ::read(0, &byte, 1) == 1;
#endif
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

void PosixConsole::letEndSignalsThrough(bool through) {
    if (through == signalsThrough_) return;
    signalsThrough_ = through;
    if (through) {
        unblockEndSignals(); // one that waited runs its handler here
    } else {
        blockEndSignals();
    }
}

bool PosixConsole::waitReadable() {
    letEndSignalsThrough(false);
    pollfd watched{0, POLLIN, 0};
    while (!endSignalled()) {
        const int ready = ::ppoll(&watched, 1, nullptr, &waitMask());
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true; // let the read report it
    }
    return false;
}

// How many bytes standard input holds that a read takes without waiting; 0 when it holds none
// or cannot tell.
std::size_t PosixConsole::countWaitingBytes() {
    int count = 0;
    if (countable_ && ::ioctl(0, FIONREAD, &count) != 0) countable_ = false;
    return count > 0 ? static_cast<std::size_t>(count) : 0;
}

// Waits for the first byte (or the end) and learns how many follow it without waiting. False when
// an end signal came first.
bool PosixConsole::learnWaitingBytes() {
    if (!waitReadable()) return false;
    // Readable with nothing to count: the end of input, or a source that cannot tell; one read
    // answers at once either way.
    waiting_ = std::max<std::size_t>(countWaitingBytes(), 1);
    letEndSignalsThrough(true);
    return !endSignalled();
}

bool PosixConsole::refill() {
    next_ = filled_ = 0;
    if (ended_) return false;
    if (readAhead_) {
        letEndSignalsThrough(true); // a regular file never makes a read wait
    } else if (waiting_ == 0 && !learnWaitingBytes()) {
        return false;
    }
    if (endSignalled()) return false;
    const std::size_t want = readAhead_ ? input_.size() : 1;
    for (;;) {
        const ssize_t got = ::read(0, input_.data(), want);
        if (got > 0) {
            filled_ = static_cast<std::size_t>(got);
            if (!readAhead_ && --waiting_ == 0) {
                waiting_ = countWaitingBytes();
                if (waiting_ == 0) letEndSignalsThrough(false); // a wait may follow
            }
            return true;
        }
        if (got < 0 && errno == EINTR) {
            if (endSignalled()) return false;
            continue;
        }
        waiting_ = 0;
        letEndSignalsThrough(false);
        ended_ = true; // end of input, or an input that cannot be read: no more keys either way
        return false;
    }
}

std::optional<std::uint8_t> PosixConsole::readByte() {
    if (!output_.empty()) flushOutput();
    if (next_ < filled_) return input_[next_++];
    // More than this byte is known to wait in the pipe: one read answers at once, and nothing
    // about the signals or the count changes. It is made here, not in refill: after a system call
    // every return to a function that called before it is mispredicted (about 10 ns each here,
    // measured; a key's whole work in the editor is some 80 ns), so the read sits as few calls
    // below the command loop as it can.
    if (waiting_ > 1 && !endSignalled()) {
        std::uint8_t byte = 0;
        if (readOneByte(byte)) {
            --waiting_;
            return byte;
        }
    }
    if (!refill()) return std::nullopt;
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
    letEndSignalsThrough(false);
    if (readAhead_ && next_ < filled_) {
        ::lseek(0, -static_cast<off_t>(filled_ - next_), SEEK_CUR);
    }
    next_ = filled_ = 0;
}

} // namespace quildot::posix
