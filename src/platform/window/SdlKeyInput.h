#pragma once

#include "platform/keys/PhysicalKey.h"

#include <SDL.h>
#include <cstdint>
#include <optional>

namespace quildot {

// The window's keyboard events as the shared translator takes them. SDL's scancodes are the USB
// keyboard usages, as are the values of PhysicalKey; a scancode the program has no name for is
// Unknown.
PhysicalKey physicalKeyFromSdl(SDL_Scancode scancode);
KeyModifiers modifiersFromSdl(std::uint16_t mod);

// Key down, key up and text events; nullopt for every other event.
std::optional<KeyInput> keyInputFromSdl(const SDL_Event& event);

} // namespace quildot
