#include "platform/posix/Signals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quildot::posix {

volatile std::sig_atomic_t detail::endSignal = 0;

namespace {

// SIGQUIT among them: a terminal's quit key sends it, and its default action would end the
// program with a core dump, without the end sequence, a half-written Save left as it is.
constexpr int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

int pipeFds[2] = {-1, -1};
sigset_t unblockedMask;
std::atomic<void (*)()> waker{nullptr};

void onEndSignal(int /*signal*/) {
    const int savedErrno = errno;
    detail::endSignal = 1;
    if (pipeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(pipeFds[1], &byte, 1);
    }
    if (auto* wake = waker.load()) wake();
    errno = savedErrno;
}

} // namespace

void installEndSignals() {
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeFds[0] = pipeFds[1] = -1;
    }
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocked wait returns with EINTR
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int sig : endSignals) {
        ::sigaction(sig, &action, nullptr);
        sigaddset(&blocked, sig);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit makes a write fail with EFBIG (a full disk to the user) instead.
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &blocked, &previous);
    unblockedMask = previous;
    for (const int sig : endSignals)
        sigdelset(&unblockedMask, sig);
}

namespace {

void changeEndSignals(int how) {
    sigset_t changed;
    sigemptyset(&changed);
    for (const int sig : endSignals)
        sigaddset(&changed, sig);
    ::pthread_sigmask(how, &changed, nullptr);
}

} // namespace

void unblockEndSignals() {
    changeEndSignals(SIG_UNBLOCK);
}

void blockEndSignals() {
    changeEndSignals(SIG_BLOCK);
}

int endSignalFd() {
    return pipeFds[0];
}

const sigset_t& waitMask() {
    return unblockedMask;
}

void setEndSignalWaker(void (*wakeFunction)()) {
    waker.store(wakeFunction);
}

} // namespace quildot::posix
