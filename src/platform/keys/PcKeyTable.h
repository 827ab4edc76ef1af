#pragma once

#include "platform/KeyQueue.h"
#include "platform/keys/PhysicalKey.h"

#include <cstdint>
#include <optional>

namespace quildot {

// How the modifiers pick a column of a key's row, besides Alt > Ctrl > Shift.
enum class PcKeyKind : std::uint8_t {
    Other,     // Shift alone picks the Shift column
    Letter,    // a main-block letter: CapsLock swaps the Normal and Shift columns
    Character, // a main-block key that types a character (digit row, punctuation, Space)
    Keypad,    // a keypad key with two meanings: NumLock swaps the Normal and Shift columns
};

// One cell of the table: the pair stored for a key with one set of modifiers, or none.
struct PcKeyWord {
    std::uint8_t character = 0;
    std::uint8_t scanCode = 0;
    bool present = false;
};

// One physical key: its PC set-1 make code and the pairs the enhanced keyboard service reports
// for it unmodified, with Shift, with Ctrl and with Alt.
struct PcKeyRow {
    PhysicalKey key;
    PcKeyKind kind;
    std::uint8_t makeCode;
    PcKeyWord normal;
    PcKeyWord shift;
    PcKeyWord ctrl;
    PcKeyWord alt;
};

// The row of a physical key, or nullptr for a key that never gives a pair (modifiers, lock
// keys, media keys and the like).
const PcKeyRow* pcKeyRow(PhysicalKey key);

// The pair for `key` pressed with the modifiers `mods`, taken from the table alone (typed text
// plays no part here). `layoutCharacter` is the key's unshifted character in the current layout:
// Ctrl or Alt with a key that carries a letter in that layout gives that letter's pair, so
// Ctrl+Z is 26 wherever the layout puts the Z. nullopt where the service stores nothing.
std::optional<KeyPair> pcKeyPair(PhysicalKey key, const KeyModifiers& mods,
                                 char32_t layoutCharacter);

// 0...9 for the keypad digit keys (whatever NumLock says), -1 for every other key.
int keypadDigit(PhysicalKey key);

} // namespace quildot
