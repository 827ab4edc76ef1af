/*
 * Ties each physical key to its browser code name through one table, which serves all three
 * functions here. physicalKeys lists the key column, codeName searches by key and
 * physicalKeyFromCode searches by name. A row added to the table therefore reaches all of them
 * with no other change in this code. Both searches walk the rows from the top and stop at the
 * first match, so a duplicate key or name further down would never be found.
 */
#include "platform/keys/PhysicalKey.h"

#include <algorithm>
#include <array>

namespace quildot {

namespace {

using P = PhysicalKey;

// One row of the table. The view points at a string literal, so names handed out by codeName stay
// valid for the whole run of the program.
struct Named {
    PhysicalKey key;
    std::string_view code;
};

// The keys with their KeyboardEvent.code names. The ISO key left of Enter has no name of its
// own: browsers call it "Backslash", the key it replaces on US keyboards.
constexpr Named names[] = {
    {P::KeyA, "KeyA"},
    {P::KeyB, "KeyB"},
    {P::KeyC, "KeyC"},
    {P::KeyD, "KeyD"},
    {P::KeyE, "KeyE"},
    {P::KeyF, "KeyF"},
    {P::KeyG, "KeyG"},
    {P::KeyH, "KeyH"},
    {P::KeyI, "KeyI"},
    {P::KeyJ, "KeyJ"},
    {P::KeyK, "KeyK"},
    {P::KeyL, "KeyL"},
    {P::KeyM, "KeyM"},
    {P::KeyN, "KeyN"},
    {P::KeyO, "KeyO"},
    {P::KeyP, "KeyP"},
    {P::KeyQ, "KeyQ"},
    {P::KeyR, "KeyR"},
    {P::KeyS, "KeyS"},
    {P::KeyT, "KeyT"},
    {P::KeyU, "KeyU"},
    {P::KeyV, "KeyV"},
    {P::KeyW, "KeyW"},
    {P::KeyX, "KeyX"},
    {P::KeyY, "KeyY"},
    {P::KeyZ, "KeyZ"},
    {P::Digit1, "Digit1"},
    {P::Digit2, "Digit2"},
    {P::Digit3, "Digit3"},
    {P::Digit4, "Digit4"},
    {P::Digit5, "Digit5"},
    {P::Digit6, "Digit6"},
    {P::Digit7, "Digit7"},
    {P::Digit8, "Digit8"},
    {P::Digit9, "Digit9"},
    {P::Digit0, "Digit0"},
    {P::Enter, "Enter"},
    {P::Escape, "Escape"},
    {P::Backspace, "Backspace"},
    {P::Tab, "Tab"},
    {P::Space, "Space"},
    {P::Minus, "Minus"},
    {P::Equal, "Equal"},
    {P::BracketLeft, "BracketLeft"},
    {P::BracketRight, "BracketRight"},
    {P::Backslash, "Backslash"},
    {P::NonUsHash, ""},
    {P::Semicolon, "Semicolon"},
    {P::Quote, "Quote"},
    {P::Backquote, "Backquote"},
    {P::Comma, "Comma"},
    {P::Period, "Period"},
    {P::Slash, "Slash"},
    {P::CapsLock, "CapsLock"},
    {P::F1, "F1"},
    {P::F2, "F2"},
    {P::F3, "F3"},
    {P::F4, "F4"},
    {P::F5, "F5"},
    {P::F6, "F6"},
    {P::F7, "F7"},
    {P::F8, "F8"},
    {P::F9, "F9"},
    {P::F10, "F10"},
    {P::F11, "F11"},
    {P::F12, "F12"},
    {P::PrintScreen, "PrintScreen"},
    {P::ScrollLock, "ScrollLock"},
    {P::Pause, "Pause"},
    {P::Insert, "Insert"},
    {P::Home, "Home"},
    {P::PageUp, "PageUp"},
    {P::Delete, "Delete"},
    {P::End, "End"},
    {P::PageDown, "PageDown"},
    {P::ArrowRight, "ArrowRight"},
    {P::ArrowLeft, "ArrowLeft"},
    {P::ArrowDown, "ArrowDown"},
    {P::ArrowUp, "ArrowUp"},
    {P::NumLock, "NumLock"},
    {P::NumpadDivide, "NumpadDivide"},
    {P::NumpadMultiply, "NumpadMultiply"},
    {P::NumpadSubtract, "NumpadSubtract"},
    {P::NumpadAdd, "NumpadAdd"},
    {P::NumpadEnter, "NumpadEnter"},
    {P::Numpad1, "Numpad1"},
    {P::Numpad2, "Numpad2"},
    {P::Numpad3, "Numpad3"},
    {P::Numpad4, "Numpad4"},
    {P::Numpad5, "Numpad5"},
    {P::Numpad6, "Numpad6"},
    {P::Numpad7, "Numpad7"},
    {P::Numpad8, "Numpad8"},
    {P::Numpad9, "Numpad9"},
    {P::Numpad0, "Numpad0"},
    {P::NumpadDecimal, "NumpadDecimal"},
    {P::IntlBackslash, "IntlBackslash"},
    {P::ContextMenu, "ContextMenu"},
    {P::ControlLeft, "ControlLeft"},
    {P::ShiftLeft, "ShiftLeft"},
    {P::AltLeft, "AltLeft"},
    {P::MetaLeft, "MetaLeft"},
    {P::ControlRight, "ControlRight"},
    {P::ShiftRight, "ShiftRight"},
    {P::AltRight, "AltRight"},
    {P::MetaRight, "MetaRight"},
};

// The key column alone, built at compile time by a lambda that is called on the spot. Its length
// comes from the table, so the two cannot drift apart.
constexpr auto keys = [] {
    std::array<PhysicalKey, std::size(names)> all{};
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = names[i].key;
    return all;
}();

} // namespace

// The span refers to a constant with static lifetime, so callers may hold on to it. Keys come in
// table order, from KeyA to MetaRight, and Unknown is not among them.
std::span<const PhysicalKey> physicalKeys() {
    return keys;
}

std::string_view codeName(PhysicalKey key) {
    // The search yields a pointer into the table, and the end pointer means no row matched; it
    // must be tested before it is dereferenced.
    const auto* found = std::find_if(std::begin(names), std::end(names),
                                     [key](const Named& named) { return named.key == key; });
    // An empty result can mean a key missing from the table, such as Unknown, or a listed key
    // without a name, so it does not tell the two apart.
    return found == std::end(names) ? std::string_view{} : found->code;
}

PhysicalKey physicalKeyFromCode(std::string_view code) {
    // Turned away before the search, so that an empty code cannot select a row that has no name.
    if (code.empty()) return PhysicalKey::Unknown;
    // The comparison is exact, including case: "KeyA" gives KeyA, while "keya" ends as Unknown.
    const auto* found = std::find_if(std::begin(names), std::end(names),
                                     [code](const Named& named) { return named.code == code; });
    return found == std::end(names) ? PhysicalKey::Unknown : found->key;
}

} // namespace quildot
