#pragma once

#include <cstdint>
#include <optional>

namespace quildot {

// A key press as the enhanced PC keyboard service reports it: character code and scan code.
struct KeyPair {
    std::uint8_t character;
    std::uint8_t scanCode;

    friend bool operator==(const KeyPair&, const KeyPair&) = default;
};

// The platform's keyboard queue: key pairs in the order they were typed.
class KeyQueue {
public:
    virtual ~KeyQueue() = default;

    // Never waits. Answers the window system (or terminal) first, then takes the oldest key pair;
    // nullopt when none is waiting.
    virtual std::optional<KeyPair> take() = 0;

    // Blocks until a key pair is waiting or an end was requested. Changed pixels are on the
    // display before it sleeps. Costs no CPU while it waits.
    virtual void wait() = 0;

    // Discards every key pair waiting.
    virtual void flush() = 0;

    // Blocks until file descriptor `fd` is readable or an end was requested, keeping the display
    // shown and answering the window system meanwhile. Used while the keys come from redirected
    // standard input.
    virtual void waitReadable(int fd) = 0;

    // True once the user or the system asked the program to end (the window's close button, a
    // terminating signal). The Keyboard then ends the program normally.
    [[nodiscard]] virtual bool endRequested() const = 0;
};

} // namespace quildot
