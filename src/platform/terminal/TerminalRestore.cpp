/*
 * Keeps what is needed to hand the terminal back in file-level state that ordinary code fills in
 * and signal handlers read. The descriptor, settings and texts must be in place before the active
 * flag is raised, since from then on a crash, a stop or the exit hook may use them. Resize,
 * continue and stop handlers set flags and write to a pipe; the main loop wakes on that pipe,
 * drains it and collects the flags through the take functions. Crash handlers restore the terminal
 * and then pass the signal on to the action found at installation.
 */
#include "platform/terminal/TerminalRestore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quildot::terminal {

namespace {

// Two buffers of each text, so that the text can be replaced while a handler might read it.
struct SignalSafeText {
    std::array<std::array<char, 512>, 2> text{};
    std::array<volatile std::sig_atomic_t, 2> length{};
    volatile std::sig_atomic_t current = 0;

    // Fills the buffer not in use and switches `current` last, so a handler that interrupts the
    // copy still reads the old text whole. Text beyond 512 bytes is cut: a 600-byte value keeps
    // its first 512.
    void set(std::string_view value) {
        const int next = 1 - current;
        const std::size_t size = std::min(value.size(), text[0].size());
        std::memcpy(text[static_cast<std::size_t>(next)].data(), value.data(), size);
        length[static_cast<std::size_t>(next)] = static_cast<std::sig_atomic_t>(size);
        current = next;
    }
};

struct RestoreState {
    int fd = -1;
    termios saved{};
    SignalSafeText restore;
    SignalSafeText interrupted;
    volatile std::sig_atomic_t active = 0;
    volatile std::sig_atomic_t writing = 0;
    volatile std::sig_atomic_t suspended = 0;
};
RestoreState state;

volatile std::sig_atomic_t resizedFlag = 0;
volatile std::sig_atomic_t resumedFlag = 0;
int wakePipe[2] = {-1, -1};

// A write may take only part of the text, so the loop moves on by what was accepted, and a write
// interrupted by a signal is tried again.
void writeRaw(int fd, const SignalSafeText& text) {
    const auto which = static_cast<std::size_t>(text.current);
    const char* data = text.text[which].data();
    auto size = static_cast<std::size_t>(text.length[which]);
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else {
            return; // the terminal is gone: nothing more to give back
        }
    }
}

void wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        // The pipe does not block, so a full one cannot hang a handler. The failed write loses
        // nothing, as the bytes already there wake the poll.
        [[maybe_unused]] const auto written = ::write(wakePipe[1], &byte, 1);
    }
}

void onResize(int /*signal*/) {
    // The write in wake() may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    resizedFlag = 1;
    wake();
    errno = savedErrno;
}

void onContinue(int /*signal*/) {
    const int savedErrno = errno;
    resumedFlag = 1;
    wake();
    errno = savedErrno;
}

// Kept at file level because onStop swaps in the default action to stop for real and needs this
// one to put itself back.
struct sigaction tstpAction {};

// A stop request from outside (Ctrl+Z is the key 26 here): give the terminal back, stop, and on
// continuing ask the program to enter it again.
void onStop(int /*signal*/) {
    const int savedErrno = errno;
    // Only a terminal that was actually given back is marked for taking over again.
    if (state.active != 0) {
        restoreTerminal();
        state.suspended = 1;
    }
    ::signal(SIGTSTP, SIG_DFL);
    // SIGTSTP is blocked while its own handler runs, so the raised signal stays pending until it
    // is unblocked here.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
    ::sigaction(SIGTSTP, &tstpAction, nullptr);
    resumedFlag = 1;
    wake();
    errno = savedErrno;
}

constexpr std::array<int, 6> crashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
std::array<struct sigaction, 6> previousCrashActions{};
std::array<struct sigaction, 3> previousOtherActions{}; // SIGWINCH, SIGCONT, SIGTSTP

// A crash: give the terminal back, then let the signal do what it did before (a sanitizer's
// report, a core dump). A fault returns to the faulting instruction, which faults again.
void onCrash(int signal, siginfo_t* info, void* /*context*/) {
    restoreTerminal();
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        if (crashSignals[k] == signal) ::sigaction(signal, &previousCrashActions[k], nullptr);
    }
    // A code of zero or less means a process sent the signal, so no faulting instruction will run
    // again and it must be raised anew. It is delivered under the restored action once this
    // handler returns.
    const bool sent = info == nullptr || info->si_code <= 0;
    if (sent || signal == SIGABRT || signal == SIGQUIT) ::raise(signal);
}

} // namespace

void keepSettings(int fd, const termios& saved) {
    state.fd = fd;
    state.saved = saved;
}

const termios& keptSettings() {
    return state.saved;
}

void setRestoreText(std::string_view text) {
    state.restore.set(text);
}

void setInterruptedText(std::string_view text) {
    state.interrupted.set(text);
}

void setActive(bool active) {
    state.active = active ? 1 : 0;
}

void restoreTerminal(int when) {
    if (state.active == 0) return;
    // Cleared before the writing starts, so a crash during the restore does not begin it a second
    // time.
    state.active = 0;
    if (state.writing != 0) writeRaw(state.fd, state.interrupted);
    writeRaw(state.fd, state.restore);
    ::tcsetattr(state.fd, when, &state.saved);
}

WritingGuard::WritingGuard() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &stop, &previous_);
    // Set only once stops are blocked, and cleared before the old mask returns: a stop held back
    // meanwhile then finds no frame open and leaves out the interrupted text.
    state.writing = 1;
}

WritingGuard::~WritingGuard() {
    state.writing = 0;
    ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

void installHandlers() {
    // The pipe outlives removeHandlers, so a later install uses it again. If it cannot be made,
    // both ends stay -1 and the flags work without a wake.
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        wakePipe[0] = wakePipe[1] = -1;
    }
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = onResize;
    ::sigaction(SIGWINCH, &action, &previousOtherActions[0]);
    action.sa_handler = onContinue;
    ::sigaction(SIGCONT, &action, &previousOtherActions[1]);
    tstpAction = action;
    tstpAction.sa_handler = onStop;
    ::sigaction(SIGTSTP, &tstpAction, &previousOtherActions[2]);

    struct sigaction crash {};
    sigemptyset(&crash.sa_mask);
    crash.sa_flags = SA_SIGINFO;
    crash.sa_sigaction = onCrash;
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        ::sigaction(crashSignals[k], &crash, &previousCrashActions[k]);
    }
    // An atexit hook cannot be withdrawn, so it is registered once however often the handlers are
    // installed.
    static bool exitHookInstalled = false;
    if (!exitHookInstalled) {
        std::atexit([] { restoreTerminal(); });
        exitHookInstalled = true;
    }
}

void removeHandlers() {
    ::sigaction(SIGWINCH, &previousOtherActions[0], nullptr);
    ::sigaction(SIGCONT, &previousOtherActions[1], nullptr);
    ::sigaction(SIGTSTP, &previousOtherActions[2], nullptr);
    for (std::size_t k = 0; k < crashSignals.size(); ++k) {
        ::sigaction(crashSignals[k], &previousCrashActions[k], nullptr);
    }
}

int wakeDescriptor() {
    return wakePipe[0];
}

void drainWake() {
    if (wakePipe[0] < 0) return;
    std::array<char, 64> drain{};
    // Reads until the pipe is empty; being non-blocking, it then returns an error instead of
    // waiting.
    while (::read(wakePipe[0], drain.data(), drain.size()) > 0) {
    }
}

bool takeResized() {
    if (resizedFlag == 0) return false;
    // Several resizes before this call count as one.
    resizedFlag = 0;
    return true;
}

bool takeResumed() {
    if (resumedFlag == 0) return false;
    resumedFlag = 0;
    return true;
}

bool takeSuspended() {
    if (state.suspended == 0) return false;
    state.suspended = 0;
    return true;
}

void markResized() {
    resizedFlag = 1;
}

termios rawMode(termios mode) {
    mode.c_iflag &= static_cast<tcflag_t>(
        ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | INPCK));
    mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
    // Without ISIG, Ctrl+Z arrives as byte 26 instead of raising SIGTSTP.
    mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ICANON | ISIG | IEXTEN));
    // CSIZE covers several bits, so the old size is cleared before CS8 is set.
    mode.c_cflag &= static_cast<tcflag_t>(~(CSIZE | PARENB));
    mode.c_cflag |= CS8;
    // A read waits for at least one byte, with no timeout.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

} // namespace quildot::terminal
