#pragma once

#include "input/KeyEvent.h"
#include "input/KeyString.h"
#include "input/KeyTap.h"
#include "platform/Console.h"
#include "platform/KeyQueue.h"

#include <cstddef>
#include <optional>

namespace quildot {

// The group of an extended key's scan code, or nullopt for a scan code the system discards.
std::optional<KeyEvent::Group> extendedKeyGroup(std::uint8_t scanCode);

// Classifies a key pair; nullopt for a pair that is discarded.
std::optional<KeyEvent> classifyKeyPair(KeyPair pair);

// Reads keys: from the platform's key queue, or the bytes of standard input when that is not a
// terminal. Holds at most one taken key.
class Keyboard {
public:
    Keyboard(KeyQueue& queue, Console& console);

    // Never waits. True when a key is in the taken-key slot, after taking at most one key.
    bool keyWaiting();
    // Waits for a key and hands it out. On redirected input: the next byte as a character, or
    // the end of input.
    KeyEvent nextKey();
    // Never waits on the console: the next key as a KeyString, empty when none is waiting.
    // On redirected input it reads the next byte, and ends the program at the end of input.
    KeyString poll();
    // As poll(), for the command loop of an editor that draws with the pointer: a pointer event
    // queued before the next key comes out in `pointer`, a panel choice in `choice`, with `key`
    // empty. On redirected input there is no pointer and no panel.
    struct Input {
        KeyString key;
        std::optional<PointerEvent> pointer;
        std::optional<PanelChoice> choice;
    };
    Input pollInput();
    // Waits for one key: a character as itself, any other key as the byte 0.
    KeyString waitChar();
    // Waits until a key may be waiting (the command loop calls it after an empty poll).
    void waitForKey();
    // The end sequence's wait for any key of the display: the key pairs waiting are dropped,
    // then it returns when one is taken (the tap sees it) or an end was requested.
    void waitForAnyKeyPair();
    // Discards every key typed ahead, the taken one included.
    void discardTypedAhead();

    [[nodiscard]] bool redirected() const { return redirected_; }

    // From now on everything the Keyboard takes is shown to `tap`.
    void setTap(KeyTap& tap) { tap_ = &tap; }

private:
    std::optional<std::uint8_t> readInputByte();
    void endIfRequested() const;

    KeyQueue& queue_;
    Console& console_;
    bool redirected_;
    std::optional<KeyEvent> taken_;
    KeyTap* tap_ = nullptr;
    std::size_t readyBytes_ = 0; // bytes of standard input known to come without a wait
};

} // namespace quildot
