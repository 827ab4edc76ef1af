#pragma once

#include "platform/keys/PhysicalKey.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace quildot {

// The modifier bits the page sends with each key event (the script takes them from
// getModifierState and from which Alt key is held).
enum BrowserModifier : std::uint32_t {
    browserShift = 1,
    browserCtrl = 2,
    browserLeftAlt = 4,
    browserRightAlt = 8,
    browserCapsLock = 16,
    browserNumLock = 32,
    browserAltGraph = 64,
};

// A keydown or keyup as the page saw it: KeyboardEvent.code, KeyboardEvent.key (the character
// typed, or a name such as "Enter" or "Dead"), the modifier bits, whether it repeats.
struct BrowserKeyEvent {
    bool down = true;
    std::string_view code;
    std::string_view key;
    std::uint32_t modifiers = 0;
    bool repeat = false;
};

KeyModifiers modifiersFromBrowser(std::uint32_t bits);

// The event as the shared translator takes it: a key down followed by its text when it typed one
// character, or a key up.
std::vector<KeyInput> keyInputsFromBrowser(const BrowserKeyEvent& event);

} // namespace quildot
