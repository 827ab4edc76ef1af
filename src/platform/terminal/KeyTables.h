#pragma once

#include "platform/KeyQueue.h"

#include <cstdint>
#include <optional>

// The PC key pairs of the keys a terminal reports: the tables behind the key decoder.
namespace quildot::terminal {

// Stands for "this key gives no pair": never a real pair (the break key is 0, 0).
inline constexpr KeyPair noKey{0, 0xFF};

// Modifier bits of the xterm and kitty forms (their parameter less one).
inline constexpr int modShift = 1;
inline constexpr int modAlt = 2;
inline constexpr int modCtrl = 4;
inline constexpr int modLocks = 64 | 128; // caps lock, num lock: they change nothing here

// The keys of the grey cursor block, the keypad's centre key and the function keys.
enum class Named : std::uint8_t {
    Up,
    Down,
    Right,
    Left,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    Centre,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// The function key F1 + n.
constexpr Named functionKey(int n) {
    return static_cast<Named>(static_cast<int>(Named::F1) + n);
}

// A printable ASCII character typed as itself (US layout).
KeyPair asciiPair(std::uint8_t c);
// A control byte (Ctrl with a letter, Enter, Tab, Backspace, ...).
KeyPair controlPair(std::uint8_t c);
// Alt with the key of byte `c`, as the legacy ESC prefix or a modifier bit says.
KeyPair altPair(std::uint8_t c);
// A named key with modifiers; `keypad` for the numeric keypad without NumLock, whose keys give
// character 0 instead of 224 and which Alt turns into digit entry (nothing here).
KeyPair namedPair(Named key, int mods, bool keypad = false);
// A key reported by code and modifiers: kitty's CSI u, xterm's modifyOtherKeys.
KeyPair codePair(std::uint32_t code, int mods);
// The named key of a `CSI n ~` code (xterm, vt220, the Linux console, rxvt); some codes add
// Shift to `mods`.
std::optional<Named> tildeKey(int code, int& mods);
// The keys of the numeric keypad in application mode: the final byte of SS3 p...y, j...o, M.
KeyPair applicationKeypadPair(char c);

} // namespace quildot::terminal
