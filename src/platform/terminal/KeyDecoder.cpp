/*
 * Turns the bytes a terminal sends into key pairs and mouse reports, queued in keys_, and passes
 * the terminal's answers to replies_. feed appends to input_ and runs decode, which takes one item
 * at a time: a step moves pos past what it used and returns Done, or leaves pos alone and returns
 * NeedMore when the bytes end inside a sequence. That unfinished tail stays in input_ until more
 * bytes come or until expire, called once deadline has passed, decodes it with force set. The
 * caller therefore has to watch the deadline as well as the input, or a lone Esc would stay held.
 * Between the paste brackets decodePaste takes the place of decodeOne, so pasted bytes start no
 * key sequences.
 */
#include "platform/terminal/KeyDecoder.h"

#include "platform/terminal/ControlSequence.h"
#include "platform/terminal/KeyTables.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quildot::terminal {

namespace {

constexpr std::uint8_t esc = 0x1B;

// Answers may be cut into pieces by a slow link; they get longer to arrive than a key sequence.
constexpr std::chrono::milliseconds stringWait{400};
// Bounds what decodeCsi scans for a final byte, so that a stream without one cannot be held
// without end.
constexpr std::size_t longestSequence = 128;
constexpr std::size_t longestString = 8192;

// Tells a device control string from Alt+P by the byte after ESC P: one of these begins a string,
// any other leaves Alt+P and is then decoded by itself.
bool isDcsStart(std::uint8_t c) {
    return (c >= '0' && c <= '9') || c == '>' || c == '!' || c == '$' || c == '+' || c == '|' ||
           c == '=';
}

} // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, TimePoint now) {
    if (bytes.empty()) return;
    // Example: with ESC [ held and "1" fed, total is 3 and all 3 bytes stay, so 0 >= 2 fails and
    // heldSince_ keeps its old time; bytes that trickle in do not put the deadline off. With "A"
    // fed instead, everything is used and the time is renewed.
    const std::size_t held = input_.size(); // bytes held since heldSince_
    input_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const std::size_t total = input_.size();
    decode(false);
    // Once the old held bytes are used up, whatever is held now arrived with this feed.
    if (held == 0 || total - input_.size() >= held) heldSince_ = now;
}

// Does nothing when no bytes are held or the deadline has not come, so an early call is harmless.
// Only the item at the front is forced; a sequence left behind it gets a full wait of its own,
// which is why heldSince_ is set anew.
void KeyDecoder::expire(TimePoint now) {
    const auto due = deadline();
    if (!due || now < *due) return;
    decode(true);
    heldSince_ = now;
}

std::optional<TimePoint> KeyDecoder::deadline() const {
    if (input_.empty()) return std::nullopt;
    // Two bytes such as ESC P may still be Alt+P and get the key wait; only a third byte that was
    // not decoded at once shows that a string has begun. In a paste these bytes introduce nothing,
    // so the key wait holds there too.
    const bool string = input_.size() >= 3 && static_cast<std::uint8_t>(input_[0]) == esc &&
                        (input_[1] == 'P' || input_[1] == '_' || input_[1] == ']') && !inPaste_;
    return heldSince_ + (string ? std::chrono::milliseconds(stringWait) : escapeWait);
}

// Takes mouse reports ahead of the next key off the queue and discards them; a caller that wants
// them has to use nextEvent.
std::optional<KeyPair> KeyDecoder::next() {
    while (const auto event = nextEvent()) {
        if (const auto* pair = std::get_if<KeyPair>(&*event)) return *pair;
    }
    return std::nullopt;
}

std::optional<KeyDecoder::Event> KeyDecoder::nextEvent() {
    if (keys_.empty()) return std::nullopt;
    const Event event = keys_.front();
    keys_.pop_front();
    return event;
}

// CSI < button ; x ; y M for a press or a move, m for a release. The button's low two bits are
// 0 left, 1 middle, 2 right, 3 none; 32 marks a move; 64 and above are the wheel and the extra
// buttons; 4, 8 and 16 are Shift, Meta and Ctrl, of which only Shift counts here.
void KeyDecoder::mouseReport(const ControlSequence& sequence) {
    // Example: CSI < 36 ; 11 ; 6 M has 36 = 32 + 4, so it is a move with the left button and
    // Shift, at x 10 and y 5, as the terminal counts from 1. A missing coordinate becomes -1 and
    // the report is dropped, as is a move with no button held (35, whose low bits are 3).
    const int code = sequence.params.at(0, -1);
    const int x = sequence.params.at(1, 0) - 1;
    const int y = sequence.params.at(2, 0) - 1;
    if (code < 0 || code >= 64 || x < 0 || y < 0) return;
    const int button = code & 3;
    if (button == 3) return;
    const auto action = sequence.final == 'm' ? PointerEvent::Action::Release
                        : (code & 32) != 0    ? PointerEvent::Action::Move
                                              : PointerEvent::Action::Press;
    const auto which = button == 0   ? PointerEvent::Button::Primary
                       : button == 1 ? PointerEvent::Button::Middle
                                     : PointerEvent::Button::Secondary;
    keys_.emplace_back(MouseReport{action, which, x, y, (code & 4) != 0});
}

// Callers push what the key tables give without checking it: noKey ends here and never reaches the
// queue.
void KeyDecoder::push(KeyPair pair) {
    if (pair == noKey) return;
    keys_.push_back(pair);
}

// Each step that returns Done has moved pos forward, so the loop ends. The choice between paste
// and plain decoding is made anew for every step, because a step may switch inPaste_ in the middle
// of a feed.
void KeyDecoder::decode(bool force) {
    std::size_t pos = 0;
    while (pos < input_.size()) {
        const std::size_t start = pos;
        const Step step = inPaste_ ? decodePaste(pos, force) : decodeOne(pos, force);
        if (step == Step::NeedMore) break;
        if (pos > start) force = false; // only the held sequence at the front is forced
    }
    // Erased once, after the loop: the steps work with positions in input_ and with views of it,
    // which an earlier erase would shift.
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
    // Bytes from 0x80 up are read only as UTF-8, so an eight-bit introducer such as 0x9B starts no
    // sequence; it is dropped as a byte that cannot begin a character.
    return decodeUtf8(pos, force, false);
}

KeyDecoder::Step KeyDecoder::decodePaste(std::size_t& pos, bool force) {
    const auto b = static_cast<std::uint8_t>(input_[pos]);
    // CR LF in pasted text is one line end: CR pushes the key and sets the flag, and the LF right
    // after it pushes nothing. The flag holds for one byte only, so LF LF still gives two keys.
    const bool afterCr = pasteAfterCr_;
    pasteAfterCr_ = false;
    if (b == esc) {
        constexpr std::string_view end = "\x1b[201~";
        const std::string_view rest = std::string_view(input_).substr(pos);
        const std::size_t n = std::min(rest.size(), end.size());
        // Compares as many bytes as there are, so a closing bracket cut off by the end of the
        // input is waited for. When forced, the escape alone is dropped and the rest is read as
        // pasted text.
        if (rest.substr(0, n) == end.substr(0, n)) {
            if (n == end.size()) {
                inPaste_ = false;
                pos += n;
                return Step::Done;
            }
            if (!force) {
                // This byte will be decoded again when more has come, so the flag cleared above is
                // put back.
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
    // Other control bytes get here without a push and are dropped from the paste.
    pasteAfterCr_ = b == 0x0D;
    ++pos;
    return Step::Done;
}

// Expects ESC at pos. `alt` is set only by the call below for ESC ESC, when '[' or 'O' has already
// been seen to follow.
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
        // Example: ESC P > goes on as a string, while ESC P x gives Alt+P and leaves x for the
        // next step.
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
            // Works on a copy, so that pos stays on the first ESC when the inner sequence is
            // unfinished; moving it would lose the Alt on the next try.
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
        // 'A' gives index 0, which is F1, and 'C' gives 2, F3. Another byte is dropped together
        // with the brackets.
        const char c = input_[start + 1];
        if (c >= 'A' && c <= 'E') {
            push(namedPair(functionKey(c - 'A'), alt ? modAlt : 0));
        }
        pos = start + 2;
        return Step::Done;
    }
    // After a private prefix '$' is an intermediate byte, not rxvt's suffix: CSI ? 7 ; 1 $ y has
    // to run on to its 'y', while CSI 23 $ ends at the '$'.
    const bool privatePrefix = start < size && input_[start] >= 0x3C && input_[start] <= 0x3F;
    for (std::size_t i = start; i < size; ++i) {
        const auto c = static_cast<std::uint8_t>(input_[i]);
        // Too long for a key or an answer: what was scanned is dropped without a key, and decoding
        // resumes at this byte.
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
    // The modifiers are the last parameter, sent as one more than their bits: ESC O 5 P and ESC O
    // 1 ; 5 P both give 4. No parameter, or an empty one, gives 0.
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
    case 'S': push(namedPair(functionKey(c - 'P'), mods)); break;
    case 'a': push(namedPair(Named::Up, mods | modCtrl)); break; // rxvt Ctrl+arrows
    case 'b': push(namedPair(Named::Down, mods | modCtrl)); break;
    case 'c': push(namedPair(Named::Right, mods | modCtrl)); break;
    case 'd': push(namedPair(Named::Left, mods | modCtrl)); break;
    default: push(applicationKeypadPair(c)); break; // the keypad in application mode
    }
    return Step::Done;
}

// Looks for the end of the string, BEL or ESC \, from `start` again on each call, since pos stays
// put while the string is unfinished. Only a terminated string is handed on; one that is cut
// short, too long or timed out is dropped and gives no keys.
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
            // The ESC may be the first half of the terminator, so its next byte has to come before
            // it can be judged.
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

// Example: C3 A9 starts with code 3 and becomes (3 << 6) | 0x29 = 0xE9, é, pushed as its code page
// 437 byte. A character that code page lacks gives no key.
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
        // Only the lead byte is dropped, so that the byte that broke the character is decoded for
        // itself: C3 41 still gives the key A.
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
    const ControlSequence sequence = splitSequence(body, static_cast<char>(final));
    if (sequence.prefix == '<' && (final == 'M' || final == 'm')) {
        mouseReport(sequence);
        return;
    }
    // Comes before the key switch, since an answer may end in a byte that also ends a key
    // sequence.
    if (readReply(replies_, sequence)) return;
    const Params& params = sequence.params;
    if (params.eventType == 3) return; // a key release
    // Sent as one more than the modifier bits: CSI 1 ; 5 A gives 4, and a missing field counts as
    // 1, no modifiers.
    int mods = params.at(1, 1) - 1;
    if (mods < 0) mods = 0;
    if (alt) mods |= modAlt;
    // A key held with any modifier beyond these is ignored, not taken as the plain key.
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
    case 'S': push(namedPair(functionKey(final - 'P'), mods)); return;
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
        // Whatever follows, even in the same feed, goes to decodePaste until the closing bracket.
        // The flag is cleared so that a CR ending an earlier paste cannot swallow an LF that
        // begins this one.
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
        // Here the final byte itself carries the modifiers: CSI 5 ^ has no second parameter, so
        // mods is 0 until modCtrl is added. A number tildeKey does not know pushes nothing.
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
    readReplyString(replies_, kind, body);
}

} // namespace quildot::terminal
