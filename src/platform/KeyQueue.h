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

    // Called before every byte of redirected standard input is read, while the keys come from
    // there: keeps the display shown and answers the window system; returns at once when a byte
    // (or the end of input) can be read without waiting, and otherwise blocks until one can or an
    // end was requested. What is typed into the display meanwhile is not read.
    virtual void awaitStandardInput() = 0;

    // True once the user or the system asked the program to end (the window's close button, a
    // terminating signal). The Keyboard then ends the program normally.
    [[nodiscard]] virtual bool endRequested() const = 0;
};

} // namespace quildot
