#pragma once

#include <csignal>

namespace quildot::posix {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program through its normal end sequence: the handlers
// only note the request (and interrupt a blocking system call); the key-reading code sees it and
// ends the program. SIGPIPE and SIGXFSZ are ignored, so writes to a closed output or past a
// file-size limit fail with an error instead.
void installEndSignals();

namespace detail {
// Set by the handler of the end signals; read through endSignalled().
extern volatile std::sig_atomic_t endSignal;
} // namespace detail

// True once one of the end signals arrived. Inline: every key read asks it.
inline bool endSignalled() {
    return detail::endSignal != 0;
}

// A descriptor that becomes readable when an end signal arrives (a self-pipe), for waits that
// poll several descriptors.
int endSignalFd();

// The signal mask to wait with in ppoll or pselect: the current mask with the end signals
// unblocked. The end signals are blocked outside such waits, so none is lost between a check of
// endSignalled() and the wait that follows it.
const sigset_t& waitMask();

// Lets the end signals through at any time: their handler then runs at once, wherever the program
// is. Only while no wait can follow before blockEndSignals (a wait that checks endSignalled()
// first could otherwise sleep through a signal that came just after the check).
void unblockEndSignals();

// Holds the end signals back again (as at start), for a wait that lets them through itself.
void blockEndSignals();

// An async-signal-safe function the handler calls after noting the request, for a display that
// must wake its own event wait (for example by pushing a quit event). nullptr for none.
void setEndSignalWaker(void (*waker)());

} // namespace quildot::posix
