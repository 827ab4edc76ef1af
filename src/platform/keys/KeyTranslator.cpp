/*
 * Holds each key press back until the next event shows whether text belongs to it, then turns the
 * two into key pairs on the caller's queue. A press goes through the special cases first (the
 * full-screen toggle, Alt+keypad numbers, break, redo); after that, typing keys take their
 * characters from the text and the rest from the key table. Events must come in order, and
 * endOfEvents has to follow each batch, or the last press stays held back.
 */
#include "platform/keys/KeyTranslator.h"

#include "platform/keys/Cp437.h"
#include "platform/keys/PcKeyTable.h"

#include <utility>

namespace quildot {

KeyTranslator::KeyTranslator(std::deque<KeyPair>& queue, std::size_t capacity)
    : KeyTranslator(queue, Options{}, capacity) {}

KeyTranslator::KeyTranslator(std::deque<KeyPair>& queue, Options options, std::size_t capacity)
    : queue_(queue), options_(options), capacity_(capacity) {}

void KeyTranslator::handle(const KeyInput& input) {
    if (waitingForText_) {
        const KeyInput key = std::move(*waitingForText_);
        waitingForText_.reset();
        if (input.kind == KeyInput::Kind::Text) {
            keyDown(key, input.text);
            return;
        }
        // Without text of its own the held key is finished first, and the new event is then
        // handled below, so two presses in a row keep their order.
        keyDown(key, {});
    }
    switch (input.kind) {
    case KeyInput::Kind::Down: waitingForText_ = input; break;
    case KeyInput::Kind::Up: keyUp(input); break;
    case KeyInput::Kind::Text: typeText(input.text, 0); break;
    }
}

void KeyTranslator::endOfEvents() {
    if (!waitingForText_) return;
    const KeyInput key = std::move(*waitingForText_);
    waitingForText_.reset();
    keyDown(key, {});
}

void KeyTranslator::focusLost() {
    // The held press goes first: if it is an Alt+keypad digit it adds to the number, which must be
    // cleared after that, not before.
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

void KeyTranslator::keyDown(const KeyInput& key, std::string_view text) {
    const PhysicalKey code = key.key;
    const KeyModifiers& mods = key.mods;
    if (mods.alt() && (code == PhysicalKey::Enter || code == PhysicalKey::NumpadEnter)) {
        if (!key.repeat) fullScreenToggle_ = true;
        return;
    }
    if (const int digit = keypadDigit(code); mods.alt() && digit >= 0) {
        altNumberStarted_ = true;
        // The number wraps at 256: Alt with 3, 2, 1 gives 3, 32, then 321 - 256 = 65, the letter
        // A.
        altNumber_ = static_cast<std::uint8_t>(altNumber_ * 10 + digit);
        return;
    }
    if (options_.ctrlAltCBreaks && code == PhysicalKey::KeyC && mods.ctrl && mods.alt()) {
        push({0, 0});
        return;
    }
    // The layout's character decides, so Z is found wherever the layout puts it; the key's
    // position counts only when that character is unknown (0).
    if (ctrlShiftZRedoes_ && mods.ctrl && mods.shift && !mods.alt() && !mods.altGraph &&
        (key.layoutCharacter == U'z' || (key.layoutCharacter == 0 && code == PhysicalKey::KeyZ))) {
        push({25, 21}); // Ctrl+Y
        return;
    }
    const PcKeyRow* row = pcKeyRow(code);
    if (row == nullptr) return;
    const bool typesText = row->kind == PcKeyKind::Letter || row->kind == PcKeyKind::Character;
    if (typesText && !mods.ctrl && !mods.leftAlt) {
        // Right Alt is AltGr when the layout makes it type something other than the key's own
        // character (AltGr+Q gives "@" on a German keyboard); on a US keyboard it is Alt.
        std::size_t start = 0;
        const bool altGr =
            mods.altGraph || (!text.empty() && decodeUtf8(text, start) != key.layoutCharacter);
        if (!mods.rightAlt || altGr) {
            // Empty text queues nothing here, and the table's US character is not used in its
            // place.
            typeText(text, row->makeCode);
            return;
        }
    }
    if (const auto pair = pcKeyPair(code, mods, key.layoutCharacter)) push(*pair);
}

void KeyTranslator::keyUp(const KeyInput& key) {
    if (key.key != PhysicalKey::AltLeft && key.key != PhysicalKey::AltRight) return;
    const bool otherStillDown =
        key.key == PhysicalKey::AltLeft ? key.mods.rightAlt : key.mods.leftAlt;
    if (otherStillDown) return;
    // A total of 0 types nothing; {0, 0} is the break key's pair.
    if (altNumberStarted_ && altNumber_ != 0) push({altNumber_, 0});
    forgetAltNumber();
}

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
    if (queue_.size() < capacity_) queue_.push_back(pair);
}

} // namespace quildot
