#include "platform/terminal/KeyDecoder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quildot::terminal {

namespace {

// Stands for "this key gives no pair": never a real pair (the break key is 0, 0).
constexpr KeyPair noKey{0, 0xFF};

constexpr std::uint8_t esc = 0x1B;

// Answers may be cut into pieces by a slow link; they get longer to arrive than a key sequence.
constexpr std::chrono::milliseconds stringWait{400};
constexpr std::size_t longestSequence = 128;
constexpr std::size_t longestString = 8192;

constexpr int modShift = 1;
constexpr int modAlt = 2;
constexpr int modCtrl = 4;
constexpr int modLocks = 64 | 128; // caps lock, num lock: they change nothing here

// Scan codes of the letters a...z on the PC keyboard.
constexpr std::array<std::uint8_t, 26> letterScan{30, 48, 46, 32, 18, 33, 34, 35, 23,
                                                  36, 37, 38, 50, 49, 24, 25, 16, 19,
                                                  31, 20, 22, 47, 17, 45, 21, 44};

// The scan code of the key that types each printable ASCII character (US layout).
constexpr std::uint8_t asciiScan(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return letterScan[static_cast<std::size_t>(c - 'a')];
    if (c >= 'A' && c <= 'Z') return letterScan[static_cast<std::size_t>(c - 'A')];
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
    default: return 57; // space
    }
}

// The character Shift gives with an unshifted key's character (US layout).
constexpr std::uint8_t shifted(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 'A');
    constexpr std::string_view plain = "1234567890-=[];'`\\,./";
    constexpr std::string_view shift = "!@#$%^&*()_+{}:\"~|<>?";
    const auto at = plain.find(static_cast<char>(c));
    return at == std::string_view::npos ? c : static_cast<std::uint8_t>(shift[at]);
}

KeyPair asciiPair(std::uint8_t c) {
    return {c, asciiScan(c)};
}

KeyPair controlPair(std::uint8_t c) {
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
    if (c >= 'a' && c <= 'z') return {0, letterScan[static_cast<std::size_t>(c - 'a')]};
    if (c >= 'A' && c <= 'Z') return {0, letterScan[static_cast<std::size_t>(c - 'A')]};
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
    case esc: return {0, 1};
    default: return noKey;
    }
}

// Ctrl with the key of unshifted character `c`.
KeyPair ctrlPair(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return controlPair(static_cast<std::uint8_t>(c - 'a' + 1));
    switch (c) {
    case '2':
    case '@':
    case ' ': return {0, 3};
    case '6':
    case '^': return {30, 7};
    case '-':
    case '_': return {31, 12};
    case '[': return {27, 26};
    case '\\': return {28, 43};
    case ']': return {29, 27};
    default: return noKey;
    }
}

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

// A named key with modifiers; `keypad` for the numeric keypad without NumLock, whose keys give
// character 0 instead of 224 and which Alt turns into digit entry (nothing here).
KeyPair namedPair(Named key, int mods, bool keypad = false) {
    const NamedPairs pairs = namedPairs(key);
    KeyPair pair = pairs.plain;
    if ((mods & modAlt) != 0) {
        if (keypad) return noKey;
        pair = pairs.alt;
    } else if ((mods & modCtrl) != 0) {
        pair = pairs.ctrl;
    } else if ((mods & modShift) != 0) {
        pair = pairs.shift;
    }
    if (keypad && pair.character == 224) pair.character = 0;
    return pair;
}

// The kitty keyboard protocol's functional keys (its Private Use Area codes).
KeyPair functionalPair(std::uint32_t code, int mods) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    if (code >= 57399 && code <= 57408) { // KP_0 ... KP_9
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
    case 57414: return alt ? KeyPair{0, 166} : ctrl ? KeyPair{10, 224} : KeyPair{13, 224};
    case 57415: return ctrl || alt ? noKey : KeyPair{'=', 13};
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

// A key reported by code and modifiers: kitty's CSI u, xterm's modifyOtherKeys.
KeyPair codePair(std::uint32_t code, int mods) {
    if ((mods & ~(modShift | modAlt | modCtrl | modLocks)) != 0) return noKey; // Super, Hyper
    const bool shift = (mods & modShift) != 0;
    const bool alt = (mods & modAlt) != 0;
    const bool ctrl = (mods & modCtrl) != 0;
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
    if (code >= 57344 && code <= 63743) return functionalPair(code, mods);
    if (code >= 32 && code < 127) {
        const auto c = static_cast<std::uint8_t>(code);
        if (ctrl && alt) return c == 'c' || c == 'C' ? KeyPair{0, 0} : noKey;
        if (alt) return altPair(shift ? shifted(c) : c);
        if (ctrl) return ctrlPair(c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c);
        return asciiPair(shift ? shifted(c) : c);
    }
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
    const auto at = std::find(shiftedF.begin(), shiftedF.end(), code);
    if (at == shiftedF.end()) return std::nullopt;
    mods |= modShift;
    return static_cast<Named>(static_cast<int>(Named::F3) + (at - shiftedF.begin()));
}

// The parameters of a control sequence: numbers split at ';', the first sub-parameter of each
// (split at ':') and the second of the second (the kitty event type). -1 for an empty field.
struct Params {
    std::array<int, 8> values{-1, -1, -1, -1, -1, -1, -1, -1};
    int count = 0;
    int eventType = -1;

    [[nodiscard]] int at(int index, int fallback) const {
        return index < count && values[static_cast<std::size_t>(index)] >= 0
                   ? values[static_cast<std::size_t>(index)]
                   : fallback;
    }
};

Params parseParams(std::string_view text) {
    Params params;
    int field = 0;
    int sub = 0;
    long value = -1;
    auto store = [&] {
        if (field < static_cast<int>(params.values.size())) {
            const int v = value > 1'000'000 ? 1'000'000 : static_cast<int>(value);
            if (sub == 0) params.values[static_cast<std::size_t>(field)] = v;
            if (sub == 1 && field == 1) params.eventType = v;
        }
    };
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value) * 10 + (c - '0');
            if (value > 1'000'000) value = 1'000'001;
        } else if (c == ':') {
            store();
            ++sub;
            value = -1;
        } else if (c == ';') {
            store();
            ++field;
            sub = 0;
            value = -1;
        }
    }
    store();
    params.count = std::min(field + 1, static_cast<int>(params.values.size()));
    if (text.empty()) params.count = 0;
    return params;
}

bool isDcsStart(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '>' || c == '!' || c == '$' || c == '+' || c == '|' ||
           c == '=';
}

} // namespace

bool TerminalReplies::sixel() const {
    // The first attribute is the terminal class (62 and above for a VT220 or later); the sixel
    // attribute 4 only counts among the others.
    if (primaryAttributes.empty() || primaryAttributes.front() < 62) return false;
    return std::find(primaryAttributes.begin() + 1, primaryAttributes.end(), 4) !=
           primaryAttributes.end();
}

int TerminalReplies::privateMode(int mode) const {
    for (const auto& [m, state] : privateModes) {
        if (m == mode) return state == 1 || state == 3 ? 1 : state == 2 || state == 4 ? 2 : 0;
    }
    return 0;
}

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    if (bytes.empty()) return;
    const std::size_t held = input_.size(); // bytes held since heldSince_
    input_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t total = input_.size();
    decode(false);
    // Once the old held bytes are used up, whatever is held now arrived with this feed.
    if (held == 0 || total - input_.size() >= held) heldSince_ = now;
}

void KeyDecoder::expire(TimePoint now) {
    const auto due = deadline();
    if (!due || now < *due) return;
    decode(true);
    heldSince_ = now;
}

std::optional<TimePoint> KeyDecoder::deadline() const {
    if (input_.empty()) return std::nullopt;
    const bool string = input_.size() >= 3 && static_cast<std::uint8_t>(input_[0]) == esc &&
                        (input_[1] == 'P' || input_[1] == '_' || input_[1] == ']') && !inPaste_;
    return heldSince_ + (string ? std::chrono::milliseconds(stringWait) : escapeWait);
}

std::optional<KeyPair> KeyDecoder::next() {
    if (keys_.empty()) return std::nullopt;
    const KeyPair pair = keys_.front();
    keys_.pop_front();
    return pair;
}

void KeyDecoder::push(KeyPair pair) {
    if (pair == noKey) return;
    keys_.push_back(pair);
}

void KeyDecoder::decode(bool force) {
    std::size_t pos = 0;
    while (pos < input_.size()) {
        const std::size_t start = pos;
        const Step step = inPaste_ ? decodePaste(pos, force) : decodeOne(pos, force);
        if (step == Step::NeedMore) break;
        if (pos > start) force = false; // only the held sequence at the front is forced
    }
    input_.erase(0, pos);
}

KeyDecoder::Step KeyDecoder::decodeOne(std::size_t& pos, bool force) {
    const auto b = static_cast<std::uint8_t>(input_[pos]);
    if (b == esc) return decodeEscape(pos, force, false);
    if (b < 0x20 || b == 0x7F) {
        push(controlPair(b));
        ++pos;
        return Step::Done;
    }
    if (b < 0x80) {
        push(asciiPair(b));
        ++pos;
        return Step::Done;
    }
    return decodeUtf8(pos, force, false);
}

KeyDecoder::Step KeyDecoder::decodePaste(std::size_t& pos, bool force) {
    const auto b = static_cast<std::uint8_t>(input_[pos]);
    const bool afterCr = pasteAfterCr_;
    pasteAfterCr_ = false;
    if (b == esc) {
        constexpr std::string_view end = "\x1b[201~";
        const std::string_view rest = std::string_view(input_).substr(pos);
        const std::size_t n = std::min(rest.size(), end.size());
        if (rest.substr(0, n) == end.substr(0, n)) {
            if (n == end.size()) {
                inPaste_ = false;
                pos += n;
                return Step::Done;
            }
            if (!force) {
                pasteAfterCr_ = afterCr;
                return Step::NeedMore;
            }
        }
        ++pos; // an escape inside pasted text is not a key
        return Step::Done;
    }
    if (b == 0x0D || (b == 0x0A && !afterCr))
        push({13, 28});
    else if (b == 0x09)
        push({9, 15});
    else if (b >= 0x20 && b < 0x7F)
        push(asciiPair(b));
    else if (b >= 0x80)
        return decodeUtf8(pos, force, true);
    pasteAfterCr_ = b == 0x0D;
    ++pos;
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeEscape(std::size_t& pos, bool force, bool alt) {
    if (pos + 1 >= input_.size()) {
        if (!force) return Step::NeedMore;
        push(alt ? KeyPair{0, 1} : KeyPair{27, 1}); // a lone Esc
        pos += 1;
        return Step::Done;
    }
    const auto n = static_cast<std::uint8_t>(input_[pos + 1]);
    if (n == '[') return decodeCsi(pos, pos + 2, force, alt);
    if (n == 'O') return decodeSs3(pos, pos + 2, force, alt);
    if (!alt && (n == 'P' || n == '_' || n == ']')) {
        // The introducers of the terminal's answers are also Alt+P, Alt+_ and Alt+]; the byte
        // after them tells which.
        if (pos + 2 >= input_.size()) {
            if (!force) return Step::NeedMore;
            push(altPair(n));
            pos += 2;
            return Step::Done;
        }
        const auto c = static_cast<std::uint8_t>(input_[pos + 2]);
        if ((n == 'P' && isDcsStart(c)) || (n == '_' && c == 'G') ||
            (n == ']' && c >= '0' && c <= '9')) {
            return decodeString(pos, pos + 2, force, n);
        }
        push(altPair(n));
        pos += 2;
        return Step::Done;
    }
    if (n == esc && !alt) {
        // ESC ESC: Alt with a key sequence (older xterm, rxvt), or Alt+Esc.
        if (pos + 2 >= input_.size()) {
            if (!force) return Step::NeedMore;
            push({0, 1});
            pos += 2;
            return Step::Done;
        }
        const auto c = static_cast<std::uint8_t>(input_[pos + 2]);
        if (c == '[' || c == 'O') {
            std::size_t inner = pos + 1;
            const Step step = decodeEscape(inner, force, true);
            if (step == Step::Done) pos = inner;
            return step;
        }
        push({0, 1});
        pos += 2;
        return Step::Done;
    }
    if (n == '\\') { // a stray string terminator
        pos += 2;
        return Step::Done;
    }
    if (n >= 0x80) { // Alt with a non-ASCII character: the character alone
        pos += 1;
        return Step::Done;
    }
    push(altPair(n));
    pos += 2;
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeCsi(std::size_t& pos, std::size_t start, bool force, bool alt) {
    const std::size_t size = input_.size();
    if (start < size && input_[start] == '[') { // the Linux console's F1...F5: CSI [ A...E
        if (start + 1 >= size) {
            if (!force) return Step::NeedMore;
            pos = size;
            return Step::Done;
        }
        const char c = input_[start + 1];
        if (c >= 'A' && c <= 'E') {
            push(namedPair(static_cast<Named>(static_cast<int>(Named::F1) + (c - 'A')),
                           alt ? modAlt : 0));
        }
        pos = start + 2;
        return Step::Done;
    }
    const bool privatePrefix = start < size && input_[start] >= 0x3C && input_[start] <= 0x3F;
    for (std::size_t i = start; i < size; ++i) {
        const auto c = static_cast<std::uint8_t>(input_[i]);
        if (i - start > longestSequence) {
            pos = i;
            return Step::Done;
        }
        if (c >= 0x30 && c <= 0x3F) continue;
        if (c == '$' && !privatePrefix) {
            // rxvt's Shift suffix ends a key sequence that would otherwise look unfinished.
            csiSequence(std::string_view(input_).substr(start, i - start), c, alt);
            pos = i + 1;
            return Step::Done;
        }
        if (c >= 0x20 && c <= 0x2F) continue;
        if (c >= 0x40 && c <= 0x7E) {
            csiSequence(std::string_view(input_).substr(start, i - start), c, alt);
            pos = i + 1;
            return Step::Done;
        }
        pos = i; // a broken sequence: drop it, decode what follows afresh
        return Step::Done;
    }
    if (!force) return Step::NeedMore;
    if (start == size) push(altPair('[')); // ESC [ and nothing more: Alt+[
    pos = size;
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeSs3(std::size_t& pos, std::size_t start, bool force, bool alt) {
    const std::size_t size = input_.size();
    std::size_t i = start;
    while (i < size && ((input_[i] >= '0' && input_[i] <= '9') || input_[i] == ';'))
        ++i;
    if (i >= size) {
        if (!force) return Step::NeedMore;
        if (start == size) push(altPair('O')); // ESC O and nothing more: Alt+O
        pos = size;
        return Step::Done;
    }
    const Params params = parseParams(std::string_view(input_).substr(start, i - start));
    int mods = params.count == 0 ? 0 : params.at(params.count - 1, 1) - 1;
    if (mods < 0) mods = 0;
    if (alt) mods |= modAlt;
    const char c = input_[i];
    pos = i + 1;
    switch (c) {
    case 'A': push(namedPair(Named::Up, mods)); break;
    case 'B': push(namedPair(Named::Down, mods)); break;
    case 'C': push(namedPair(Named::Right, mods)); break;
    case 'D': push(namedPair(Named::Left, mods)); break;
    case 'H': push(namedPair(Named::Home, mods)); break;
    case 'F': push(namedPair(Named::End, mods)); break;
    case 'E': push(namedPair(Named::Centre, mods, true)); break;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        push(namedPair(static_cast<Named>(static_cast<int>(Named::F1) + (c - 'P')), mods));
        break;
    case 'a': push(namedPair(Named::Up, mods | modCtrl)); break; // rxvt Ctrl+arrows
    case 'b': push(namedPair(Named::Down, mods | modCtrl)); break;
    case 'c': push(namedPair(Named::Right, mods | modCtrl)); break;
    case 'd': push(namedPair(Named::Left, mods | modCtrl)); break;
    case 'M': push({13, 224}); break; // keypad Enter in application keypad mode
    default:
        if (c >= 'p' && c <= 'y') {
            constexpr std::array<std::uint8_t, 10> keypadScan{82, 79, 80, 81, 75,
                                                              76, 77, 71, 72, 73};
            push({static_cast<std::uint8_t>('0' + (c - 'p')),
                  keypadScan[static_cast<std::size_t>(c - 'p')]});
        } else if (c == 'j') {
            push({'*', 55});
        } else if (c == 'k') {
            push({'+', 78});
        } else if (c == 'm') {
            push({'-', 74});
        } else if (c == 'n') {
            push({'.', 83});
        } else if (c == 'o') {
            push({'/', 224});
        }
        break;
    }
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeString(std::size_t& pos, std::size_t start, bool force,
                                          std::uint8_t kind) {
    const std::size_t size = input_.size();
    for (std::size_t i = start; i < size; ++i) {
        const auto c = static_cast<std::uint8_t>(input_[i]);
        if (c == 0x07) {
            stringSequence(kind, std::string_view(input_).substr(start, i - start));
            pos = i + 1;
            return Step::Done;
        }
        if (c == esc) {
            if (i + 1 >= size) break;
            if (input_[i + 1] == '\\') {
                stringSequence(kind, std::string_view(input_).substr(start, i - start));
                pos = i + 2;
                return Step::Done;
            }
            pos = i; // cut short by a new sequence: drop what came so far
            return Step::Done;
        }
        if (i - start > longestString) {
            pos = i;
            return Step::Done;
        }
    }
    if (!force) return Step::NeedMore;
    pos = size;
    return Step::Done;
}

KeyDecoder::Step KeyDecoder::decodeUtf8(std::size_t& pos, bool force, bool paste) {
    const auto lead = static_cast<std::uint8_t>(input_[pos]);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        ++pos; // not the start of a character
        return Step::Done;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (pos + k >= input_.size()) {
            if (!force) return Step::NeedMore;
            ++pos;
            return Step::Done;
        }
        const auto c = static_cast<std::uint8_t>(input_[pos + k]);
        if ((c & 0xC0u) != 0x80u) {
            ++pos;
            return Step::Done;
        }
        code = (code << 6) | (c & 0x3Fu);
    }
    pos += length;
    if (const auto c = cp437FromUnicode(code)) push({*c, 0});
    (void)paste;
    return Step::Done;
}

void KeyDecoder::csiSequence(std::string_view body, std::uint8_t final, bool alt) {
    char prefix = 0;
    if (!body.empty() && body.front() >= 0x3C && body.front() <= 0x3F) {
        prefix = body.front();
        body.remove_prefix(1);
    }
    char intermediate = 0;
    while (!body.empty() && body.back() >= 0x20 && body.back() <= 0x2F) {
        intermediate = body.back();
        body.remove_suffix(1);
    }
    const Params params = parseParams(body);

    if (prefix == '?') {
        if (final == 'c') {
            replies_.primaryAttributes.clear();
            for (int k = 0; k < params.count; ++k) {
                replies_.primaryAttributes.push_back(params.at(k, 0));
            }
            ++replies_.primaryAttributesSeen;
        } else if (final == 'u') {
            replies_.kittyKeyboard = true;
        } else if (final == 'y' && intermediate == '$') {
            replies_.privateModes.emplace_back(params.at(0, 0), params.at(1, 0));
        } else if (final == 'S' && params.at(0, 0) == 1 && params.at(1, -1) == 0) {
            replies_.colorRegisters = params.at(2, 0);
        }
        return;
    }
    if (prefix != 0) return; // DA2 and other answers we did not ask for
    if (final == 't') {
        if (params.at(0, 0) == 6) {
            replies_.cellHeight = params.at(1, 0);
            replies_.cellWidth = params.at(2, 0);
        } else if (params.at(0, 0) == 4) {
            replies_.windowHeight = params.at(1, 0);
            replies_.windowWidth = params.at(2, 0);
        }
        return;
    }
    if (params.eventType == 3) return; // a key release
    int mods = params.at(1, 1) - 1;
    if (mods < 0) mods = 0;
    if (alt) mods |= modAlt;
    if ((mods & ~(modShift | modAlt | modCtrl | modLocks)) != 0) return;
    switch (final) {
    case 'A': push(namedPair(Named::Up, mods)); return;
    case 'B': push(namedPair(Named::Down, mods)); return;
    case 'C': push(namedPair(Named::Right, mods)); return;
    case 'D': push(namedPair(Named::Left, mods)); return;
    case 'H': push(namedPair(Named::Home, mods)); return;
    case 'F': push(namedPair(Named::End, mods)); return;
    case 'E':
    case 'G': push(namedPair(Named::Centre, mods, true)); return;
    case 'P':
    case 'Q':
    case 'S':
        push(namedPair(static_cast<Named>(static_cast<int>(Named::F1) + (final - 'P')), mods));
        return;
    case 'R':
        // Also a cursor position report, which is never asked for: only row 1 can be F3.
        if (params.at(0, 1) == 1) push(namedPair(Named::F3, mods));
        return;
    case 'Z': push(alt ? noKey : KeyPair{0, 15}); return;          // Shift+Tab
    case 'a': push(namedPair(Named::Up, mods | modShift)); return; // rxvt Shift+arrows
    case 'b': push(namedPair(Named::Down, mods | modShift)); return;
    case 'c': push(namedPair(Named::Right, mods | modShift)); return;
    case 'd': push(namedPair(Named::Left, mods | modShift)); return;
    case 'u': push(codePair(static_cast<std::uint32_t>(params.at(0, 0)), mods)); return;
    case '~':
    case '$':
    case '^':
    case '@': {
        const int code = params.at(0, 0);
        if (final == '~' && code == 200) {
            inPaste_ = true;
            pasteAfterCr_ = false;
            return;
        }
        if (final == '~' && code == 27) { // xterm modifyOtherKeys: CSI 27 ; mods ; code ~
            push(codePair(static_cast<std::uint32_t>(params.at(2, 0)), mods));
            return;
        }
        if (final == '~' && code == 57427) {
            push(namedPair(Named::Centre, mods, true));
            return;
        }
        if (final == '$') mods |= modShift; // rxvt suffixes
        if (final == '^') mods |= modCtrl;
        if (final == '@') mods |= modCtrl | modShift;
        if (const auto key = tildeKey(code, mods)) push(namedPair(*key, mods));
        return;
    }
    default: return; // focus reports and anything else: not keys
    }
}

void KeyDecoder::stringSequence(std::uint8_t kind, std::string_view body) {
    if (kind == 'P') {
        if (body.substr(0, 2) == ">|") replies_.version = std::string(body.substr(2));
        return;
    }
    if (kind == '_' && !body.empty() && body.front() == 'G') {
        const auto semicolon = body.find(';');
        const std::string_view keys = body.substr(
            1, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - 1);
        const std::string_view message =
            semicolon == std::string_view::npos ? std::string_view{} : body.substr(semicolon + 1);
        const bool ok = message.substr(0, 2) == "OK";
        if (keys.find("i=31") != std::string_view::npos && keys.find("i=31") + 4 == keys.size()) {
            replies_.kittyGraphics = ok;
        } else if (!ok) {
            ++replies_.kittyGraphicsErrors;
        }
    }
}

std::optional<std::uint8_t> cp437FromUnicode(char32_t character) {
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
    for (std::size_t k = 0; k < upper.size(); ++k) {
        if (upper[k] == character) return static_cast<std::uint8_t>(128 + k);
    }
    switch (character) {     // the same glyphs under other names
    case 0x03B2: return 225; // beta for the sharp s
    case 0x03BC: return 230; // micro
    case 0x2126: return 234; // ohm
    case 0x2208: return 238; // element of
    default: return std::nullopt;
    }
}

} // namespace quildot::terminal
