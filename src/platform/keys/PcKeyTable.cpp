#include "platform/keys/PcKeyTable.h"

#include <array>

namespace quildot {

namespace {

using K = PcKeyKind;
using P = PhysicalKey;
// Short names for the kind column of the table.
constexpr auto other = K::Other;
constexpr auto typed = K::Character;
constexpr auto pad = K::Keypad;

constexpr PcKeyWord w(int character, int scanCode) {
    return {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode), true};
}
constexpr PcKeyWord none{};

// A letter key: `lower` is its lower-case letter, `make` its set-1 make code.
constexpr PcKeyRow letter(PhysicalKey key, char lower, int make) {
    const auto code = static_cast<std::uint8_t>(make);
    const PcKeyWord normal = w(lower, make);
    const PcKeyWord shifted = w(lower - 32, make);
    const PcKeyWord control = w(lower - 96, make); // Ctrl+A is 1
    return PcKeyRow{key, K::Letter, code, normal, shifted, control, w(0, make)};
}

// F1...F10: `n` is 1...10. The Shift, Ctrl and Alt forms get scan codes of their own.
constexpr PcKeyRow functionKey(PhysicalKey key, int n) {
    const auto code = static_cast<std::uint8_t>(58 + n);
    return PcKeyRow{key, K::Other, code, w(0, 58 + n), w(0, 83 + n), w(0, 93 + n), w(0, 103 + n)};
}

// Every key that gives a pair, as the enhanced PC keyboard service (US layout) stores it. Keys of
// the separate cursor block give character 224 with the scan code of the matching keypad key;
// keypad Enter and keypad / give scan code 224. A Ctrl or Alt column that some keys lack stays
// empty: the service stores nothing for Ctrl+1 or Alt+keypad-period. Pairs that the Keyboard
// discards anyway (Alt+Esc, Ctrl+Up) are kept here as the service reports them.
// clang-format off
constexpr PcKeyRow rows[] = {
    // key                        kind   make normal       shift        ctrl         alt
    {P::Escape,          other, 1,   w(27, 1),    w(27, 1),    w(27, 1),    w(0, 1)},
    {P::Digit1,               typed, 2,   w('1', 2),   w('!', 2),   none,        w(0, 120)},
    {P::Digit2,               typed, 3,   w('2', 3),   w('@', 3),   w(0, 3),     w(0, 121)},
    {P::Digit3,               typed, 4,   w('3', 4),   w('#', 4),   none,        w(0, 122)},
    {P::Digit4,               typed, 5,   w('4', 5),   w('$', 5),   none,        w(0, 123)},
    {P::Digit5,               typed, 6,   w('5', 6),   w('%', 6),   none,        w(0, 124)},
    {P::Digit6,               typed, 7,   w('6', 7),   w('^', 7),   w(30, 7),    w(0, 125)},
    {P::Digit7,               typed, 8,   w('7', 8),   w('&', 8),   none,        w(0, 126)},
    {P::Digit8,               typed, 9,   w('8', 9),   w('*', 9),   none,        w(0, 127)},
    {P::Digit9,               typed, 10,  w('9', 10),  w('(', 10),  none,        w(0, 128)},
    {P::Digit0,               typed, 11,  w('0', 11),  w(')', 11),  none,        w(0, 129)},
    {P::Minus,           typed, 12,  w('-', 12),  w('_', 12),  w(31, 12),   w(0, 130)},
    {P::Equal,          typed, 13,  w('=', 13),  w('+', 13),  none,        w(0, 131)},
    {P::Backspace,       other, 14,  w(8, 14),    w(8, 14),    w(127, 14),  w(0, 14)},
    {P::Tab,             other, 15,  w(9, 15),    w(0, 15),    w(0, 148),   w(0, 165)},
    letter(P::KeyQ, 'q', 16),
    letter(P::KeyW, 'w', 17),
    letter(P::KeyE, 'e', 18),
    letter(P::KeyR, 'r', 19),
    letter(P::KeyT, 't', 20),
    letter(P::KeyY, 'y', 21),
    letter(P::KeyU, 'u', 22),
    letter(P::KeyI, 'i', 23),
    letter(P::KeyO, 'o', 24),
    letter(P::KeyP, 'p', 25),
    {P::BracketLeft,     typed, 26,  w('[', 26),  w('{', 26),  w(27, 26),   w(0, 26)},
    {P::BracketRight,    typed, 27,  w(']', 27),  w('}', 27),  w(29, 27),   w(0, 27)},
    {P::Enter,          other, 28,  w(13, 28),   w(13, 28),   w(10, 28),   w(0, 28)},
    letter(P::KeyA, 'a', 30),
    letter(P::KeyS, 's', 31),
    letter(P::KeyD, 'd', 32),
    letter(P::KeyF, 'f', 33),
    letter(P::KeyG, 'g', 34),
    letter(P::KeyH, 'h', 35),
    letter(P::KeyJ, 'j', 36),
    letter(P::KeyK, 'k', 37),
    letter(P::KeyL, 'l', 38),
    {P::Semicolon,       typed, 39,  w(';', 39),  w(':', 39),  none,        w(0, 39)},
    {P::Quote,      typed, 40,  w('\'', 40), w('"', 40),  none,        w(0, 40)},
    {P::Backquote,           typed, 41,  w('`', 41),  w('~', 41),  none,        w(0, 41)},
    {P::Backslash,       typed, 43,  w('\\', 43), w('|', 43),  w(28, 43),   w(0, 43)},
    // The key left of Enter on ISO keyboards sits where the US backslash is.
    {P::NonUsHash,       typed, 43,  w('\\', 43), w('|', 43),  w(28, 43),   w(0, 43)},
    letter(P::KeyZ, 'z', 44),
    letter(P::KeyX, 'x', 45),
    letter(P::KeyC, 'c', 46),
    letter(P::KeyV, 'v', 47),
    letter(P::KeyB, 'b', 48),
    letter(P::KeyN, 'n', 49),
    letter(P::KeyM, 'm', 50),
    {P::Comma,           typed, 51,  w(',', 51),  w('<', 51),  none,        w(0, 51)},
    {P::Period,          typed, 52,  w('.', 52),  w('>', 52),  none,        w(0, 52)},
    {P::Slash,           typed, 53,  w('/', 53),  w('?', 53),  none,        w(0, 53)},
    {P::NumpadMultiply,     other, 55,  w('*', 55),  w('*', 55),  w(0, 150),   w(0, 55)},
    {P::Space,           typed, 57,  w(' ', 57),  w(' ', 57),  w(' ', 57),  w(' ', 57)},
    functionKey(P::F1, 1),
    functionKey(P::F2, 2),
    functionKey(P::F3, 3),
    functionKey(P::F4, 4),
    functionKey(P::F5, 5),
    functionKey(P::F6, 6),
    functionKey(P::F7, 7),
    functionKey(P::F8, 8),
    functionKey(P::F9, 9),
    functionKey(P::F10, 10),
    // Ctrl+ScrollLock is the break key of the original keyboard, for keyboards without Pause.
    {P::ScrollLock,      other, 70,  none,        none,        w(0, 0),     none},
    // The keypad digits: Normal is the NumLock-off meaning, Shift the digit. Alt with a digit
    // types a character by its number and never gets here.
    {P::Numpad7,            pad,   71,  w(0, 71),    w('7', 71),  w(0, 119),   none},
    {P::Numpad8,            pad,   72,  w(0, 72),    w('8', 72),  w(0, 141),   none},
    {P::Numpad9,            pad,   73,  w(0, 73),    w('9', 73),  w(0, 132),   none},
    {P::NumpadSubtract,        other, 74,  w('-', 74),  w('-', 74),  w(0, 142),   w(0, 74)},
    {P::Numpad4,            pad,   75,  w(0, 75),    w('4', 75),  w(0, 115),   none},
    {P::Numpad5,            pad,   76,  w(0, 76),    w('5', 76),  w(0, 143),   none},
    {P::Numpad6,            pad,   77,  w(0, 77),    w('6', 77),  w(0, 116),   none},
    {P::NumpadAdd,         other, 78,  w('+', 78),  w('+', 78),  w(0, 144),   w(0, 78)},
    {P::Numpad1,            pad,   79,  w(0, 79),    w('1', 79),  w(0, 117),   none},
    {P::Numpad2,            pad,   80,  w(0, 80),    w('2', 80),  w(0, 145),   none},
    {P::Numpad3,            pad,   81,  w(0, 81),    w('3', 81),  w(0, 118),   none},
    {P::Numpad0,            pad,   82,  w(0, 82),    w('0', 82),  w(0, 146),   none},
    {P::NumpadDecimal,       pad,   83,  w(0, 83),    w('.', 83),  w(0, 147),   none},
    // The 102nd key, between left Shift and Z on ISO keyboards.
    {P::IntlBackslash,  typed, 86,  w('\\', 86), w('|', 86),  none,        none},
    {P::F11,             other, 87,  w(0, 133),   w(0, 135),   w(0, 137),   w(0, 139)},
    {P::F12,             other, 88,  w(0, 134),   w(0, 136),   w(0, 138),   w(0, 140)},
    // The keys that a 101-key keyboard sends with the E0 prefix.
    {P::NumpadEnter,        other, 28,  w(13, 224),  w(13, 224),  w(10, 224),  w(0, 166)},
    {P::NumpadDivide,       other, 53,  w('/', 224), w('/', 224), w(0, 149),   w(0, 164)},
    {P::PrintScreen,     other, 55,  none,        none,        w(0, 114),   none},
    {P::Pause,           other, 69,  none,        none,        w(0, 0),     none},
    {P::Home,            other, 71,  w(224, 71),  w(224, 71),  w(224, 119), w(0, 151)},
    {P::ArrowUp,              other, 72,  w(224, 72),  w(224, 72),  w(224, 141), w(0, 152)},
    {P::PageUp,          other, 73,  w(224, 73),  w(224, 73),  w(224, 132), w(0, 153)},
    {P::ArrowLeft,            other, 75,  w(224, 75),  w(224, 75),  w(224, 115), w(0, 155)},
    {P::ArrowRight,           other, 77,  w(224, 77),  w(224, 77),  w(224, 116), w(0, 157)},
    {P::End,             other, 79,  w(224, 79),  w(224, 79),  w(224, 117), w(0, 159)},
    {P::ArrowDown,            other, 80,  w(224, 80),  w(224, 80),  w(224, 145), w(0, 160)},
    {P::PageDown,        other, 81,  w(224, 81),  w(224, 81),  w(224, 118), w(0, 161)},
    {P::Insert,          other, 82,  w(224, 82),  w(224, 82),  w(224, 146), w(0, 162)},
    {P::Delete,          other, 83,  w(224, 83),  w(224, 83),  w(224, 147), w(0, 163)},
};
// clang-format on

// Rows by the key's value: the usages run from 0 to 255.
const std::array<const PcKeyRow*, 256>& rowsByKey() {
    static const auto index = [] {
        std::array<const PcKeyRow*, 256> byKey{};
        for (const PcKeyRow& row : rows)
            byKey[static_cast<std::size_t>(row.key)] = &row;
        return byKey;
    }();
    return index;
}

} // namespace

const PcKeyRow* pcKeyRow(PhysicalKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < rowsByKey().size() ? rowsByKey()[index] : nullptr;
}

std::optional<KeyPair> pcKeyPair(PhysicalKey key, const KeyModifiers& mods,
                                 char32_t layoutCharacter) {
    const PcKeyRow* row = pcKeyRow(key);
    if (row == nullptr) return std::nullopt;
    const bool mainBlock = row->kind == K::Letter || row->kind == K::Character;
    if ((mods.alt() || mods.ctrl) && mainBlock && layoutCharacter >= U'a' &&
        layoutCharacter <= U'z') {
        row = pcKeyRow(static_cast<PhysicalKey>(static_cast<int>(P::KeyA) +
                                                static_cast<int>(layoutCharacter - U'a')));
    }
    bool swapped = false;
    if (row->kind == K::Letter) swapped = mods.capsLock;
    if (row->kind == K::Keypad) swapped = mods.numLock;
    const PcKeyWord& word = mods.alt()                ? row->alt
                            : mods.ctrl               ? row->ctrl
                            : (mods.shift != swapped) ? row->shift
                                                      : row->normal;
    if (!word.present) return std::nullopt;
    return KeyPair{word.character, word.scanCode};
}

int keypadDigit(PhysicalKey key) {
    switch (key) {
    case P::Numpad0: return 0;
    case P::Numpad1: return 1;
    case P::Numpad2: return 2;
    case P::Numpad3: return 3;
    case P::Numpad4: return 4;
    case P::Numpad5: return 5;
    case P::Numpad6: return 6;
    case P::Numpad7: return 7;
    case P::Numpad8: return 8;
    case P::Numpad9: return 9;
    default: return -1;
    }
}

} // namespace quildot
