#include "platform/posix/Signals.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace quildot::posix {

namespace {

volatile std::sig_atomic_t signalled = 0;
int pipeFds[2] = {-1, -1};
sigset_t unblockedMask;
std::atomic<void (*)()> waker{nullptr};

void onEndSignal(int /*signal*/) {
    const int savedErrno = errno;
    signalled = 1;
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
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(sig, &action, nullptr);
        sigaddset(&endSignals, sig);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    // A file-size limit makes a write fail with EFBIG (a full disk to the user) instead.
    ::sigaction(SIGXFSZ, &ignore, nullptr);

    sigset_t previous;
    ::sigprocmask(SIG_BLOCK, &endSignals, &previous);
    unblockedMask = previous;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigdelset(&unblockedMask, sig);
}

namespace {

void changeEndSignals(int how) {
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&endSignals, sig);
    ::pthread_sigmask(how, &endSignals, nullptr);
}

} // namespace

void unblockEndSignals() {
    changeEndSignals(SIG_UNBLOCK);
}

void blockEndSignals() {
    changeEndSignals(SIG_BLOCK);
}

bool endSignalled() {
    return signalled != 0;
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
