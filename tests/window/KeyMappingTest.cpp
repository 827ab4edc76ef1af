// One table of physical keys serves the window and the browser: SDL's scancodes and the
// browser's KeyboardEvent.code names must land on the same keys, and the same key pressed the
// same way must give the same pair through either mapping.
#include "platform/keys/KeyTranslator.h"
#include "platform/keys/PcKeyTable.h"
#include "platform/web/BrowserKeys.h"
#include "platform/window/SdlKeyInput.h"

#include <deque>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace quildot {
namespace {

struct BothNames {
    SDL_Scancode sdl;
    const char* code;
};

// Every key of the table with its SDL name and its KeyboardEvent.code name, written out here
// rather than derived, so a mapping that drifts is caught.
// clang-format off
const BothNames keys[] = {
    {SDL_SCANCODE_A, "KeyA"}, {SDL_SCANCODE_B, "KeyB"}, {SDL_SCANCODE_C, "KeyC"},
    {SDL_SCANCODE_D, "KeyD"}, {SDL_SCANCODE_E, "KeyE"}, {SDL_SCANCODE_F, "KeyF"},
    {SDL_SCANCODE_G, "KeyG"}, {SDL_SCANCODE_H, "KeyH"}, {SDL_SCANCODE_I, "KeyI"},
    {SDL_SCANCODE_J, "KeyJ"}, {SDL_SCANCODE_K, "KeyK"}, {SDL_SCANCODE_L, "KeyL"},
    {SDL_SCANCODE_M, "KeyM"}, {SDL_SCANCODE_N, "KeyN"}, {SDL_SCANCODE_O, "KeyO"},
    {SDL_SCANCODE_P, "KeyP"}, {SDL_SCANCODE_Q, "KeyQ"}, {SDL_SCANCODE_R, "KeyR"},
    {SDL_SCANCODE_S, "KeyS"}, {SDL_SCANCODE_T, "KeyT"}, {SDL_SCANCODE_U, "KeyU"},
    {SDL_SCANCODE_V, "KeyV"}, {SDL_SCANCODE_W, "KeyW"}, {SDL_SCANCODE_X, "KeyX"},
    {SDL_SCANCODE_Y, "KeyY"}, {SDL_SCANCODE_Z, "KeyZ"},
    {SDL_SCANCODE_1, "Digit1"}, {SDL_SCANCODE_2, "Digit2"}, {SDL_SCANCODE_3, "Digit3"},
    {SDL_SCANCODE_4, "Digit4"}, {SDL_SCANCODE_5, "Digit5"}, {SDL_SCANCODE_6, "Digit6"},
    {SDL_SCANCODE_7, "Digit7"}, {SDL_SCANCODE_8, "Digit8"}, {SDL_SCANCODE_9, "Digit9"},
    {SDL_SCANCODE_0, "Digit0"},
    {SDL_SCANCODE_RETURN, "Enter"}, {SDL_SCANCODE_ESCAPE, "Escape"},
    {SDL_SCANCODE_BACKSPACE, "Backspace"}, {SDL_SCANCODE_TAB, "Tab"},
    {SDL_SCANCODE_SPACE, "Space"}, {SDL_SCANCODE_MINUS, "Minus"},
    {SDL_SCANCODE_EQUALS, "Equal"}, {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
    {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"}, {SDL_SCANCODE_BACKSLASH, "Backslash"},
    {SDL_SCANCODE_SEMICOLON, "Semicolon"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
    {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_COMMA, "Comma"},
    {SDL_SCANCODE_PERIOD, "Period"}, {SDL_SCANCODE_SLASH, "Slash"},
    {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    {SDL_SCANCODE_F1, "F1"}, {SDL_SCANCODE_F2, "F2"}, {SDL_SCANCODE_F3, "F3"},
    {SDL_SCANCODE_F4, "F4"}, {SDL_SCANCODE_F5, "F5"}, {SDL_SCANCODE_F6, "F6"},
    {SDL_SCANCODE_F7, "F7"}, {SDL_SCANCODE_F8, "F8"}, {SDL_SCANCODE_F9, "F9"},
    {SDL_SCANCODE_F10, "F10"}, {SDL_SCANCODE_F11, "F11"}, {SDL_SCANCODE_F12, "F12"},
    {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"}, {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    {SDL_SCANCODE_PAUSE, "Pause"}, {SDL_SCANCODE_INSERT, "Insert"},
    {SDL_SCANCODE_HOME, "Home"}, {SDL_SCANCODE_PAGEUP, "PageUp"},
    {SDL_SCANCODE_DELETE, "Delete"}, {SDL_SCANCODE_END, "End"},
    {SDL_SCANCODE_PAGEDOWN, "PageDown"}, {SDL_SCANCODE_RIGHT, "ArrowRight"},
    {SDL_SCANCODE_LEFT, "ArrowLeft"}, {SDL_SCANCODE_DOWN, "ArrowDown"},
    {SDL_SCANCODE_UP, "ArrowUp"}, {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"}, {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
    {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"}, {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
    {SDL_SCANCODE_KP_ENTER, "NumpadEnter"}, {SDL_SCANCODE_KP_1, "Numpad1"},
    {SDL_SCANCODE_KP_2, "Numpad2"}, {SDL_SCANCODE_KP_3, "Numpad3"},
    {SDL_SCANCODE_KP_4, "Numpad4"}, {SDL_SCANCODE_KP_5, "Numpad5"},
    {SDL_SCANCODE_KP_6, "Numpad6"}, {SDL_SCANCODE_KP_7, "Numpad7"},
    {SDL_SCANCODE_KP_8, "Numpad8"}, {SDL_SCANCODE_KP_9, "Numpad9"},
    {SDL_SCANCODE_KP_0, "Numpad0"}, {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
    {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"}, {SDL_SCANCODE_APPLICATION, "ContextMenu"},
    {SDL_SCANCODE_LCTRL, "ControlLeft"}, {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
    {SDL_SCANCODE_LALT, "AltLeft"}, {SDL_SCANCODE_LGUI, "MetaLeft"},
    {SDL_SCANCODE_RCTRL, "ControlRight"}, {SDL_SCANCODE_RSHIFT, "ShiftRight"},
    {SDL_SCANCODE_RALT, "AltRight"}, {SDL_SCANCODE_RGUI, "MetaRight"},
};
// clang-format on

TEST(KeyMapping, SdlAndBrowserNamesLandOnTheSameKeys) {
    std::set<PhysicalKey> reached;
    for (const BothNames& names : keys) {
        const PhysicalKey fromSdl = physicalKeyFromSdl(names.sdl);
        EXPECT_NE(fromSdl, PhysicalKey::Unknown) << names.code;
        EXPECT_EQ(physicalKeyFromCode(names.code), fromSdl) << names.code;
        EXPECT_EQ(codeName(fromSdl), names.code);
        reached.insert(fromSdl);
    }
    // Every key the program names is reached through both, but the ISO key left of Enter, which
    // the browser reports as Backslash, where it types the same.
    for (const PhysicalKey key : physicalKeys()) {
        if (key == PhysicalKey::NonUsHash) continue;
        EXPECT_TRUE(reached.contains(key)) << static_cast<int>(key);
    }
    EXPECT_EQ(physicalKeyFromSdl(SDL_SCANCODE_NONUSHASH), PhysicalKey::NonUsHash);
    EXPECT_EQ(pcKeyRow(PhysicalKey::NonUsHash)->normal.character, '\\');
    EXPECT_EQ(physicalKeyFromSdl(SDL_SCANCODE_AUDIONEXT), PhysicalKey::Unknown);
    EXPECT_EQ(physicalKeyFromCode("MediaTrackNext"), PhysicalKey::Unknown);
    EXPECT_EQ(physicalKeyFromCode(""), PhysicalKey::Unknown);
}

struct Modifiers {
    const char* name;
    Uint16 sdl;
    std::uint32_t browser;
};

const Modifiers modifierSets[] = {
    {"none", KMOD_NONE, 0},
    {"Shift", KMOD_LSHIFT, browserShift},
    {"Ctrl", KMOD_LCTRL, browserCtrl},
    {"Ctrl+Shift", KMOD_LCTRL | KMOD_RSHIFT, browserCtrl | browserShift},
    {"Alt", KMOD_LALT, browserLeftAlt},
    {"Right Alt", KMOD_RALT, browserRightAlt},
    {"CapsLock", KMOD_CAPS, browserCapsLock},
    {"CapsLock+Shift", KMOD_CAPS | KMOD_LSHIFT, browserCapsLock | browserShift},
    {"NumLock", KMOD_NUM, browserNumLock},
    {"NumLock+Shift", KMOD_NUM | KMOD_LSHIFT, browserNumLock | browserShift},
    {"Ctrl+Alt", KMOD_LCTRL | KMOD_LALT, browserCtrl | browserLeftAlt},
};

// What a US keyboard types with a key: its character when it types one (no Ctrl, no left Alt),
// as the table's Normal or Shift column has it.
std::string usText(PhysicalKey key, const KeyModifiers& mods) {
    const PcKeyRow* row = pcKeyRow(key);
    if (row == nullptr) return {};
    const bool typesText = row->kind == PcKeyKind::Letter || row->kind == PcKeyKind::Character;
    if (!typesText || mods.ctrl || mods.leftAlt) return {};
    KeyModifiers plain = mods;
    plain.rightAlt = false;
    const auto pair = pcKeyPair(key, plain, 0);
    return pair ? std::string(1, static_cast<char>(pair->character)) : std::string{};
}

std::vector<KeyPair> run(const std::vector<KeyInput>& inputs) {
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue);
    for (const KeyInput& input : inputs)
        translator.handle(input);
    translator.endOfEvents();
    return {queue.begin(), queue.end()};
}

TEST(KeyMapping, EveryKeyTypesTheSamePairThroughEitherMapping) {
    int pairs = 0;
    for (const BothNames& names : keys) {
        for (const Modifiers& modifiers : modifierSets) {
            const PhysicalKey key = physicalKeyFromSdl(names.sdl);
            const std::string text = usText(key, modifiersFromSdl(modifiers.sdl));
            const PcKeyRow* row = pcKeyRow(key);
            const bool letter = row != nullptr && row->kind == PcKeyKind::Letter;
            const bool typesText = letter || (row != nullptr && row->kind == PcKeyKind::Character);
            // The US layout's unshifted character on the key, as SDL reports it in keysym.sym.
            const char lower = typesText ? static_cast<char>(row->normal.character) : '\0';

            // The window: key down with the layout's symbol, its text if any, key up.
            SDL_Event down{};
            down.type = SDL_KEYDOWN;
            down.key.keysym.scancode = names.sdl;
            down.key.keysym.mod = modifiers.sdl;
            down.key.keysym.sym = typesText ? lower : SDL_SCANCODE_TO_KEYCODE(names.sdl);
            SDL_Event up = down;
            up.type = SDL_KEYUP;
            std::vector<KeyInput> fromSdl{*keyInputFromSdl(down)};
            if (!text.empty()) {
                SDL_Event typed{};
                typed.type = SDL_TEXTINPUT;
                text.copy(typed.text.text, sizeof typed.text.text - 1);
                fromSdl.push_back(*keyInputFromSdl(typed));
            }
            fromSdl.push_back(*keyInputFromSdl(up));

            // The browser: KeyboardEvent.key is the text, or the letter under Ctrl and Alt, or
            // a name.
            const std::string browserKey = !text.empty() ? text
                                           : typesText   ? std::string(1, lower)
                                                         : std::string(names.code);
            std::vector<KeyInput> fromBrowser =
                keyInputsFromBrowser({true, names.code, browserKey, modifiers.browser, false});
            for (KeyInput& input :
                 keyInputsFromBrowser({false, names.code, browserKey, modifiers.browser, false}))
                fromBrowser.push_back(std::move(input));

            const std::vector<KeyPair> window = run(fromSdl);
            EXPECT_EQ(run(fromBrowser), window) << names.code << " with " << modifiers.name;
            pairs += static_cast<int>(window.size());
        }
    }
    EXPECT_GT(pairs, 500) << "most keys give a pair in most states";
}

TEST(KeyMapping, BrowserAltGraphTypesTheLayoutsCharacter) {
    // AltGr+Q on a German keyboard: the browser says AltGraph and the key is "@".
    const auto inputs =
        keyInputsFromBrowser({true, "KeyQ", "@", browserRightAlt | browserAltGraph, false});
    EXPECT_EQ(run(inputs), (std::vector<KeyPair>{{'@', 16}}));
    // Without AltGraph, Right Alt with a letter is Alt.
    EXPECT_EQ(run(keyInputsFromBrowser({true, "KeyX", "x", browserRightAlt, false})),
              (std::vector<KeyPair>{{0, 45}}));
}

TEST(KeyMapping, BrowserBreakKeysAndAltNumpad) {
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue, KeyTranslator::Options{true});
    const auto feed = [&](const BrowserKeyEvent& event) {
        for (const KeyInput& input : keyInputsFromBrowser(event))
            translator.handle(input);
        translator.endOfEvents();
    };
    feed({true, "Pause", "Pause", browserCtrl, false});
    feed({true, "KeyC", "c", browserCtrl | browserLeftAlt, false});
    feed({true, "KeyC", "c", browserCtrl, false});
    // Alt held, keypad 1 3 0, Alt released: character 130.
    feed({true, "AltLeft", "Alt", browserLeftAlt, false});
    for (const char* digit : {"Numpad1", "Numpad3", "Numpad0"}) {
        feed({true, digit, "", browserLeftAlt, false});
        feed({false, digit, "", browserLeftAlt, false});
    }
    feed({false, "AltLeft", "Alt", 0, false});
    EXPECT_EQ(queue, (std::deque<KeyPair>{{0, 0}, {0, 0}, {3, 46}, {130, 0}}));
}

} // namespace
} // namespace quildot
