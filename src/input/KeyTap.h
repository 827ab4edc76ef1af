#pragma once

#include "platform/KeyQueue.h"
#include "platform/PointerEvent.h"

#include <array>
#include <cstdint>

namespace quildot {

// Sees everything the Keyboard takes: each key pair, pointer event and panel choice from the key
// queue, each byte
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
    // Called with every panel choice taken from the queue.
    virtual void choiceTaken(const PanelChoice& choice) = 0;
    // Every byte of standard input read, before the Keyboard hands it out. Scripted keys from a
    // file come in millions, so a byte costs a store here: the bytes gather in `bytes`, all of
    // one time, and the tap takes them by the batch (bytesFull(), or before anything else it
    // does); startBytes() comes before the first byte of each batch.
    void byteRead(std::uint8_t byte) {
        if (bytes.count == 0) startBytes();
        bytes.values[bytes.count] = byte;
        if (++bytes.count == bytes.values.size()) bytesFull();
    }
    struct Bytes {
        std::array<std::uint8_t, 256> values{};
        unsigned count = 0;
    };
    Bytes bytes;
    virtual void startBytes() = 0;
    virtual void bytesFull() = 0;
    // Called when a read found the end of standard input.
    virtual void endOfInput() = 0;
};

} // namespace quildot
