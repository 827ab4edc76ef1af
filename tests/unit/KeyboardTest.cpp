/*
 * Checks the path from raw key pairs to what the program reads. One test puts pairs straight
 * through the classification; the others queue keys, pointer events or console bytes in fakes and
 * take them out through the keyboard object. Its reading calls draw on the same queue, so each
 * expectation depends on what the calls before it consumed. The end of input shows as a ProgramEnd
 * exception, or as an event of its own from nextKey().
 */
#include "runtime/Termination.h"
#include "support/EditorHarness.h"

#include <gtest/gtest.h>

namespace quildot::testing {
namespace {

using Kind = KeyEvent::Kind;
using Group = KeyEvent::Group;

// An empty event means that the pair is discarded.
struct ClassifyCase {
    KeyPair pair;
    std::optional<KeyEvent> event;
};

// Order matters where a pair could fit several rules. {0, 0} is the break key, not an extended key
// with scan code 0, while {224, 0} is discarded. {224, 72} counts as extended because of its first
// byte, but {13, 224} is character 13, as 224 in the second place has no such meaning. The table
// also probes gaps in the groups: 68 and 133 are function keys, 84 and 113 between them are not.
TEST(KeyClassification, FollowsTheRulesInOrder) {
    const auto ch = [](std::uint8_t c) { return KeyEvent{Kind::Character, c, Group::None}; };
    const auto ext = [](std::uint8_t s, Group g) { return KeyEvent{Kind::Extended, s, g}; };
    const ClassifyCase cases[] = {
        {{0, 0}, KeyEvent{Kind::Break, 0, Group::None}},
        {{0, 72}, ext(72, Group::Editing)},
        {{224, 72}, ext(72, Group::Editing)}, // the separate cursor block
        {{240, 83}, ext(83, Group::Editing)},
        {{224, 0}, std::nullopt},
        {{240, 0}, std::nullopt},
        {{253, 0x20}, std::nullopt},           // 253 never comes through
        {{0, 59}, ext(59, Group::Function)},   // F1
        {{0, 68}, ext(68, Group::Function)},   // F10
        {{0, 133}, ext(133, Group::Function)}, // F11
        {{0, 140}, ext(140, Group::Function)}, // Alt+F12
        {{0, 16}, ext(16, Group::Function)},   // Alt+Q
        {{0, 30}, ext(30, Group::Function)},   // Alt+A
        {{0, 50}, ext(50, Group::Function)},   // Alt+M
        {{0, 3}, ext(3, Group::Other)},        // Ctrl+2
        {{0, 15}, ext(15, Group::Other)},      // Shift+Tab
        {{0, 81}, ext(81, Group::Other)},      // PgDn
        {{0, 84}, ext(84, Group::Other)},      // Shift+F1
        {{0, 113}, ext(113, Group::Other)},    // Alt+F10
        {{0, 119}, ext(119, Group::Editing)},  // Ctrl+Home
        {{0, 120}, ext(120, Group::Other)},    // Alt+1
        {{0, 132}, ext(132, Group::Other)},    // Ctrl+PgUp
        {{0, 1}, std::nullopt},                // Alt+Esc
        {{0, 14}, std::nullopt},               // Alt+Backspace
        {{0, 28}, std::nullopt},               // Alt+Enter
        {{0, 76}, std::nullopt},               // keypad 5 without NumLock
        {{0, 74}, std::nullopt},
        {{0, 78}, std::nullopt},
        {{0, 141}, std::nullopt}, // Ctrl+Up
        {{0, 255}, std::nullopt},
        {{13, 28}, ch(13)},
        {{13, 224}, ch(13)}, // keypad Enter is the same character
        {{3, 46}, ch(3)},    // Ctrl+C is a character
        {{128, 0}, ch(128)},
        {{254, 0}, ch(254)},
        {{255, 0}, ch(255)},
    };
    for (const auto& [pair, event] : cases) {
        EXPECT_EQ(classifyKeyPair(pair), event) << int(pair.character) << "," << int(pair.scanCode);
    }
}

// The keyboard is built on the two fakes, so it is declared after them: members are constructed in
// this order and destroyed in reverse.
class KeyReading : public ::testing::Test {
protected:
    ScriptedBackend backend;
    FakeConsole console;
    Keyboard keyboard{backend, console};
};

TEST_F(KeyReading, PollNeverWaitsAndSkipsDiscardedAndBreakKeys) {
    EXPECT_EQ(keyboard.poll(), "");
    // The two unwanted keys act differently in poll(): the discarded {0, 76} uses up a whole call
    // and gives an empty string, while the break key is passed over within the call that returns
    // the up key.
    backend.type({{0, 76}, keys::ctrlBreak, keys::up, {'H', 35}, {0, 59}});
    EXPECT_EQ(keyboard.poll(), "") << "a discarded key gives nothing";
    // An extended key is a zero byte followed by its scan code, here 72. The explicit length 2 is
    // needed because a plain C string would end at the zero.
    EXPECT_EQ(keyboard.poll(), std::string("\0\x48", 2)) << "the break key is skipped";
    EXPECT_EQ(keyboard.poll(), "H");
    EXPECT_EQ(keyboard.poll(), std::string("\0\x3b", 2));
    EXPECT_EQ(keyboard.poll(), "");
}

TEST_F(KeyReading, WaitCharDropsTheScanCode) {
    backend.type({keys::right, {'q', 16}});
    // Only the zero byte comes back. The scan code is thrown away, not left over, or the next call
    // would return it in place of q.
    EXPECT_EQ(keyboard.waitChar(), std::string(1, '\0'));
    EXPECT_EQ(keyboard.waitChar(), "q");
    EXPECT_EQ(keyboard.poll(), "");
}

TEST_F(KeyReading, KeysTypedAheadComeOutInOrder) {
    backend.type("abc");
    // Asking has to take a key from the backend to know that it counts, so the keyboard holds it.
    // Asking twice must neither lose a nor fetch b over it, and poll() and nextKey() must both
    // hand out the held key first.
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_TRUE(keyboard.keyWaiting()); // the taken key stays
    EXPECT_EQ(keyboard.poll(), "a");
    EXPECT_EQ(keyboard.nextKey(), (KeyEvent{Kind::Character, 'b', Group::None}));
    EXPECT_EQ(keyboard.poll(), "c");
}

TEST_F(KeyReading, PointerEventsComeOutInOrderOnlyWhereThePointerIsRead) {
    using Action = PointerEvent::Action;
    const PointerEvent press{Action::Press, PointerEvent::Button::Primary, 7, 8};
    const PointerEvent release{Action::Release, PointerEvent::Button::Primary, 9, 8};
    backend.type({{'a', 30}});
    backend.point({press});
    backend.type({{0, 76}, keys::ctrlBreak}); // nothing, between two pointer events
    backend.point({release});
    backend.type({keys::up});
    const auto next = [&] {
        // Key and pointer are compared as a pair, which also proves that at most one of them is
        // filled for each input.
        const Keyboard::Input input = keyboard.pollInput();
        return std::pair{input.key, input.pointer};
    };
    using Input = std::pair<KeyString, std::optional<PointerEvent>>;
    EXPECT_EQ(next(), Input("a", std::nullopt));
    EXPECT_EQ(next(), Input("", press));
    EXPECT_EQ(next(), Input("", release)) << "discarded and break keys are skipped";
    EXPECT_EQ(next(), Input(KeyString("\0\x48", 2), std::nullopt));
    EXPECT_EQ(next(), Input("", std::nullopt));

    // The title, the questions and poll() take keys only: the pointer events are dropped.
    backend.point({press, release});
    backend.type("b");
    backend.point({press});
    // waitChar() passes over the press and release to reach b, and poll() then drops the last
    // press. The empty backend shows that the events were consumed, not merely left in the queue.
    EXPECT_EQ(keyboard.waitChar(), "b");
    EXPECT_EQ(keyboard.poll(), "");
    EXPECT_EQ(backend.waiting(), 0U);
}

TEST_F(KeyReading, AnEndRequestEndsTheProgramNormally) {
    // With nothing typed, poll() just returns empty; only a call that has to wait meets the end
    // request.
    EXPECT_EQ(keyboard.poll(), "");
    // Caught by hand instead of with EXPECT_THROW, because the reason inside the exception is
    // checked too.
    try {
        keyboard.waitForKey(); // the script is used up: like a closed window
        FAIL();
    } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.reason, ProgramEnd::Reason::Normal);
    }
}

TEST(RedirectedKeys, EveryByteIsACharacterAndTheEndEndsTheProgram) {
    ScriptedBackend backend;
    FakeConsole console(false, false);
    std::string bytes;
    // An int counter, since a byte could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    console.feed(bytes);
    Keyboard keyboard(backend, console);
    for (int b = 0; b < 256; ++b) {
        // Byte 0 must be a string of length one, not the start of an extended key, and byte 3 or
        // 224 gets no special treatment either.
        ASSERT_EQ(keyboard.poll(), std::string(1, static_cast<char>(b)));
    }
    // Unlike a keyboard with no key pressed, used-up redirected input makes even poll() throw.
    // nextKey() reports the same end as an event, and the end lasts: the later waitChar() meets it
    // again.
    EXPECT_THROW(keyboard.poll(), ProgramEnd);
    EXPECT_EQ(keyboard.nextKey().kind, Kind::EndOfInput);
    EXPECT_THROW(keyboard.waitChar(), ProgramEnd);
}

} // namespace
} // namespace quildot::testing
