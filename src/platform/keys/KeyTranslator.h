#pragma once

#include "platform/KeyQueue.h"
#include "platform/keys/PhysicalKey.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

namespace quildot {

// Turns keyboard events into the key pairs of the enhanced PC keyboard service. The window and
// the browser each map their own events to KeyInput and hand them here, so both type the same.
//
// Characters come from the typed text, so every keyboard layout, dead key and AltGr combination
// types what its keycap says; everything else comes from the table of physical keys. A key that
// types text is followed at once by its Text event; the key consumes that text, so no key is
// delivered twice. Text with no key of its own (an input method, a character the keymap lacks)
// is delivered as characters with scan code 0.
class KeyTranslator {
public:
    struct Options {
        // Ctrl+Alt+C is the break key as well as Ctrl+Pause (for keyboards and pages where
        // Pause cannot be pressed); otherwise it is Alt+C.
        bool ctrlAltCBreaks = false;
    };

    // The queue the pairs are appended to, in the order typed. At most `capacity` pairs are kept;
    // keys typed into a full queue are dropped.
    explicit KeyTranslator(std::deque<KeyPair>& queue, std::size_t capacity = 1 << 16);
    KeyTranslator(std::deque<KeyPair>& queue, Options options, std::size_t capacity = 1 << 16);

    // Called with every keyboard event, in order.
    void handle(const KeyInput& input);
    // Called when the events taken so far have all been handled: a key still waiting for its
    // text gets none.
    void endOfEvents();
    // Called when the keyboard went elsewhere: an Alt+keypad entry in progress is forgotten.
    // (The window system releases the held keys first, which completes an entry whose Alt was
    // still down.)
    void focusLost();
    // From now on Ctrl+Shift+Z (the layout's Z, without Alt) types Ctrl+Y's pair, the other
    // common redo key, where the keyboard service gives Ctrl+Z's (--undo).
    void redoWithCtrlShiftZ() { ctrlShiftZRedoes_ = true; }
    // True once after Alt+Enter was pressed: the display switches between full screen and a
    // window. The key itself never reaches the queue.
    bool takeFullScreenToggle();

private:
    void keyDown(const KeyInput& key, std::string_view text);
    void keyUp(const KeyInput& key);
    void typeText(std::string_view text, std::uint8_t scanCode);
    void forgetAltNumber();
    void push(KeyPair pair);

    std::deque<KeyPair>& queue_;
    Options options_;
    std::size_t capacity_;
    std::optional<KeyInput> waitingForText_;
    // Alt held with keypad digits types the character with that number when Alt is released.
    bool altNumberStarted_ = false;
    std::uint8_t altNumber_ = 0;
    bool fullScreenToggle_ = false;
    bool ctrlShiftZRedoes_ = false;
};

} // namespace quildot
