/*
 * Maps characters, control bytes, key codes and named keys to the character and scan code pairs of
 * a PC keyboard. codePair() has the widest input: it settles Esc, Enter, Tab and Backspace itself,
 * passes private-use codes to functionalPair() and sends ASCII codes to altPair(), ctrlPair() or
 * asciiPair() by modifier. Named keys go through namedPair(), which picks one of four pairs. A key
 * without a pair gives noKey or nullopt for the caller to drop. No state is kept; tildeKey() alone
 * changes an argument.
 */
#include "platform/terminal/KeyTables.h"

#include "platform/terminal/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quildot::terminal {

namespace {

// Scan codes of the letters a...z on the PC keyboard.
constexpr std::array<std::uint8_t, 26> letterScan{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};

// The scan code of the key that types each printable ASCII character (US layout).
constexpr std::uint8_t asciiScan(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return letterScan[static_cast<std::size_t>(c - 'a')];
    if (c >= 'A' && c <= 'Z') return letterScan[static_cast<std::size_t>(c - 'A')];
    // The digit row starts at scan code 2, so '5' gives 4 + 2 = 6. The 0 key comes after 9, at 11,
    // and needs its own case.
    if (c >= '1' && c <= '9') return static_cast<std::uint8_t>(c - '1' + 2);
    switch (c) {
    case '0':
    case ')': return 11;
    case '!': return 2;
    case '@': return 3;
    case '#': return 4;
    case '$': return 5;
    case '%': return 6;
    case '^': return 7;
    case '&': return 8;
    case '*': return 9;
    case '(': return 10;
    case '-':
    case '_': return 12;
    case '=':
    case '+': return 13;
    case '[':
    case '{': return 26;
    case ']':
    case '}': return 27;
    case ';':
    case ':': return 39;
    case '\'':
    case '"': return 40;
    case '`':
    case '~': return 41;
    case '\\':
    case '|': return 43;
    case ',':
    case '<': return 51;
    case '.':
    case '>': return 52;
    case '/':
    case '?': return 53;
    // Of the printable characters only the space is left here. The callers have to keep to
    // 0x20...0x7E, as any other byte would get the space bar's code too.
    default: return 57; // space
    }
}

// The character Shift gives with an unshifted key's character (US layout).
constexpr std::uint8_t shifted(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    // The two strings are read in step and must stay equally long: '2' at index 1 gives '@'. A
    // character not in the first, such as one already shifted, comes back unchanged.
    constexpr std::string_view plain = "1234567890-=[];'`\\,./";
    constexpr std::string_view shift = "!@#$%^&*()_+{}:\"~|<>?";
    const auto at = plain.find(static_cast<char>(c));
    return at == std::string_view::npos ? c : static_cast<std::uint8_t>(shift[at]);
}

// Ctrl with the key of unshifted character `c`.
KeyPair ctrlPair(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return controlPair(static_cast<std::uint8_t>(c - 'a' + 1));
    // Digits and punctuation have a Ctrl pair only where listed; Ctrl+1, for one, gives noKey.
    switch (c) {
    case '2':
    case '@':
    case ' ': return {0, 3};
    case '6':
    case '^': return {30, 7};
    case '-':
    case '_': return {31, 12};
    // The character of Esc with the scan code of the [ key, so the pair differs from the Esc key's
    // {27, 1}.
    case '[': return {27, 26};
    case '\\': return {28, 43};
    case ']': return {29, 27};
    default: return noKey;
    }
}

// The rows below are filled in by position, so the order of these fields has to stay plain, Ctrl,
// Alt, Shift. It is not the order in which namedPair() asks for the modifiers.
struct NamedPairs {
    KeyPair plain;
    KeyPair ctrl;
    KeyPair alt;
    KeyPair shift;
};

// The pairs of the grey cursor block and the function keys; Shift leaves the cursor keys alone.
NamedPairs namedPairs(Named key) {
    switch (key) {
    case Named::Up: return {{224, 72}, {0, 141}, {0, 152}, {224, 72}};
    case Named::Down: return {{224, 80}, {0, 145}, {0, 160}, {224, 80}};
    case Named::Right: return {{224, 77}, {224, 116}, {0, 157}, {224, 77}};
    case Named::Left: return {{224, 75}, {224, 115}, {0, 155}, {224, 75}};
    case Named::Home: return {{224, 71}, {224, 119}, {0, 151}, {224, 71}};
    case Named::End: return {{224, 79}, {224, 117}, {0, 159}, {224, 79}};
    case Named::PageUp: return {{224, 73}, {224, 132}, {0, 153}, {224, 73}};
    case Named::PageDown: return {{224, 81}, {224, 118}, {0, 161}, {224, 81}};
    case Named::Insert: return {{224, 82}, {0, 146}, {0, 162}, {224, 82}};
    case Named::Delete: return {{224, 83}, {0, 147}, {0, 163}, {224, 83}};
    case Named::Centre: return {{0, 76}, {0, 143}, noKey, {0, 76}};
    case Named::F11: return {{0, 133}, {0, 137}, {0, 139}, {0, 135}};
    case Named::F12: return {{0, 134}, {0, 138}, {0, 140}, {0, 136}};
    // F1...F10 have an unbroken run of scan codes for each modifier. For F5 n is 4: 63 plain, 98
    // with Ctrl, 108 with Alt, 88 with Shift. F11 and F12 lie outside these runs and have rows of
    // their own. This needs Named to list F1...F10 in order.
    default: {
        const auto n =
            static_cast<std::uint8_t>(static_cast<int>(key) - static_cast<int>(Named::F1));
        return {{0, static_cast<std::uint8_t>(59 + n)},
                {0, static_cast<std::uint8_t>(94 + n)},
                {0, static_cast<std::uint8_t>(104 + n)},
                {0, static_cast<std::uint8_t>(84 + n)}};
    }
    }
}

// The kitty keyboard protocol's functional keys (its Private Use Area codes).
KeyPair functionalPair(std::uint32_t code, int mods) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    if (code >= 57399 && code <= 57408) { // KP_0 ... KP_9
        // In the order of the digits, not of the keys: code 57406 has index 7 and gives {'7', 71}.
        constexpr std::array<std::uint8_t, 10> keypadScan{82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        if (ctrl || alt) return noKey;
        return {static_cast<std::uint8_t>('0' + code - 57399), keypadScan[code - 57399]};
    }
    switch (code) {
    case 57361: return ctrl ? KeyPair{0, 114} : noKey; // PRINT_SCREEN: Ctrl+PrtSc
    case 57362: return ctrl ? KeyPair{0, 0} : noKey;   // PAUSE: Ctrl+Break is the break key
    case 57409: return ctrl || alt ? noKey : KeyPair{'.', 83};
    case 57410: return ctrl || alt ? noKey : KeyPair{'/', 224};
    case 57411: return ctrl || alt ? noKey : KeyPair{'*', 55};
    case 57412: return ctrl || alt ? noKey : KeyPair{'-', 74};
    case 57413: return ctrl || alt ? noKey : KeyPair{'+', 78};
    // Scan code 224 sets the keypad's Enter apart from the main one, {13, 28}. Alt wins over Ctrl.
    case 57414: return alt ? KeyPair{0, 166} : ctrl ? KeyPair{10, 224} : KeyPair{13, 224};
    case 57415: return ctrl || alt ? noKey : KeyPair{'=', 13};
    // The keypad flag turns character 224 into 0: this Left is {0, 75}, where the grey key gives
    // {224, 75}.
    case 57417: return namedPair(Named::Left, mods, true);
    case 57418: return namedPair(Named::Right, mods, true);
    case 57419: return namedPair(Named::Up, mods, true);
    case 57420: return namedPair(Named::Down, mods, true);
    case 57421: return namedPair(Named::PageUp, mods, true);
    case 57422: return namedPair(Named::PageDown, mods, true);
    case 57423: return namedPair(Named::Home, mods, true);
    case 57424: return namedPair(Named::End, mods, true);
    case 57425: return namedPair(Named::Insert, mods, true);
    case 57426: return namedPair(Named::Delete, mods, true);
    case 57427: return namedPair(Named::Centre, mods, true);
    default: return noKey; // media keys, bare modifiers, F13 and above
    }
}

} // namespace

KeyPair asciiPair(std::uint8_t c) {
    return {c, asciiScan(c)};
}

KeyPair controlPair(std::uint8_t c) {
    // Backspace and Ctrl+H, Tab and Ctrl+I, Enter and Ctrl+M arrive as the same bytes. The named
    // key wins, so these cases must stand before the default, which would give the letter's scan
    // code. Other bytes from 1 to 26 are Ctrl with a letter: 3 gives {3, 46}, Ctrl+C. ESC gives
    // noKey here.
    switch (c) {
    case 0x00: return {0, 3}; // Ctrl+2, Ctrl+Space
    case 0x08: return {8, 14};
    case 0x09: return {9, 15};
    case 0x0A: return {10, 36};
    case 0x0D: return {13, 28};
    case 0x1C: return {28, 43};
    case 0x1D: return {29, 27};
    case 0x1E: return {30, 7};
    case 0x1F: return {31, 12};
    case 0x7F: return {8, 14}; // the Backspace key of most terminals
    default:
        if (c >= 1 && c <= 26) return {c, letterScan[static_cast<std::size_t>(c - 1)]};
        return noKey;
    }
}

// Alt with the key of byte `c`, as the legacy ESC prefix or a modifier bit says.
KeyPair altPair(std::uint8_t c) {
    // Alt pairs have character 0, so the scan code alone tells the key, and both cases of a letter
    // give the same pair.
    if (c >= 'a' && c <= 'z') return {0, letterScan[static_cast<std::size_t>(c - 'a')]};
    if (c >= 'A' && c <= 'Z') return {0, letterScan[static_cast<std::size_t>(c - 'A')]};
    // Alt with the digit row has codes of its own in place of the keys' scan codes: '3' gives 122.
    // The keys 0, - and = carry on after 9 with 129 to 131.
    if (c >= '1' && c <= '9') return {0, static_cast<std::uint8_t>(120 + c - '1')};
    switch (c) {
    case '0': return {0, 129};
    case '-': return {0, 130};
    case '=': return {0, 131};
    case '[': return {0, 26};
    case ']': return {0, 27};
    case ';': return {0, 39};
    case '\'': return {0, 40};
    case '`': return {0, 41};
    case '\\': return {0, 43};
    case ',': return {0, 51};
    case '.': return {0, 52};
    case '/': return {0, 53};
    case 0x03: return {0, 0}; // Ctrl+Alt+C: the break key on every terminal
    case 0x0D: return {0, 28};
    case 0x08:
    case 0x7F: return {0, 14};
    case 0x09: return {0, 165};
    case 0x1B: return {0, 1}; // Alt+Esc
    default: return noKey;
    }
}

// A named key with modifiers; `keypad` for the numeric keypad without NumLock, whose keys give
// character 0 instead of 224 and which Alt turns into digit entry (nothing here).
KeyPair namedPair(Named key, int mods, bool keypad) {
    const NamedPairs pairs = namedPairs(key);
    KeyPair pair = pairs.plain;
    // One modifier decides, Alt before Ctrl before Shift: Ctrl+Shift+Up gives the Ctrl pair, {0,
    // 141}.
    if ((mods & modAlt) != 0) {
        if (keypad) return noKey;
        pair = pairs.alt;
    } else if ((mods & modCtrl) != 0) {
        pair = pairs.ctrl;
    } else if ((mods & modShift) != 0) {
        pair = pairs.shift;
    }
    // Pairs that have character 0 already stay as they are, so Ctrl+Up is {0, 141} from either
    // block.
    if (keypad && pair.character == 224) pair.character = 0;
    return pair;
}

// A key reported by code and modifiers: kitty's CSI u, xterm's modifyOtherKeys.
KeyPair codePair(std::uint32_t code, int mods) {
    if ((mods & ~(modShift | modAlt | modCtrl | modLocks)) != 0) return noKey; // Super, Hyper
    const bool shift = (mods & modShift) != 0;
    const bool alt = (mods & modAlt) != 0;
    const bool ctrl = (mods & modCtrl) != 0;
    // These keys are told by code before the ranges below are tried. Shift counts only for Tab,
    // and only when neither Alt nor Ctrl is held.
    switch (code) {
    case 27: return alt ? KeyPair{0, 1} : KeyPair{27, 1};
    case 13: return alt ? KeyPair{0, 28} : ctrl ? KeyPair{10, 28} : KeyPair{13, 28};
    case 9:
        return alt     ? KeyPair{0, 165}
               : ctrl  ? KeyPair{0, 148}
               : shift ? KeyPair{0, 15}
                       : KeyPair{9, 15};
    case 8:
    case 127: return alt ? KeyPair{0, 14} : ctrl ? KeyPair{127, 14} : KeyPair{8, 14};
    default: break;
    }
    // The range is U+E000...U+F8FF, which holds no assigned characters, so nothing typed as text
    // is lost to it.
    if (code >= 57344 && code <= 63743) return functionalPair(code, mods);
    if (code >= 32 && code < 127) {
        const auto c = static_cast<std::uint8_t>(code);
        // Ctrl+Alt has a pair for C alone, the {0, 0} that Ctrl+Break gives too.
        if (ctrl && alt) return c == 'c' || c == 'C' ? KeyPair{0, 0} : noKey;
        // Alt+Shift with a letter keeps the letter's pair, but Alt+Shift+1 looks up '!', for which
        // altPair() has none.
        if (alt) return altPair(shift ? shifted(c) : c);
        // ctrlPair() knows letters only in lower case: 'C', 67, becomes 99, then control code 3
        // and the pair {3, 46}.
        if (ctrl) return ctrlPair(c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c);
        // The code may name the unshifted key: '2' with Shift becomes '@' and gives {64, 3}. An
        // 'A' sent with Shift stays 'A'.
        return asciiPair(shift ? shifted(c) : c);
    }
    // Beyond ASCII only plain or shifted characters count, with scan code 0, the same form
    // decodeUtf8() pushes.
    if (code >= 128 && !ctrl && !alt) {
        if (const auto c = cp437FromUnicode(static_cast<char32_t>(code))) return {*c, 0};
    }
    return noKey;
}

// The named key of a `CSI n ~` code (xterm, vt220, the Linux console, rxvt).
std::optional<Named> tildeKey(int code, int& mods) {
    switch (code) {
    case 1:
    case 7: return Named::Home;
    case 2: return Named::Insert;
    case 3: return Named::Delete;
    case 4:
    case 8: return Named::End;
    case 5: return Named::PageUp;
    case 6: return Named::PageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    // The numbering leaves out 16 and 22, so each run counts from its own start: 15 gives F1 + 4 =
    // F5, and 17 starts again at F6.
    case 15: return static_cast<Named>(static_cast<int>(Named::F1) + code - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<Named>(static_cast<int>(Named::F6) + code - 17);
    case 23: return Named::F11;
    case 24: return Named::F12;
    default: break;
    }
    // F13...F20 of vt220-style keyboards are Shift+F3...Shift+F10 on the Linux console.
    constexpr std::array<int, 8> shiftedF{25, 26, 28, 29, 31, 32, 33, 34};
    // The position in the list gives the key, because the codes leave out 27 and 30: 28 is at
    // index 2 and means Shift+F5. mods is changed only once a code is found here.
    const auto at = std::find(shiftedF.begin(), shiftedF.end(), code);
    if (at == shiftedF.end()) return std::nullopt;
    mods |= modShift;
    return static_cast<Named>(static_cast<int>(Named::F3) + (at - shiftedF.begin()));
}

// The keys of the numeric keypad in application mode (SS3 p...y, j...o).
KeyPair applicationKeypadPair(char c) {
    if (c >= 'p' && c <= 'y') {
        // Must agree with the list in functionalPair(), so that a keypad digit gives one pair in
        // both protocols.
        constexpr std::array<std::uint8_t, 10> keypadScan{82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
        return {static_cast<std::uint8_t>('0' + (c - 'p')),
                keypadScan[static_cast<std::size_t>(c - 'p')]};
    }
    switch (c) {
    case 'j': return {'*', 55};
    case 'k': return {'+', 78};
    case 'm': return {'-', 74};
    case 'n': return {'.', 83};
    case 'o': return {'/', 224};
    case 'M': return {13, 224}; // keypad Enter
    default: return noKey;
    }
}

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
    // Codes 0x20...0x7E are the same in both sets. Control characters and DEL are in neither list
    // below and end as nullopt.
    if (character >= 0x20 && character < 0x7F) return static_cast<std::uint8_t>(character);
    // Code page 437, codes 128...255.
    static constexpr std::array<char16_t, 128> upper{
        0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
        0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
        0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
        0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
        0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
        0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
        0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
        0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
        0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
        0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
        0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
    // The place in the table is the code less 128, so entries must not be moved: U+00FC at index 1
    // gives 129.
    for (std::size_t k = 0; k < upper.size(); ++k) {
        if (upper[k] == character) return static_cast<std::uint8_t>(128 + k);
    }
    // Asked only when the table has no match, for characters that share a glyph with an entry:
    // U+03BC gives 230, the place of U+00B5.
    switch (character) {     // the same glyphs under other names
    case 0x03B2: return 225; // beta for the sharp s
    case 0x03BC: return 230; // micro
    case 0x2126: return 234; // ohm
    case 0x2208: return 238; // element of
    default: return std::nullopt;
    }
}

} // namespace quildot::terminal
