/*
 * Turns SDL key and text events into character and scan code pairs on a bounded queue. A key press
 * is held back until the next event, since text that follows it at once belongs to it;
 * endOfEvents() settles a press that nothing followed, so it has to come after the last event of a
 * batch. keyDown() then queues either the typed text or the key table's pair. Keypad digits
 * pressed with Alt held gather into one character, which is queued when Alt is let go.
 */
#include "platform/window/KeyTranslator.h"

#include "platform/window/Cp437.h"
#include "platform/window/PcKeyTable.h"

namespace quildot {

KeyTranslator::KeyTranslator(std::deque<KeyPair>& queue, std::size_t capacity)
    : queue_(queue), capacity_(capacity) {}

void KeyTranslator::handle(const SDL_Event& event) {
    if (waitingForText_) {
        const SDL_KeyboardEvent key = *waitingForText_;
        waitingForText_.reset();
        if (event.type == SDL_TEXTINPUT) {
            keyDown(key, event.text.text);
            return;
        }
        // Something other than text followed, so the held press gets none; the new event is still
        // handled below.
        keyDown(key, {});
    }
    switch (event.type) {
    case SDL_KEYDOWN: waitingForText_ = event.key; break;
    case SDL_KEYUP: keyUp(event.key); break;
    case SDL_TEXTINPUT: typeText(event.text.text, 0); break;
    default: break;
    }
}

void KeyTranslator::endOfEvents() {
    if (!waitingForText_) return;
    const SDL_KeyboardEvent key = *waitingForText_;
    waitingForText_.reset();
    keyDown(key, {});
}

void KeyTranslator::focusLost() {
    // Settled first, because the held press may be a keypad digit that would otherwise start a new
    // Alt number after the reset.
    endOfEvents();
    forgetAltNumber();
}

void KeyTranslator::forgetAltNumber() {
    altNumberStarted_ = false;
    altNumber_ = 0;
}

bool KeyTranslator::takeFullScreenToggle() {
    const bool toggle = fullScreenToggle_;
    fullScreenToggle_ = false;
    return toggle;
}

void KeyTranslator::keyDown(const SDL_KeyboardEvent& key, std::string_view text) {
    const SDL_Scancode code = key.keysym.scancode;
    const std::uint16_t mod = key.keysym.mod;
    const bool alt = (mod & KMOD_ALT) != 0;
    if (alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER)) {
        // Auto-repeat while Alt+Enter stays down must not toggle again; repeats are swallowed all
        // the same.
        if (key.repeat == 0) fullScreenToggle_ = true;
        return;
    }
    if (const int digit = keypadDigit(code); alt && digit >= 0) {
        altNumberStarted_ = true;
        // Kept modulo 256: 6, 5 gives 65, while 3, 0, 0 gives 300 - 256 = 44.
        altNumber_ = static_cast<std::uint8_t>(altNumber_ * 10 + digit);
        return;
    }
    const PcKeyRow* row = pcKeyRow(code);
    if (row == nullptr) return;
    const bool typesText = row->kind == PcKeyKind::Letter || row->kind == PcKeyKind::Character;
    if (typesText && (mod & (KMOD_CTRL | KMOD_LALT)) == 0) {
        // Right Alt is AltGr when the layout makes it type something other than the key's own
        // character (AltGr+Q gives "@" on a German keyboard); on a US keyboard it is Alt.
        std::size_t start = 0;
        const bool altGr =
            !text.empty() && decodeUtf8(text, start) != static_cast<char32_t>(key.keysym.sym);
        if ((mod & KMOD_RALT) == 0 || altGr) {
            typeText(text, row->makeCode);
            return;
        }
    }
    if (const auto pair = pcKeyPair(code, mod, key.keysym.sym)) push(*pair);
}

void KeyTranslator::keyUp(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    if (code != SDL_SCANCODE_LALT && code != SDL_SCANCODE_RALT) return;
    const std::uint16_t released = code == SDL_SCANCODE_LALT ? KMOD_LALT : KMOD_RALT;
    if ((key.keysym.mod & KMOD_ALT & ~released) != 0) return; // the other Alt is still down
    // A number that comes to 0 queues nothing.
    if (altNumberStarted_ && altNumber_ != 0) push({altNumber_, 0});
    forgetAltNumber();
}

// One pair for each character that has a code page 437 equivalent; the others are skipped.
void KeyTranslator::typeText(std::string_view text, std::uint8_t scanCode) {
    std::size_t position = 0;
    while (position < text.size()) {
        const auto character = cp437FromUnicode(decodeUtf8(text, position));
        if (!character) continue;
        // 224 and 240 with a scan code would read as extended keys; typed, they carry none.
        const bool extendedMark = *character == 224 || *character == 240;
        push({*character, extendedMark ? std::uint8_t{0} : scanCode});
    }
}

void KeyTranslator::push(KeyPair pair) {
    // A full queue drops the new pair and keeps the older ones.
    if (queue_.size() < capacity_) queue_.push_back(pair);
}

} // namespace quildot
