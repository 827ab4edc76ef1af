// The window's keyboard: SDL key and text events, made up here as the X11 driver sends them,
// must become the key pairs of the enhanced PC keyboard service, each key exactly once.
#include "input/Keyboard.h"
#include "platform/keys/Cp437.h"
#include "platform/keys/KeyTranslator.h"
#include "platform/keys/PcKeyTable.h"
#include "platform/window/SdlKeyInput.h"

#include <deque>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quildot {
namespace {

// The unshifted symbol of a key on a US keyboard, as SDL reports it in keysym.sym.
SDL_Keycode usSymbol(SDL_Scancode key) {
    // Letters follow each other in both SDL's scancodes and its symbols, so the distance from A
    // carries over: SDL_SCANCODE_C is 2 past A and gives SDLK_a + 2, which is 'c'.
    if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) return SDLK_a + (key - SDL_SCANCODE_A);
    // Only 1 to 9 can be computed this way. SDL puts the scancode of 0 after that of 9, but the
    // symbol '0' before '1', so 0 has its own case below.
    if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_9) return SDLK_1 + (key - SDL_SCANCODE_1);
    switch (key) {
    case SDL_SCANCODE_0: return SDLK_0;
    case SDL_SCANCODE_MINUS: return SDLK_MINUS;
    case SDL_SCANCODE_EQUALS: return SDLK_EQUALS;
    case SDL_SCANCODE_LEFTBRACKET: return SDLK_LEFTBRACKET;
    case SDL_SCANCODE_RIGHTBRACKET: return SDLK_RIGHTBRACKET;
    case SDL_SCANCODE_BACKSLASH: return SDLK_BACKSLASH;
    case SDL_SCANCODE_SEMICOLON: return SDLK_SEMICOLON;
    case SDL_SCANCODE_APOSTROPHE: return SDLK_QUOTE;
    case SDL_SCANCODE_GRAVE: return SDLK_BACKQUOTE;
    case SDL_SCANCODE_COMMA: return SDLK_COMMA;
    case SDL_SCANCODE_PERIOD: return SDLK_PERIOD;
    case SDL_SCANCODE_SLASH: return SDLK_SLASH;
    case SDL_SCANCODE_SPACE: return SDLK_SPACE;
    // Keys without a case here get SDL's scancode bit set in their symbol, so that it cannot be
    // mistaken for a character.
    default: return SDL_SCANCODE_TO_KEYCODE(key);
    }
}

// Builds a key event from zeroed memory. The state field follows from the type, so the two cannot
// disagree; mod is the modifier state the event itself reports, which for the release of a
// modifier no longer includes that modifier.
SDL_Event keyEvent(Uint32 type, SDL_Scancode key, Uint16 mod, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = sym;
    event.key.keysym.mod = mod;
    return event;
}

SDL_Event textEvent(const std::string& text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // std::string::copy writes no terminator. The event is zeroed and the last byte is left out of
    // the copy, so the text stays terminated even when it fills the field.
    text.copy(event.text.text, sizeof event.text.text - 1);
    return event;
}

// One key press as the window sends it: the key down, its text if it types any, the key up.
struct Press {
    // NOLINTNEXTLINE(google-explicit-constructor): a bare key reads best in the tables
    Press(SDL_Scancode pressed, Uint16 modifiers = KMOD_NONE, std::string typedText = {},
          SDL_Keycode layoutSymbol = 0, bool repeated = false)
        : key(pressed), mod(modifiers), text(std::move(typedText)), sym(layoutSymbol),
          repeat(repeated) {}

    SDL_Scancode key;
    // Goes into the key down and the key up alike. A modifier named here is only a state: no key
    // event of its own is sent for it.
    Uint16 mod;
    std::string text; // what SDL_TEXTINPUT carries right after the key down
    SDL_Keycode sym;  // 0: the US symbol of the key
    // A repeated press sends no key up, since the key is still held.
    bool repeat;
};

// Lays the presses out in the order a window gets them. Text has to come directly after its own
// key down and before the key up, because the translator joins the two into one pair.
std::vector<SDL_Event> eventsOf(const std::vector<Press>& presses) {
    std::vector<SDL_Event> events;
    for (const Press& press : presses) {
        // Symbol 0 is taken to mean the US one, so a Press cannot ask for an event whose symbol
        // really is 0; altNumber builds its events directly for that.
        const SDL_Keycode sym = press.sym != 0 ? press.sym : usSymbol(press.key);
        events.push_back(keyEvent(SDL_KEYDOWN, press.key, press.mod, sym, press.repeat ? 1 : 0));
        if (!press.text.empty()) events.push_back(textEvent(press.text));
        // In a run of repeats the last press is given without the flag and releases the key. "held
        // key repeats" thus becomes three key downs, each with its text, and one key up: seven
        // events for three pairs.
        if (!press.repeat) events.push_back(keyEvent(SDL_KEYUP, press.key, press.mod, sym));
    }
    return events;
}

// Runs the events through a new translator, so that no held Alt or waiting key carries over from
// one case to the next. The translator writes into the queue it is given, which is therefore
// declared first and outlives it.
std::vector<KeyPair> translate(const std::vector<SDL_Event>& events) {
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue);
    // The result of keyInputFromSdl is dereferenced without a check, so the list may hold only
    // events that give an input: key down, key up and text.
    for (const SDL_Event& event : events)
        translator.handle(*keyInputFromSdl(event));
    // Closes the batch. Text that arrives after this call no longer joins an earlier key, as
    // KeyAndItsTextAreOneKeyAcrossPumps checks.
    translator.endOfEvents();
    return {queue.begin(), queue.end()};
}

std::vector<KeyPair> translate(const std::vector<Press>& presses) {
    return translate(eventsOf(presses));
}

// One row of the table: the presses go through a single translator in order, and its queue must
// then hold exactly the pairs. The two lists need not be equally long: Ctrl+1 gives no pair, and a
// dead key followed by a gives one.
struct KeyCase {
    const char* name;
    std::vector<Press> presses;
    // Each pair is the character and then the scan code, so {97, 30} is 'a' from the A key.
    // Character 0 or 224 marks a key that types no character.
    std::vector<KeyPair> pairs;
};

// These stand for the left-hand keys. Right Alt is written out as KMOD_RALT where it is used,
// because it may act as AltGr.
constexpr Uint16 shift = KMOD_LSHIFT;
constexpr Uint16 ctrl = KMOD_LCTRL;
constexpr Uint16 alt = KMOD_LALT;
constexpr Uint16 numLock = KMOD_NUM;

// Declared ahead because keyCases, which adds the function keys to these rows, comes before the
// long table.
std::vector<KeyCase> fixedCases();

// The keys as a US keyboard types them, with what the X11 driver sends as text. Every extended
// key the Keyboard knows is typed by at least one of these (checked below).
const std::vector<KeyCase>& keyCases() {
    // Built once on the first call and then shared by the tests that walk through it, which get a
    // reference and no copy.
    static const std::vector<KeyCase> cases = [] {
        std::vector<KeyCase> all = fixedCases();
        // F1...F10, alone and with Shift, Ctrl and Alt: four scan codes of their own each.
        for (int n = 1; n <= 10; ++n) {
            // SDL numbers F1 to F12 in a row, but the scan codes of F11 and F12 do not continue
            // those of F10, so those two have a row of their own in fixedCases.
            const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + n - 1);
            // Takes the code F1 has in a column and steps on to key n. For F10 the four columns
            // give 68, 93, 103 and 113, each one short of or below the start of the next range.
            const auto scan = [n](int first) { return KeyPair{0, std::uint8_t(first + n - 1)}; };
            all.push_back({"function key",
                           {{key}, {key, shift}, {key, ctrl}, {key, alt}},
                           {scan(59), scan(84), scan(94), scan(104)}});
        }
        return all;
    }();
    return cases;
}

// The scan code does not always belong to the key pressed. When text decides, it does: the German
// Z row presses the US Z key, types y and keeps 44. Under Ctrl or Alt the layout's letter decides
// both halves: German Ctrl+Z presses the US Y key, whose own code is 21, and still gives {26, 44}.
std::vector<KeyCase> fixedCases() {
    // Right Alt is told apart by the text that comes with it. With X it brings the key's own "x"
    // and counts as Alt, giving {0, 45}; with Q it brings "@", which is not the key's symbol, and
    // counts as AltGr, giving {64, 16}. Rows with Ctrl or left Alt often carry text as well, to
    // check that it does not become a second pair.
    return {
        // Characters come from the text, with the physical key's scan code.
        {"a", {{SDL_SCANCODE_A, 0, "a"}}, {{97, 30}}},
        {"z", {{SDL_SCANCODE_Z, 0, "z"}}, {{122, 44}}},
        {"Shift+A", {{SDL_SCANCODE_A, shift, "A"}}, {{65, 30}}},
        {"Shift+H reads like Up", {{SDL_SCANCODE_H, shift, "H"}}, {{72, 35}}},
        {"CapsLock a", {{SDL_SCANCODE_A, KMOD_CAPS, "A"}}, {{65, 30}}},
        {"Shift+1", {{SDL_SCANCODE_1, shift, "!"}}, {{33, 2}}},
        {"2 and Shift+2",
         {{SDL_SCANCODE_2, 0, "2"}, {SDL_SCANCODE_2, shift, "@"}},
         {{50, 3}, {64, 3}}},
        {"semicolon", {{SDL_SCANCODE_SEMICOLON, 0, ";"}}, {{59, 39}}},
        {"Shift+apostrophe", {{SDL_SCANCODE_APOSTROPHE, shift, "\""}}, {{34, 40}}},
        {"Space and Ctrl+Space",
         {{SDL_SCANCODE_SPACE, 0, " "}, {SDL_SCANCODE_SPACE, ctrl}},
         {{32, 57}, {32, 57}}},
        {"102nd key", {{SDL_SCANCODE_NONUSBACKSLASH, 0, "\\"}}, {{92, 86}}},
        // Ctrl with letters gives 1...26; with a few other keys the other control codes.
        {"Ctrl+C", {{SDL_SCANCODE_C, ctrl}}, {{3, 46}}},
        {"Ctrl+Shift+C", {{SDL_SCANCODE_C, ctrl | shift}}, {{3, 46}}},
        {"Ctrl+M is Enter's character", {{SDL_SCANCODE_M, ctrl}}, {{13, 50}}},
        {"Ctrl+2 is NUL", {{SDL_SCANCODE_2, ctrl, "2"}}, {{0, 3}}},
        {"Ctrl+6", {{SDL_SCANCODE_6, ctrl, "6"}}, {{30, 7}}},
        {"Ctrl+minus", {{SDL_SCANCODE_MINUS, ctrl, "-"}}, {{31, 12}}},
        {"Ctrl+[ ] \\",
         {{SDL_SCANCODE_LEFTBRACKET, ctrl},
          {SDL_SCANCODE_RIGHTBRACKET, ctrl},
          {SDL_SCANCODE_BACKSLASH, ctrl}},
         {{27, 26}, {29, 27}, {28, 43}}},
        {"Ctrl+1 stores nothing", {{SDL_SCANCODE_1, ctrl, "1"}}, {}},
        // Control keys.
        {"Enter", {{SDL_SCANCODE_RETURN}}, {{13, 28}}},
        {"Ctrl+Enter", {{SDL_SCANCODE_RETURN, ctrl}}, {{10, 28}}},
        {"keypad Enter", {{SDL_SCANCODE_KP_ENTER}}, {{13, 224}}},
        {"Esc", {{SDL_SCANCODE_ESCAPE}}, {{27, 1}}},
        {"Backspace", {{SDL_SCANCODE_BACKSPACE}}, {{8, 14}}},
        {"Ctrl+Backspace", {{SDL_SCANCODE_BACKSPACE, ctrl}}, {{127, 14}}},
        {"Tab", {{SDL_SCANCODE_TAB}}, {{9, 15}}},
        {"Shift+Tab", {{SDL_SCANCODE_TAB, shift}}, {{0, 15}}},
        {"Ctrl+Tab", {{SDL_SCANCODE_TAB, ctrl}}, {{0, 148}}},
        {"Alt+Esc Alt+Backspace Alt+[",
         {{SDL_SCANCODE_ESCAPE, alt},
          {SDL_SCANCODE_BACKSPACE, alt},
          {SDL_SCANCODE_LEFTBRACKET, alt, "["}},
         {{0, 1}, {0, 14}, {0, 26}}},
        // Alt with letters and the digit row.
        {"Alt+X", {{SDL_SCANCODE_X, alt, "x"}}, {{0, 45}}},
        {"Alt+1 Alt+0 Alt+- Alt+=",
         {{SDL_SCANCODE_1, alt, "1"},
          {SDL_SCANCODE_0, alt, "0"},
          {SDL_SCANCODE_MINUS, alt, "-"},
          {SDL_SCANCODE_EQUALS, alt, "="}},
         {{0, 120}, {0, 129}, {0, 130}, {0, 131}}},
        {"Alt+2...9",
         {{SDL_SCANCODE_2, alt, "2"},
          {SDL_SCANCODE_3, alt, "3"},
          {SDL_SCANCODE_4, alt, "4"},
          {SDL_SCANCODE_5, alt, "5"},
          {SDL_SCANCODE_6, alt, "6"},
          {SDL_SCANCODE_7, alt, "7"},
          {SDL_SCANCODE_8, alt, "8"},
          {SDL_SCANCODE_9, alt, "9"}},
         {{0, 121}, {0, 122}, {0, 123}, {0, 124}, {0, 125}, {0, 126}, {0, 127}, {0, 128}}},
        {"US Right Alt is Alt", {{SDL_SCANCODE_X, KMOD_RALT, "x"}}, {{0, 45}}},
        // The separate cursor block: 224 and the keypad key's scan code.
        {"cursor keys",
         {{SDL_SCANCODE_UP}, {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_LEFT}, {SDL_SCANCODE_RIGHT}},
         {{224, 72}, {224, 80}, {224, 75}, {224, 77}}},
        {"editing keys",
         {{SDL_SCANCODE_HOME},
          {SDL_SCANCODE_END},
          {SDL_SCANCODE_PAGEUP},
          {SDL_SCANCODE_PAGEDOWN},
          {SDL_SCANCODE_INSERT},
          {SDL_SCANCODE_DELETE}},
         {{224, 71}, {224, 79}, {224, 73}, {224, 81}, {224, 82}, {224, 83}}},
        {"Shift and NumLock leave the cursor block alone",
         {{SDL_SCANCODE_UP, shift}, {SDL_SCANCODE_HOME, numLock}},
         {{224, 72}, {224, 71}}},
        {"Ctrl with the cursor block",
         {{SDL_SCANCODE_LEFT, ctrl},
          {SDL_SCANCODE_RIGHT, ctrl},
          {SDL_SCANCODE_HOME, ctrl},
          {SDL_SCANCODE_END, ctrl},
          {SDL_SCANCODE_PAGEUP, ctrl},
          {SDL_SCANCODE_PAGEDOWN, ctrl},
          {SDL_SCANCODE_UP, ctrl},
          {SDL_SCANCODE_DELETE, ctrl}},
         {{224, 115},
          {224, 116},
          {224, 119},
          {224, 117},
          {224, 132},
          {224, 118},
          {224, 141},
          {224, 147}}},
        {"Alt+Up", {{SDL_SCANCODE_UP, alt}}, {{0, 152}}},
        // The numeric keypad: its digit text is never a second key.
        {"keypad without NumLock",
         {{SDL_SCANCODE_KP_8},
          {SDL_SCANCODE_KP_5},
          {SDL_SCANCODE_KP_1},
          {SDL_SCANCODE_KP_7},
          {SDL_SCANCODE_KP_9},
          {SDL_SCANCODE_KP_3},
          {SDL_SCANCODE_KP_0},
          {SDL_SCANCODE_KP_PERIOD}},
         {{0, 72}, {0, 76}, {0, 79}, {0, 71}, {0, 73}, {0, 81}, {0, 82}, {0, 83}}},
        {"keypad with NumLock",
         {{SDL_SCANCODE_KP_8, numLock, "8"},
          {SDL_SCANCODE_KP_5, numLock, "5"},
          {SDL_SCANCODE_KP_PERIOD, numLock, "."}},
         {{56, 72}, {53, 76}, {46, 83}}},
        {"Shift swaps NumLock",
         {{SDL_SCANCODE_KP_8, numLock | shift}, {SDL_SCANCODE_KP_8, shift, "8"}},
         {{0, 72}, {56, 72}}},
        {"Ctrl with the keypad",
         {{SDL_SCANCODE_KP_4, ctrl | numLock},
          {SDL_SCANCODE_KP_6, ctrl},
          {SDL_SCANCODE_KP_7, ctrl},
          {SDL_SCANCODE_KP_1, ctrl},
          {SDL_SCANCODE_KP_9, ctrl},
          {SDL_SCANCODE_KP_3, ctrl}},
         {{0, 115}, {0, 116}, {0, 119}, {0, 117}, {0, 132}, {0, 118}}},
        {"keypad operators",
         {{SDL_SCANCODE_KP_DIVIDE, numLock, "/"},
          {SDL_SCANCODE_KP_MULTIPLY, 0, "*"},
          {SDL_SCANCODE_KP_MINUS, 0, "-"},
          {SDL_SCANCODE_KP_PLUS, 0, "+"}},
         {{47, 224}, {42, 55}, {45, 74}, {43, 78}}},
        {"Alt+keypad minus", {{SDL_SCANCODE_KP_MINUS, alt, "-"}}, {{0, 74}}},
        // Function keys.
        {"F11 and F12 with Shift, Ctrl, Alt",
         {{SDL_SCANCODE_F11},
          {SDL_SCANCODE_F12},
          {SDL_SCANCODE_F11, shift},
          {SDL_SCANCODE_F12, shift},
          {SDL_SCANCODE_F11, ctrl},
          {SDL_SCANCODE_F12, ctrl},
          {SDL_SCANCODE_F11, alt},
          {SDL_SCANCODE_F12, alt}},
         {{0, 133}, {0, 134}, {0, 135}, {0, 136}, {0, 137}, {0, 138}, {0, 139}, {0, 140}}},
        // Special keys.
        {"Ctrl+Pause is the break key", {{SDL_SCANCODE_PAUSE, ctrl}}, {{0, 0}}},
        {"Ctrl+ScrollLock is the break key", {{SDL_SCANCODE_SCROLLLOCK, ctrl}}, {{0, 0}}},
        {"Pause and PrintScreen alone store nothing",
         {{SDL_SCANCODE_PAUSE}, {SDL_SCANCODE_PRINTSCREEN}, {SDL_SCANCODE_PRINTSCREEN, shift}},
         {}},
        {"Ctrl+PrintScreen", {{SDL_SCANCODE_PRINTSCREEN, ctrl}}, {{0, 114}}},
        {"modifiers, locks and media keys store nothing",
         {{SDL_SCANCODE_LSHIFT},
          {SDL_SCANCODE_RCTRL},
          {SDL_SCANCODE_LGUI},
          {SDL_SCANCODE_CAPSLOCK},
          {SDL_SCANCODE_NUMLOCKCLEAR},
          {SDL_SCANCODE_AUDIONEXT},
          {SDL_SCANCODE_F13}},
         {}},
        // Auto-repeat: each repeated key down is a key press of its own.
        {"held key repeats",
         {{SDL_SCANCODE_X, 0, "x", 0, true},
          {SDL_SCANCODE_X, 0, "x", 0, true},
          {SDL_SCANCODE_X, 0, "x"}},
         {{120, 45}, {120, 45}, {120, 45}}},
        {"held arrow repeats",
         {{SDL_SCANCODE_RIGHT, 0, "", 0, true}, {SDL_SCANCODE_RIGHT, 0, "", 0, true}},
         {{224, 77}, {224, 77}}},
        // Other layouts: the text decides the character, the layout's letter decides Ctrl and
        // Alt (a German keyboard has Z where the US one has Y).
        {"German Z key types y", {{SDL_SCANCODE_Z, 0, "y", SDLK_y}}, {{121, 44}}},
        {"German Ctrl+Z", {{SDL_SCANCODE_Y, ctrl, "", SDLK_z}}, {{26, 44}}},
        {"German Alt+Z", {{SDL_SCANCODE_Y, alt, "z", SDLK_z}}, {{0, 44}}},
        {"AltGr+Q types @", {{SDL_SCANCODE_Q, KMOD_RALT, "@"}}, {{64, 16}}},
        {"AltGr+7 types {", {{SDL_SCANCODE_7, KMOD_RALT, "{"}}, {{123, 8}}},
        {"AltGr+E types the euro sign, which has no glyph", {{SDL_SCANCODE_E, KMOD_RALT, "€"}}, {}},
        {"German o umlaut", {{SDL_SCANCODE_SEMICOLON, 0, "ö", 0xF6}}, {{148, 39}}},
        {"dead key, then a",
         {{SDL_SCANCODE_EQUALS, 0, "", 0x40000000}, {SDL_SCANCODE_A, 0, "á"}},
         {{160, 30}}},
    };
}

TEST(WindowKeys, EveryKeyGivesTheServicesPairOnce) {
    for (const KeyCase& keyCase : keyCases()) {
        // The whole queue is compared, so a key that is typed twice fails just as one that is
        // lost.
        EXPECT_EQ(translate(keyCase.presses), keyCase.pairs) << keyCase.name;
    }
}

// Gathers the scan codes of the extended keys that the presses produce, then asks the Keyboard
// about each possible code and expects those it knows to be among them. A typed code that the
// Keyboard does not know is no failure here.
TEST(WindowKeys, EveryExtendedKeyOfTheKeyboardCanBeTyped) {
    std::set<int> typed;
    for (const KeyCase& keyCase : keyCases()) {
        for (const KeyPair pair : translate(keyCase.presses)) {
            const auto event = classifyKeyPair(pair);
            // The kind matters because characters and scan codes share the same numbers: Shift+H
            // gives character 72, which is also the scan code of Up, and must not count as Up.
            if (event && event->kind == KeyEvent::Kind::Extended) typed.insert(event->code);
        }
    }
    // The table has Alt with only a few letters, so the whole alphabet is added here.
    for (int letter = 0; letter < 26; ++letter) {
        const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + letter);
        for (const KeyPair pair : translate({{key, alt, std::string(1, char('a' + letter))}})) {
            // The kind needs no check here: Alt with a letter gives character 0, as
            // CtrlAndAltWithEveryLetter makes sure.
            if (const auto event = classifyKeyPair(pair)) typed.insert(event->code);
        }
    }
    // Code 0 is left out because the pair {0, 0} is the break key. The counter is an int, since an
    // 8-bit one would wrap before it reached 256.
    for (int scan = 1; scan < 256; ++scan) {
        if (extendedKeyGroup(static_cast<std::uint8_t>(scan))) {
            EXPECT_TRUE(typed.contains(scan)) << "no key types the extended key " << scan;
        }
    }
}

TEST(WindowKeys, CtrlAndAltWithEveryLetter) {
    for (int letter = 0; letter < 26; ++letter) {
        const auto key = static_cast<SDL_Scancode>(SDL_SCANCODE_A + letter);
        // The expected scan code is read from the key table, so this test shows that the
        // translator agrees with the table. The numbers themselves are pinned by the rows of
        // fixedCases, such as 30 for A and 44 for Z.
        const std::uint8_t make = pcKeyRow(physicalKeyFromSdl(key))->makeCode;
        const std::string lower(1, static_cast<char>('a' + letter));
        // Ctrl gives the letter's place in the alphabet: A is 0 + 1 = 1 and Z is 25 + 1 = 26.
        EXPECT_EQ(translate({{key, ctrl}}),
                  (std::vector<KeyPair>{{std::uint8_t(letter + 1), make}}))
            << lower;
        // The Alt press brings its letter as text, and that text must not be queued after the
        // pair.
        EXPECT_EQ(translate({{key, alt, lower}}), (std::vector<KeyPair>{{0, make}})) << lower;
        EXPECT_EQ(translate({{key, 0, lower}}),
                  (std::vector<KeyPair>{{static_cast<std::uint8_t>('a' + letter), make}}));
    }
}

// With --undo the translator types Ctrl+Y's pair for Ctrl+Shift+Z, the layout's Z (the German
// layout's Z is the key of the US Y), and leaves Ctrl+Z, Ctrl+Alt+Shift+Z and, without the option,
// Ctrl+Shift+Z as the service gives them.
TEST(WindowKeys, CtrlShiftZRedoesWhenAsked) {
    // The same steps as translate, but with the option switched on before the first event.
    const auto redo = [](const std::vector<Press>& presses) {
        std::deque<KeyPair> queue;
        KeyTranslator translator(queue);
        translator.redoWithCtrlShiftZ();
        for (const SDL_Event& event : eventsOf(presses))
            translator.handle(*keyInputFromSdl(event));
        translator.endOfEvents();
        return std::vector<KeyPair>(queue.begin(), queue.end());
    };
    // 25 is Y's place in the alphabet and 21 the scan code of the US Y key; for Z below they are
    // 26 and 44.
    const std::vector<KeyPair> ctrlY{{25, 21}};
    const std::vector<KeyPair> ctrlZ{{26, 44}};
    EXPECT_EQ(redo({{SDL_SCANCODE_Z, ctrl | shift}}), ctrlY);
    // The key pressed is the US Y and only its symbol says z, so a test of the physical key would
    // miss this one.
    EXPECT_EQ(redo({{SDL_SCANCODE_Y, ctrl | shift, {}, SDLK_z}}), ctrlY) << "German layout";
    EXPECT_EQ(redo({{SDL_SCANCODE_Z, ctrl}}), ctrlZ);
    // This pins only that the chord is not taken for redo, not which pair it gives.
    EXPECT_NE(redo({{SDL_SCANCODE_Z, ctrl | shift | alt}}), ctrlY);
    EXPECT_EQ(translate({{SDL_SCANCODE_Z, ctrl | shift}}), ctrlZ) << "without --undo";
}

TEST(WindowKeys, TableFollowsCapsLockAndNumLockWithoutText) {
    // The table alone, as used for keys whose text is not taken.
    const auto pair = [](SDL_Scancode key, Uint16 mod, SDL_Keycode sym) {
        // Asks the table directly, with no translator and no text event. The answer is optional,
        // which is how a key without a pair shows up in the last check.
        return pcKeyPair(physicalKeyFromSdl(key), modifiersFromSdl(mod),
                         static_cast<char32_t>(sym));
    };
    EXPECT_EQ(pair(SDL_SCANCODE_A, KMOD_CAPS, SDLK_a), (KeyPair{65, 30}));
    // Shift undoes CapsLock on a letter, so the small 'a' comes back: 97 instead of 65.
    EXPECT_EQ(pair(SDL_SCANCODE_A, KMOD_CAPS | shift, SDLK_a), (KeyPair{97, 30}));
    // CapsLock acts on letters only; the digit row still gives '1', which is 49.
    EXPECT_EQ(pair(SDL_SCANCODE_1, KMOD_CAPS, SDLK_1), (KeyPair{49, 2}));
    // With NumLock the key is the digit '2', character 50. Without it the same key is Down, with
    // character 0 and an unchanged scan code of 80.
    EXPECT_EQ(pair(SDL_SCANCODE_KP_2, numLock, 0), (KeyPair{50, 80}));
    EXPECT_EQ(pair(SDL_SCANCODE_KP_2, 0, 0), (KeyPair{0, 80}));
    EXPECT_EQ(pair(SDL_SCANCODE_AUDIOPLAY, 0, 0), std::nullopt);
}

TEST(WindowKeys, AltEnterTogglesFullScreenAndIsNeverQueued) {
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue);
    for (const SDL_Event& event : eventsOf({{SDL_SCANCODE_RETURN, alt}}))
        translator.handle(*keyInputFromSdl(event));
    translator.endOfEvents();
    EXPECT_TRUE(translator.takeFullScreenToggle());
    // Taking the toggle also clears it, so one Alt+Enter switches the screen once however often
    // the window asks.
    EXPECT_FALSE(translator.takeFullScreenToggle());
    // Keypad Enter does the same; holding the key toggles only once.
    for (const SDL_Event& event :
         eventsOf({{SDL_SCANCODE_KP_ENTER, KMOD_RALT}, {SDL_SCANCODE_RETURN, alt, "", 0, true}})) {
        translator.handle(*keyInputFromSdl(event));
    }
    translator.endOfEvents();
    // The keypad press asked for this toggle, and it must still be waiting after the repeated
    // Enter that followed.
    EXPECT_TRUE(translator.takeFullScreenToggle());
    // The queue was never cleared, so this covers the first Alt+Enter as well as the later two.
    EXPECT_TRUE(queue.empty());
}

// Alt held while keypad digits are typed enters the character with that number on release.
std::vector<SDL_Event> altNumber(std::initializer_list<SDL_Scancode> digits, Uint16 lockState = 0) {
    // Gives the Alt key down, a down and an up for each digit, and the Alt key up that ends the
    // number. lockState is added to each event's modifiers, so the same number can be typed with
    // NumLock on.
    std::vector<SDL_Event> events;
    events.push_back(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT | lockState, SDLK_LALT));
    for (const SDL_Scancode digit : digits) {
        // The symbol is 0, so the digit can be known only by its physical key.
        events.push_back(keyEvent(SDL_KEYDOWN, digit, KMOD_LALT | lockState, 0));
        // The text says 9 whichever digit is pressed. Reading the number from the text would turn
        // 65 into something else and fail the test.
        if (lockState & KMOD_NUM) events.push_back(textEvent("9")); // any digit text is dropped
        events.push_back(keyEvent(SDL_KEYUP, digit, KMOD_LALT | lockState, 0));
    }
    // On release SDL reports the modifiers as they are after it: Alt no longer held.
    events.push_back(keyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, lockState, SDLK_LALT));
    return events;
}

TEST(WindowKeys, AltWithKeypadDigitsTypesThatCharacterOnRelease) {
    using P = std::vector<KeyPair>;
    // The digits build up a decimal number, 1, then 12, then 128. The pair has scan code 0 because
    // no single key stands for the character.
    EXPECT_EQ(translate(altNumber({SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_8})),
              (P{{128, 0}}));
    EXPECT_EQ(translate(altNumber({SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_5}, KMOD_NUM)), (P{{65, 0}}));
    // 253 reaches the Keyboard, which discards it; the number counts modulo 256.
    const P twoFiftyThree =
        translate(altNumber({SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_3}));
    EXPECT_EQ(twoFiftyThree, (P{{253, 0}}));
    EXPECT_EQ(classifyKeyPair(twoFiftyThree[0]), std::nullopt);
    // 300 is past the last character, and 300 - 256 leaves 44.
    EXPECT_EQ(translate(altNumber({SDL_SCANCODE_KP_3, SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_0})),
              (P{{44, 0}}));
    // Alt pressed and released with no digit, or with the number 0, types nothing.
    EXPECT_EQ(translate(altNumber({})), P{});
    EXPECT_EQ(translate(altNumber({SDL_SCANCODE_KP_0})), P{});
}

TEST(WindowKeys, AltNumberWaitsForTheLastAltAndIsForgottenOnFocusLoss) {
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue);
    // SDL reports each held Alt as its own bit, so the event that releases the right one can still
    // show the left one as held.
    const Uint16 both = KMOD_LALT | KMOD_RALT;
    for (const SDL_Event& event : {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT, SDLK_LALT),
                                   keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RALT, both, SDLK_RALT),
                                   keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_7, both, 0),
                                   keyEvent(SDL_KEYUP, SDL_SCANCODE_RALT, KMOD_LALT, SDLK_RALT)}) {
        translator.handle(*keyInputFromSdl(event));
    }
    translator.endOfEvents();
    EXPECT_TRUE(queue.empty()) << "left Alt is still held";
    // This release leaves no Alt held, so the 7 typed while both were down is entered now.
    translator.handle(*keyInputFromSdl(keyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, 0, SDLK_LALT)));
    EXPECT_EQ(queue, (std::deque<KeyPair>{{7, 0}}));

    // The same translator goes on, to show that the finished number leaves nothing behind.
    queue.clear();
    translator.handle(
        *keyInputFromSdl(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT, SDLK_LALT)));
    translator.handle(*keyInputFromSdl(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_9, KMOD_LALT, 0)));
    // The release of Alt may go to another window, so the 9 typed so far has to be dropped here.
    // If it were kept, the next plain press and release of Alt would enter {9, 0}.
    translator.focusLost();
    translator.handle(
        *keyInputFromSdl(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT, KMOD_LALT, SDLK_LALT)));
    translator.handle(*keyInputFromSdl(keyEvent(SDL_KEYUP, SDL_SCANCODE_LALT, 0, SDLK_LALT)));
    translator.endOfEvents();
    EXPECT_TRUE(queue.empty());
}

TEST(WindowKeys, TextWithoutAKeyIsTypedWithScanCodeZero) {
    using P = std::vector<KeyPair>;
    // Sends a text event with no key down before it, so there is no key to lend the pair a scan
    // code.
    const auto typed = [](const std::string& text) { return translate({textEvent(text)}); };
    EXPECT_EQ(typed("é"), (P{{130, 0}}));
    // One text event may hold several characters; each becomes a pair, in the order of the text.
    EXPECT_EQ(typed("ü£"), (P{{129, 0}, {156, 0}}));
    EXPECT_EQ(typed("€x"), (P{{'x', 0}})) << "no glyph, dropped";
    // 224 (alpha) comes with scan code 0, so the Keyboard discards it rather than reading an
    // extended key.
    EXPECT_EQ(typed("α"), (P{{224, 0}}));
    EXPECT_EQ(classifyKeyPair({224, 0}), std::nullopt);
    EXPECT_EQ(typed("\xC3"), P{}) << "a cut-off sequence";
    // The literal is split because a hex escape takes in every hex digit that follows, and 'a' is
    // one. The invalid byte is skipped alone and the letter after it is still typed.
    EXPECT_EQ(typed("\xFF"
                    "a"),
              (P{{'a', 0}}));
}

TEST(WindowKeys, KeyAndItsTextAreOneKeyAcrossPumps) {
    // A key whose text has not arrived when the events run out gives nothing; the text, when it
    // comes, is typed on its own: still one character.
    std::deque<KeyPair> queue;
    KeyTranslator translator(queue);
    translator.handle(*keyInputFromSdl(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_K, 0, SDLK_k)));
    // Ends the batch between the key down and its text, as when the two are fetched in separate
    // rounds.
    translator.endOfEvents();
    EXPECT_TRUE(queue.empty());
    translator.handle(*keyInputFromSdl(textEvent("k")));
    translator.handle(*keyInputFromSdl(keyEvent(SDL_KEYUP, SDL_SCANCODE_K, 0, SDLK_k)));
    translator.endOfEvents();
    // The scan code is 0 and not that of K, since the key was given up when its batch ended.
    EXPECT_EQ(queue, (std::deque<KeyPair>{{'k', 0}}));
}

TEST(WindowKeys, FullQueueDropsNewKeys) {
    std::deque<KeyPair> queue;
    // The 2 is the most pairs the queue may hold.
    KeyTranslator translator(queue, 2);
    for (const SDL_Event& event :
         eventsOf({{SDL_SCANCODE_UP}, {SDL_SCANCODE_DOWN}, {SDL_SCANCODE_LEFT}})) {
        translator.handle(*keyInputFromSdl(event));
    }
    // The first two keys stay and the third is lost, so a full queue never pushes out what was
    // typed earlier. The arrows bring no text and are queued at once, without endOfEvents.
    EXPECT_EQ(queue, (std::deque<KeyPair>{{224, 72}, {224, 80}}));
}

TEST(Cp437, PrintableAsciiAndTheUpperHalf) {
    EXPECT_EQ(cp437FromUnicode(U' '), 32);
    EXPECT_EQ(cp437FromUnicode(U'~'), 126);
    // Above ASCII the two numberings part: this letter is 199 in Unicode and 128 in code page 437.
    EXPECT_EQ(cp437FromUnicode(U'\u00C7'), 128);
    EXPECT_EQ(cp437FromUnicode(U'\u00DF'), 225);
    EXPECT_EQ(cp437FromUnicode(U'\u00A0'), 255);
    EXPECT_EQ(cp437FromUnicode(U'\u2592'), 177);
    // Control characters have no place in this mapping, though 127 lies right after the last
    // printable one.
    EXPECT_EQ(cp437FromUnicode(U'\x7F'), std::nullopt);
    EXPECT_EQ(cp437FromUnicode(U'\t'), std::nullopt);
    // The code page has no euro sign, which is why the tests above expect it to be dropped.
    EXPECT_EQ(cp437FromUnicode(U'\u20AC'), std::nullopt);
}

} // namespace
} // namespace quildot
