#pragma once

#include "platform/KeyQueue.h"
#include "platform/PointerEvent.h"

#include <cstdint>

namespace quildot {

// Sees everything the Keyboard takes: each key pair and pointer event from the key queue, each byte
// of redirected standard input and its end, in the order taken (a recording of the session is made
// here).
class KeyTap {
public:
    virtual ~KeyTap() = default;

    // Called before the Keyboard waits for a key or a byte of standard input.
    virtual void beforeWait() = 0;
    // Called with every key pair taken from the queue, before it is classified.
    virtual void keyTaken(KeyPair pair) = 0;
    // Called with every pointer event taken from the queue.
    virtual void pointerTaken(const PointerEvent& event) = 0;
    // Called with every byte of standard input read, before the Keyboard hands it out.
    virtual void byteRead(std::uint8_t byte) = 0;
    // Called when a read found the end of standard input.
    virtual void endOfInput() = 0;
};

} // namespace quildot
