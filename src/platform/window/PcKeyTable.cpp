#include "platform/window/PcKeyTable.h"

#include <array>

namespace quildot {

namespace {

using K = PcKeyKind;
// Short names for the kind column of the table.
constexpr auto other = K::Other;
constexpr auto typed = K::Character;
constexpr auto pad = K::Keypad;

constexpr PcKeyWord w(int character, int scanCode) {
    return {static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode), true};
}
constexpr PcKeyWord none{};

// A letter key: `lower` is its lower-case letter, `make` its set-1 make code.
constexpr PcKeyRow letter(SDL_Scancode key, char lower, int make) {
    const auto code = static_cast<std::uint8_t>(make);
    const PcKeyWord normal = w(lower, make);
    const PcKeyWord shifted = w(lower - 32, make);
    const PcKeyWord control = w(lower - 96, make); // Ctrl+A is 1
    return PcKeyRow{key, K::Letter, code, normal, shifted, control, w(0, make)};
}

// F1...F10: `n` is 1...10. The Shift, Ctrl and Alt forms get scan codes of their own.
constexpr PcKeyRow functionKey(SDL_Scancode key, int n) {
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
    {SDL_SCANCODE_ESCAPE,          other, 1,   w(27, 1),    w(27, 1),    w(27, 1),    w(0, 1)},
    {SDL_SCANCODE_1,               typed, 2,   w('1', 2),   w('!', 2),   none,        w(0, 120)},
    {SDL_SCANCODE_2,               typed, 3,   w('2', 3),   w('@', 3),   w(0, 3),     w(0, 121)},
    {SDL_SCANCODE_3,               typed, 4,   w('3', 4),   w('#', 4),   none,        w(0, 122)},
    {SDL_SCANCODE_4,               typed, 5,   w('4', 5),   w('$', 5),   none,        w(0, 123)},
    {SDL_SCANCODE_5,               typed, 6,   w('5', 6),   w('%', 6),   none,        w(0, 124)},
    {SDL_SCANCODE_6,               typed, 7,   w('6', 7),   w('^', 7),   w(30, 7),    w(0, 125)},
    {SDL_SCANCODE_7,               typed, 8,   w('7', 8),   w('&', 8),   none,        w(0, 126)},
    {SDL_SCANCODE_8,               typed, 9,   w('8', 9),   w('*', 9),   none,        w(0, 127)},
    {SDL_SCANCODE_9,               typed, 10,  w('9', 10),  w('(', 10),  none,        w(0, 128)},
    {SDL_SCANCODE_0,               typed, 11,  w('0', 11),  w(')', 11),  none,        w(0, 129)},
    {SDL_SCANCODE_MINUS,           typed, 12,  w('-', 12),  w('_', 12),  w(31, 12),   w(0, 130)},
    {SDL_SCANCODE_EQUALS,          typed, 13,  w('=', 13),  w('+', 13),  none,        w(0, 131)},
    {SDL_SCANCODE_BACKSPACE,       other, 14,  w(8, 14),    w(8, 14),    w(127, 14),  w(0, 14)},
    {SDL_SCANCODE_TAB,             other, 15,  w(9, 15),    w(0, 15),    w(0, 148),   w(0, 165)},
    letter(SDL_SCANCODE_Q, 'q', 16),
    letter(SDL_SCANCODE_W, 'w', 17),
    letter(SDL_SCANCODE_E, 'e', 18),
    letter(SDL_SCANCODE_R, 'r', 19),
    letter(SDL_SCANCODE_T, 't', 20),
    letter(SDL_SCANCODE_Y, 'y', 21),
    letter(SDL_SCANCODE_U, 'u', 22),
    letter(SDL_SCANCODE_I, 'i', 23),
    letter(SDL_SCANCODE_O, 'o', 24),
    letter(SDL_SCANCODE_P, 'p', 25),
    {SDL_SCANCODE_LEFTBRACKET,     typed, 26,  w('[', 26),  w('{', 26),  w(27, 26),   w(0, 26)},
    {SDL_SCANCODE_RIGHTBRACKET,    typed, 27,  w(']', 27),  w('}', 27),  w(29, 27),   w(0, 27)},
    {SDL_SCANCODE_RETURN,          other, 28,  w(13, 28),   w(13, 28),   w(10, 28),   w(0, 28)},
    letter(SDL_SCANCODE_A, 'a', 30),
    letter(SDL_SCANCODE_S, 's', 31),
    letter(SDL_SCANCODE_D, 'd', 32),
    letter(SDL_SCANCODE_F, 'f', 33),
    letter(SDL_SCANCODE_G, 'g', 34),
    letter(SDL_SCANCODE_H, 'h', 35),
    letter(SDL_SCANCODE_J, 'j', 36),
    letter(SDL_SCANCODE_K, 'k', 37),
    letter(SDL_SCANCODE_L, 'l', 38),
    {SDL_SCANCODE_SEMICOLON,       typed, 39,  w(';', 39),  w(':', 39),  none,        w(0, 39)},
    {SDL_SCANCODE_APOSTROPHE,      typed, 40,  w('\'', 40), w('"', 40),  none,        w(0, 40)},
    {SDL_SCANCODE_GRAVE,           typed, 41,  w('`', 41),  w('~', 41),  none,        w(0, 41)},
    {SDL_SCANCODE_BACKSLASH,       typed, 43,  w('\\', 43), w('|', 43),  w(28, 43),   w(0, 43)},
    // The key left of Enter on ISO keyboards sits where the US backslash is.
    {SDL_SCANCODE_NONUSHASH,       typed, 43,  w('\\', 43), w('|', 43),  w(28, 43),   w(0, 43)},
    letter(SDL_SCANCODE_Z, 'z', 44),
    letter(SDL_SCANCODE_X, 'x', 45),
    letter(SDL_SCANCODE_C, 'c', 46),
    letter(SDL_SCANCODE_V, 'v', 47),
    letter(SDL_SCANCODE_B, 'b', 48),
    letter(SDL_SCANCODE_N, 'n', 49),
    letter(SDL_SCANCODE_M, 'm', 50),
    {SDL_SCANCODE_COMMA,           typed, 51,  w(',', 51),  w('<', 51),  none,        w(0, 51)},
    {SDL_SCANCODE_PERIOD,          typed, 52,  w('.', 52),  w('>', 52),  none,        w(0, 52)},
    {SDL_SCANCODE_SLASH,           typed, 53,  w('/', 53),  w('?', 53),  none,        w(0, 53)},
    {SDL_SCANCODE_KP_MULTIPLY,     other, 55,  w('*', 55),  w('*', 55),  w(0, 150),   w(0, 55)},
    {SDL_SCANCODE_SPACE,           typed, 57,  w(' ', 57),  w(' ', 57),  w(' ', 57),  w(' ', 57)},
    functionKey(SDL_SCANCODE_F1, 1),
    functionKey(SDL_SCANCODE_F2, 2),
    functionKey(SDL_SCANCODE_F3, 3),
    functionKey(SDL_SCANCODE_F4, 4),
    functionKey(SDL_SCANCODE_F5, 5),
    functionKey(SDL_SCANCODE_F6, 6),
    functionKey(SDL_SCANCODE_F7, 7),
    functionKey(SDL_SCANCODE_F8, 8),
    functionKey(SDL_SCANCODE_F9, 9),
    functionKey(SDL_SCANCODE_F10, 10),
    // Ctrl+ScrollLock is the break key of the original keyboard, for keyboards without Pause.
    {SDL_SCANCODE_SCROLLLOCK,      other, 70,  none,        none,        w(0, 0),     none},
    // The keypad digits: Normal is the NumLock-off meaning, Shift the digit. Alt with a digit
    // types a character by its number and never gets here.
    {SDL_SCANCODE_KP_7,            pad,   71,  w(0, 71),    w('7', 71),  w(0, 119),   none},
    {SDL_SCANCODE_KP_8,            pad,   72,  w(0, 72),    w('8', 72),  w(0, 141),   none},
    {SDL_SCANCODE_KP_9,            pad,   73,  w(0, 73),    w('9', 73),  w(0, 132),   none},
    {SDL_SCANCODE_KP_MINUS,        other, 74,  w('-', 74),  w('-', 74),  w(0, 142),   w(0, 74)},
    {SDL_SCANCODE_KP_4,            pad,   75,  w(0, 75),    w('4', 75),  w(0, 115),   none},
    {SDL_SCANCODE_KP_5,            pad,   76,  w(0, 76),    w('5', 76),  w(0, 143),   none},
    {SDL_SCANCODE_KP_6,            pad,   77,  w(0, 77),    w('6', 77),  w(0, 116),   none},
    {SDL_SCANCODE_KP_PLUS,         other, 78,  w('+', 78),  w('+', 78),  w(0, 144),   w(0, 78)},
    {SDL_SCANCODE_KP_1,            pad,   79,  w(0, 79),    w('1', 79),  w(0, 117),   none},
    {SDL_SCANCODE_KP_2,            pad,   80,  w(0, 80),    w('2', 80),  w(0, 145),   none},
    {SDL_SCANCODE_KP_3,            pad,   81,  w(0, 81),    w('3', 81),  w(0, 118),   none},
    {SDL_SCANCODE_KP_0,            pad,   82,  w(0, 82),    w('0', 82),  w(0, 146),   none},
    {SDL_SCANCODE_KP_PERIOD,       pad,   83,  w(0, 83),    w('.', 83),  w(0, 147),   none},
    // The 102nd key, between left Shift and Z on ISO keyboards.
    {SDL_SCANCODE_NONUSBACKSLASH,  typed, 86,  w('\\', 86), w('|', 86),  none,        none},
    {SDL_SCANCODE_F11,             other, 87,  w(0, 133),   w(0, 135),   w(0, 137),   w(0, 139)},
    {SDL_SCANCODE_F12,             other, 88,  w(0, 134),   w(0, 136),   w(0, 138),   w(0, 140)},
    // The keys that a 101-key keyboard sends with the E0 prefix.
    {SDL_SCANCODE_KP_ENTER,        other, 28,  w(13, 224),  w(13, 224),  w(10, 224),  w(0, 166)},
    {SDL_SCANCODE_KP_DIVIDE,       other, 53,  w('/', 224), w('/', 224), w(0, 149),   w(0, 164)},
    {SDL_SCANCODE_PRINTSCREEN,     other, 55,  none,        none,        w(0, 114),   none},
    {SDL_SCANCODE_PAUSE,           other, 69,  none,        none,        w(0, 0),     none},
    {SDL_SCANCODE_HOME,            other, 71,  w(224, 71),  w(224, 71),  w(224, 119), w(0, 151)},
    {SDL_SCANCODE_UP,              other, 72,  w(224, 72),  w(224, 72),  w(224, 141), w(0, 152)},
    {SDL_SCANCODE_PAGEUP,          other, 73,  w(224, 73),  w(224, 73),  w(224, 132), w(0, 153)},
    {SDL_SCANCODE_LEFT,            other, 75,  w(224, 75),  w(224, 75),  w(224, 115), w(0, 155)},
    {SDL_SCANCODE_RIGHT,           other, 77,  w(224, 77),  w(224, 77),  w(224, 116), w(0, 157)},
    {SDL_SCANCODE_END,             other, 79,  w(224, 79),  w(224, 79),  w(224, 117), w(0, 159)},
    {SDL_SCANCODE_DOWN,            other, 80,  w(224, 80),  w(224, 80),  w(224, 145), w(0, 160)},
    {SDL_SCANCODE_PAGEDOWN,        other, 81,  w(224, 81),  w(224, 81),  w(224, 118), w(0, 161)},
    {SDL_SCANCODE_INSERT,          other, 82,  w(224, 82),  w(224, 82),  w(224, 146), w(0, 162)},
    {SDL_SCANCODE_DELETE,          other, 83,  w(224, 83),  w(224, 83),  w(224, 147), w(0, 163)},
};
// clang-format on

const std::array<const PcKeyRow*, SDL_NUM_SCANCODES>& rowsByKey() {
    static const auto index = [] {
        std::array<const PcKeyRow*, SDL_NUM_SCANCODES> byKey{};
        for (const PcKeyRow& row : rows)
            byKey[static_cast<std::size_t>(row.key)] = &row;
        return byKey;
    }();
    return index;
}

} // namespace

const PcKeyRow* pcKeyRow(SDL_Scancode key) {
    const auto index = static_cast<std::size_t>(key);
    return index < SDL_NUM_SCANCODES ? rowsByKey()[index] : nullptr;
}

std::optional<KeyPair> pcKeyPair(SDL_Scancode key, std::uint16_t mod, SDL_Keycode layoutKey) {
    const PcKeyRow* row = pcKeyRow(key);
    if (row == nullptr) return std::nullopt;
    const bool alt = (mod & KMOD_ALT) != 0;
    const bool ctrl = (mod & KMOD_CTRL) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    const bool mainBlock = row->kind == K::Letter || row->kind == K::Character;
    if ((alt || ctrl) && mainBlock && layoutKey >= SDLK_a && layoutKey <= SDLK_z) {
        row = pcKeyRow(static_cast<SDL_Scancode>(SDL_SCANCODE_A + (layoutKey - SDLK_a)));
    }
    bool swapped = false;
    if (row->kind == K::Letter) swapped = (mod & KMOD_CAPS) != 0;
    if (row->kind == K::Keypad) swapped = (mod & KMOD_NUM) != 0;
    const PcKeyWord& word = alt                  ? row->alt
                            : ctrl               ? row->ctrl
                            : (shift != swapped) ? row->shift
                                                 : row->normal;
    if (!word.present) return std::nullopt;
    return KeyPair{word.character, word.scanCode};
}

int keypadDigit(SDL_Scancode key) {
    switch (key) {
    case SDL_SCANCODE_KP_0: return 0;
    case SDL_SCANCODE_KP_1: return 1;
    case SDL_SCANCODE_KP_2: return 2;
    case SDL_SCANCODE_KP_3: return 3;
    case SDL_SCANCODE_KP_4: return 4;
    case SDL_SCANCODE_KP_5: return 5;
    case SDL_SCANCODE_KP_6: return 6;
    case SDL_SCANCODE_KP_7: return 7;
    case SDL_SCANCODE_KP_8: return 8;
    case SDL_SCANCODE_KP_9: return 9;
    default: return -1;
    }
}

} // namespace quildot
