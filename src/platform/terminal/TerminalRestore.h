#pragma once

#include <csignal>
#include <string_view>
#include <termios.h>

// Giving the terminal back: the settings and screen modes found at start, restored once at the
// end, on a crash or a stop from outside, whoever comes first. Everything a signal handler uses
// is plain data, written with write(2) and tcsetattr, both async-signal-safe.
namespace quildot::terminal {

// The terminal on `fd` with the settings found there; nothing is given back before setActive.
void keepSettings(int fd, const termios& saved);
[[nodiscard]] const termios& keptSettings();
// The bytes that put the screen back.
void setRestoreText(std::string_view text);
// The bytes that first end a frame a crash cut short (a string left open, a synchronised
// update); written only when the crash came while bytes were being written.
void setInterruptedText(std::string_view text);
// Whether the terminal is the program's now, so that there is something to give back.
void setActive(bool active);
// Puts the terminal back once, whoever asks first. Async-signal-safe.
void restoreTerminal(int when = TCSANOW);

// Marks bytes being written to the terminal, and holds off a stop from outside meanwhile, so
// that a stop never leaves half a frame to be finished on the user's own screen.
class WritingGuard {
public:
    WritingGuard();
    ~WritingGuard();
    WritingGuard(const WritingGuard&) = delete;
    WritingGuard& operator=(const WritingGuard&) = delete;

private:
    sigset_t previous_{};
};

// The handlers of resizes, stops and continues, and of crashes; and the exit hook.
void installHandlers();
void removeHandlers();
// A pipe the handlers write a byte to, so that a waiting poll wakes; -1 when none.
[[nodiscard]] int wakeDescriptor();
void drainWake();
// The events the handlers saw, each reported once.
bool takeResized();
bool takeResumed();
// The terminal was given back for a stop; after the continue it must be taken over again.
bool takeSuspended();
void markResized();

// The settings of raw mode: bytes as they come, no echo, no signals from keys.
termios rawMode(termios mode);

} // namespace quildot::terminal
