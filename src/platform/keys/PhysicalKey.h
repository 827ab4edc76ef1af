#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quildot {

// A key by its place on the keyboard, whatever the layout prints on it. The values are the USB
// HID keyboard usages, which both SDL's scancodes and the browser's KeyboardEvent.code name; the
// enumerators are spelled as KeyboardEvent.code spells them.
enum class PhysicalKey : std::uint16_t {
    Unknown = 0,
    KeyA = 4,
    KeyB,
    KeyC,
    KeyD,
    KeyE,
    KeyF,
    KeyG,
    KeyH,
    KeyI,
    KeyJ,
    KeyK,
    KeyL,
    KeyM,
    KeyN,
    KeyO,
    KeyP,
    KeyQ,
    KeyR,
    KeyS,
    KeyT,
    KeyU,
    KeyV,
    KeyW,
    KeyX,
    KeyY,
    KeyZ,
    Digit1 = 30,
    Digit2,
    Digit3,
    Digit4,
    Digit5,
    Digit6,
    Digit7,
    Digit8,
    Digit9,
    Digit0,
    Enter = 40,
    Escape,
    Backspace,
    Tab,
    Space,
    Minus,
    Equal,
    BracketLeft,
    BracketRight,
    Backslash = 49,
    NonUsHash = 50, // left of Enter on ISO keyboards; browsers report it as "Backslash"
    Semicolon = 51,
    Quote,
    Backquote,
    Comma,
    Period,
    Slash,
    CapsLock,
    F1 = 58,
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
    PrintScreen = 70,
    ScrollLock,
    Pause,
    Insert,
    Home,
    PageUp,
    Delete,
    End,
    PageDown,
    ArrowRight = 79,
    ArrowLeft,
    ArrowDown,
    ArrowUp,
    NumLock = 83,
    NumpadDivide,
    NumpadMultiply,
    NumpadSubtract,
    NumpadAdd,
    NumpadEnter,
    Numpad1 = 89,
    Numpad2,
    Numpad3,
    Numpad4,
    Numpad5,
    Numpad6,
    Numpad7,
    Numpad8,
    Numpad9,
    Numpad0 = 98,
    NumpadDecimal,
    IntlBackslash = 100, // the 102nd key, between left Shift and Z on ISO keyboards
    ContextMenu = 101,
    ControlLeft = 224,
    ShiftLeft,
    AltLeft,
    MetaLeft,
    ControlRight,
    ShiftRight,
    AltRight,
    MetaRight,
};

// The modifier and lock state that goes with a key event.
struct KeyModifiers {
    bool shift = false;
    bool ctrl = false;
    bool leftAlt = false;
    bool rightAlt = false;
    bool capsLock = false;
    bool numLock = false;
    // The window system says that Right Alt is AltGr here (it types the layout's third level).
    // Where it cannot say, AltGr is recognised by the text it types.
    bool altGraph = false;

    [[nodiscard]] bool alt() const { return leftAlt || rightAlt; }
};

// One event of the keyboard, made from the window system's own by a small mapping.
struct KeyInput {
    enum class Kind : std::uint8_t {
        Down, // a key pressed, or repeated while held
        Up,   // a key released
        Text, // text typed, belonging to the Down right before it, if any
    };
    Kind kind = Kind::Down;
    PhysicalKey key = PhysicalKey::Unknown;
    KeyModifiers mods;
    // Down: the character the layout puts on this key unshifted ('z' on the German Y key), 0
    // when it has none or the window system does not say.
    char32_t layoutCharacter = 0;
    bool repeat = false;
    std::string text; // Text: UTF-8
};

// Every physical key the program has a name for, in the order of their values.
std::span<const PhysicalKey> physicalKeys();

// The KeyboardEvent.code name of a key ("KeyA", "Numpad7"); "" for Unknown.
std::string_view codeName(PhysicalKey key);

// The key a KeyboardEvent.code names; Unknown for a name the program does not know.
PhysicalKey physicalKeyFromCode(std::string_view code);

} // namespace quildot
