#pragma once

#include <SDL.h>
#include <cstdint>
#include <vector>

namespace quildot {

// The beep through SDL audio: a square wave near 800 Hz for 0.2 s.
//
// The audio device is opened at the first beep, not at start (opening it can take longer than
// the whole start of the program), and closed again 2 s after the last beep ends, because an
// open device keeps a thread feeding silence. Without a device the beep is silent, and opening
// is not tried again, and nothing is written about it: ALSA's own error lines are silenced.
class Beeper {
public:
    Beeper() = default;
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;
    ~Beeper();

    // Starts the tone and returns at once. A beep during a beep starts the tone again instead of
    // queuing a second one behind it.
    void beep();

    // Milliseconds until the open device is due to close; -1 when no device is open. The event
    // wait sleeps at most this long.
    [[nodiscard]] int msUntilIdle() const;

    // Closes the device if it has been idle long enough. Called after every wait.
    void closeIfIdle();

    // Closes the device now.
    void close();

private:
    bool open();

    SDL_AudioDeviceID device_ = 0;
    bool failed_ = false;
    std::vector<std::int16_t> tone_;
    std::uint64_t idleAt_ = 0; // SDL ticks at which the device may close
};

} // namespace quildot
