#include "platform/window/SdlKeyInput.h"

#include <algorithm>

namespace quildot {

PhysicalKey physicalKeyFromSdl(SDL_Scancode scancode) {
    const auto key = static_cast<PhysicalKey>(scancode);
    const auto known = physicalKeys();
    return std::find(known.begin(), known.end(), key) != known.end() ? key : PhysicalKey::Unknown;
}

KeyModifiers modifiersFromSdl(std::uint16_t mod) {
    KeyModifiers mods;
    mods.shift = (mod & KMOD_SHIFT) != 0;
    mods.ctrl = (mod & KMOD_CTRL) != 0;
    mods.leftAlt = (mod & KMOD_LALT) != 0;
    mods.rightAlt = (mod & KMOD_RALT) != 0;
    mods.capsLock = (mod & KMOD_CAPS) != 0;
    mods.numLock = (mod & KMOD_NUM) != 0;
    // On X11 AltGr arrives as Right Alt (KMOD_MODE stays clear): the translator tells it by
    // its text.
    mods.altGraph = (mod & KMOD_MODE) != 0;
    return mods;
}

std::optional<KeyInput> keyInputFromSdl(const SDL_Event& event) {
    KeyInput input;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        input.kind = event.type == SDL_KEYDOWN ? KeyInput::Kind::Down : KeyInput::Kind::Up;
        input.key = physicalKeyFromSdl(event.key.keysym.scancode);
        input.mods = modifiersFromSdl(event.key.keysym.mod);
        // Keycodes of keys without a character have the scancode mask bit set.
        const SDL_Keycode sym = event.key.keysym.sym;
        if ((sym & SDLK_SCANCODE_MASK) == 0 && sym > 0) {
            input.layoutCharacter = static_cast<char32_t>(sym);
        }
        input.repeat = event.key.repeat != 0;
        return input;
    }
    case SDL_TEXTINPUT:
        input.kind = KeyInput::Kind::Text;
        input.text = event.text.text;
        return input;
    default: return std::nullopt;
    }
}

} // namespace quildot
