#include "platform/web/BrowserKeys.h"

#include "platform/keys/Cp437.h"

#include <string>

namespace quildot {

KeyModifiers modifiersFromBrowser(std::uint32_t bits) {
    KeyModifiers mods;
    mods.shift = (bits & browserShift) != 0;
    mods.ctrl = (bits & browserCtrl) != 0;
    mods.leftAlt = (bits & browserLeftAlt) != 0;
    mods.rightAlt = (bits & browserRightAlt) != 0;
    mods.capsLock = (bits & browserCapsLock) != 0;
    mods.numLock = (bits & browserNumLock) != 0;
    mods.altGraph = (bits & browserAltGraph) != 0;
    return mods;
}

std::vector<KeyInput> keyInputsFromBrowser(const BrowserKeyEvent& event) {
    KeyInput key;
    key.kind = event.down ? KeyInput::Kind::Down : KeyInput::Kind::Up;
    key.key = physicalKeyFromCode(event.code);
    key.mods = modifiersFromBrowser(event.modifiers);
    key.repeat = event.repeat;
    // KeyboardEvent.key is the typed character when it is one; names of keys ("Enter", "Dead",
    // "Shift") are longer.
    std::size_t position = 0;
    const char32_t first = event.key.empty() ? 0 : decodeUtf8(event.key, position);
    const bool character = !event.key.empty() && position == event.key.size() && first >= 32;
    if (character) {
        // The browser does not tell the unshifted character; Ctrl and Alt need only letters,
        // which the key names in either case.
        key.layoutCharacter = first >= U'A' && first <= U'Z' ? first - U'A' + U'a' : first;
    }
    std::vector<KeyInput> inputs{key};
    if (event.down && character) {
        KeyInput text;
        text.kind = KeyInput::Kind::Text;
        text.text = std::string(event.key);
        inputs.push_back(std::move(text));
    }
    return inputs;
}

} // namespace quildot
