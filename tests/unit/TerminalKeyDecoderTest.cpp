/*
 * Feeds terminal byte sequences to a decoder and checks the PC key pairs, mouse reports and
 * terminal answers that come out. Bytes go in with the time they arrive, expire() settles what has
 * been held too long, and next() or nextEvent() empties the queue. Times are passed in, not read
 * from a clock, so waits are tested without sleeping. A table covers the key sequences, and
 * separate tests cover deadlines, mouse order, answers and random input.
 */
#include "platform/terminal/KeyDecoder.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quildot::terminal {
namespace {

using namespace std::chrono_literals;

// The bytes of one read. A string built from a literal stops at the first zero byte, so a case
// that needs one has to build its string with a length.
struct Chunk {
    std::string bytes;
    int atMs; // when the bytes arrive
};

// One row of the table: what arrives and the exact keys expected, where an empty list means that
// the input gives none.
struct Case {
    const char* name;
    std::vector<Chunk> input;
    std::vector<KeyPair> keys;
};

// GoogleTest prints a parameter with this operator, so a failing row shows its name and not a dump
// of its bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// Feeds the chunks at their times (with the injected clock), then lets every wait run out.
std::vector<KeyPair> decode(KeyDecoder& decoder, const std::vector<Chunk>& input) {
    // The origin is arbitrary, because only differences between times matter.
    const TimePoint start{};
    std::vector<KeyPair> keys;
    int last = 0;
    for (const Chunk& chunk : input) {
        const TimePoint at = start + std::chrono::milliseconds(chunk.atMs);
        // Must come before feed(), so that a wait which ended before these bytes arrived is
        // settled first. With Esc at 0 and x at 60, the Esc becomes a key here and x stays a plain
        // letter; at 30 the Esc is still held and the two make Alt+X.
        decoder.expire(at);
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(chunk.bytes.data()),
                               chunk.bytes.size()),
                     at);
        // Emptied after each chunk, so keys are collected in the order in which they were
        // completed.
        while (auto key = decoder.next())
            keys.push_back(*key);
        last = chunk.atMs;
    }
    // One second after the last chunk is well past the wait for Esc, so a sequence left open at
    // the end is settled too.
    decoder.expire(start + std::chrono::milliseconds(last) + 1s);
    while (auto key = decoder.next())
        keys.push_back(*key);
    return keys;
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, GivesThePcKeyPairs) {
    KeyDecoder decoder;
    const Case& c = GetParam();
    const auto keys = decode(decoder, c.input);
    // Stops the test on a different length, because the loop below indexes both lists.
    ASSERT_EQ(keys.size(), c.keys.size()) << c.name;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // The two halves are compared apart, so a failure tells whether the character or the scan
        // code is wrong.
        EXPECT_EQ(keys[i].character, c.keys[i].character) << c.name << " key " << i;
        EXPECT_EQ(keys[i].scanCode, c.keys[i].scanCode) << c.name << " key " << i;
    }
}

// Pairs are the character, then the scan code. Keys without a character have 0 or 224 first, so
// the scan code matters: a typed Greek alpha is {224, 0}, while Up is {224, 72}. The pair {0, 0}
// is the break key. A modifier parameter is 1 plus a sum of Shift 1, Alt 2, Ctrl 4, Super 8 and
// NumLock 128: 5 is Ctrl, and 131 is NumLock with Alt. Some literals are split because a
// hexadecimal escape would otherwise swallow a following letter such as "b".
const Case cases[] = {
    // Esc, Alt and time.
    {"lone Esc after its wait", {{"\x1b", 0}}, {{27, 1}}},
    {"Alt+X in one read", {{"\x1bx", 0}}, {{0, 45}}},
    {"Esc then x 60 ms later", {{"\x1b", 0}, {"x", 60}}, {{27, 1}, {'x', 45}}},
    {"ESC and x 30 ms apart are Alt+X", {{"\x1b", 0}, {"x", 30}}, {{0, 45}}},
    {"Alt+Esc", {{"\x1b\x1b", 0}}, {{0, 1}}},
    {"Alt+Up as ESC ESC [ A", {{"\x1b\x1b[A", 0}}, {{0, 152}}},
    {"ESC [ alone is Alt+[", {{"\x1b[", 0}}, {{0, 26}}},
    {"Alt+P is not an answer", {{"\x1bPx", 0}}, {{0, 25}, {'x', 45}}},
    {"Alt+P alone", {{"\x1bP", 0}}, {{0, 25}}},
    // Cursor keys in every form.
    {"Up, xterm and SS3", {{"\x1b[A\x1bOA", 0}}, {{224, 72}, {224, 72}}},
    {"Ctrl+Up is discarded later", {{"\x1b[1;5A", 0}}, {{0, 141}}},
    {"Alt+Up", {{"\x1b[1;3A", 0}}, {{0, 152}}},
    {"Shift+Up is Up", {{"\x1b[1;2A", 0}}, {{224, 72}}},
    {"Ctrl+Right split over two reads", {{"\x1b[", 0}, {"1;5C", 10}}, {{224, 116}}},
    {"Ctrl+Left", {{"\x1b[1;5D", 0}}, {{224, 115}}},
    {"Home in four forms",
     {{"\x1b[H\x1bOH\x1b[1~\x1b[7~", 0}},
     {{224, 71}, {224, 71}, {224, 71}, {224, 71}}},
    {"End in three forms", {{"\x1b[F\x1b[4~\x1b[8~", 0}}, {{224, 79}, {224, 79}, {224, 79}}},
    {"Ctrl+Home, Ctrl+End", {{"\x1b[1;5H\x1b[1;5F", 0}}, {{224, 119}, {224, 117}}},
    {"PgUp, PgDn, Ctrl+PgUp, Ctrl+PgDn",
     {{"\x1b[5~\x1b[6~\x1b[5;5~\x1b[6;5~", 0}},
     {{224, 73}, {224, 81}, {224, 132}, {224, 118}}},
    {"Ins, Del, Ctrl+Del", {{"\x1b[2~\x1b[3~\x1b[3;5~", 0}}, {{224, 82}, {224, 83}, {0, 147}}},
    {"keypad 5: xterm and the Linux console", {{"\x1b[E\x1b[G", 0}}, {{0, 76}, {0, 76}}},
    {"rxvt Shift+Ins, Ctrl+Up, Shift+Up",
     {{"\x1b[2$\x1bOa\x1b[a", 0}},
     {{224, 82}, {0, 141}, {224, 72}}},
    {"rxvt Ctrl+Del", {{"\x1b[3^", 0}}, {{0, 147}}},
    // Function keys.
    {"F1: SS3, Linux console, vt220", {{"\x1bOP\x1b[[A\x1b[11~", 0}}, {{0, 59}, {0, 59}, {0, 59}}},
    {"Shift, Ctrl, Alt with F1",
     {{"\x1b[1;2P\x1b[1;5P\x1b[1;3P", 0}},
     {{0, 84}, {0, 94}, {0, 104}}},
    {"F4, F5, F10", {{"\x1bOS\x1b[15~\x1b[21~", 0}}, {{0, 62}, {0, 63}, {0, 68}}},
    {"F11, F12 and their modified forms",
     {{"\x1b[23~\x1b[24~\x1b[23;2~\x1b[24;5~\x1b[24;3~", 0}},
     {{0, 133}, {0, 134}, {0, 135}, {0, 138}, {0, 140}}},
    {"Linux console Shift+F3 (F13)", {{"\x1b[25~", 0}}, {{0, 86}}},
    {"Linux console F5", {{"\x1b[[E", 0}}, {{0, 63}}},
    // Single bytes.
    {"Ctrl+C is the character 3", {{"\x03", 0}}, {{3, 46}}},
    {"Enter, Ctrl+J, Tab", {{"\r\n\t", 0}}, {{13, 28}, {10, 36}, {9, 15}}},
    {"Backspace as DEL and as BS", {{"\x7f\x08", 0}}, {{8, 14}, {8, 14}}},
    {"Ctrl+S, Ctrl+Q, Ctrl+Z", {{"\x13\x11\x1a", 0}}, {{19, 31}, {17, 16}, {26, 44}}},
    {"Ctrl+2 is NUL", {{std::string(1, '\0'), 0}}, {{0, 3}}},
    {"Ctrl+backslash ] ^ _", {{"\x1c\x1d\x1e\x1f", 0}}, {{28, 43}, {29, 27}, {30, 7}, {31, 12}}},
    {"Shift+Tab", {{"\x1b[Z", 0}}, {{0, 15}}},
    {"letters and digits", {{"Hq5", 0}}, {{'H', 35}, {'q', 16}, {'5', 6}}},
    // The break key.
    {"Ctrl+Alt+C everywhere", {{"\x1b\x03", 0}}, {{0, 0}}},
    {"kitty Ctrl+Pause", {{"\x1b[57362;5u", 0}}, {{0, 0}}},
    {"kitty Pause alone is nothing", {{"\x1b[57362u", 0}}, {}},
    {"kitty Ctrl+Alt+C", {{"\x1b[99;7u", 0}}, {{0, 0}}},
    // CSI u forms.
    {"kitty Esc needs no wait", {{"\x1b[27u", 0}}, {{27, 1}}},
    {"kitty Ctrl+C", {{"\x1b[99;5u", 0}}, {{3, 46}}},
    {"kitty Alt+A with NumLock on", {{"\x1b[97;131u", 0}}, {{0, 30}}},
    {"kitty Alt+Enter", {{"\x1b[13;3u", 0}}, {{0, 28}}},
    {"kitty keypad Up and keypad Enter", {{"\x1b[57419u\x1b[57414u", 0}}, {{0, 72}, {13, 224}}},
    {"kitty keypad 7 with NumLock", {{"\x1b[57406;129u", 0}}, {{'7', 71}}},
    {"kitty release events are not keys", {{"\x1b[97;3:3u", 0}}, {}},
    {"kitty Super+A is not a PC key", {{"\x1b[97;9u", 0}}, {}},
    {"xterm modifyOtherKeys Ctrl+C", {{"\x1b[27;5;99~", 0}}, {{3, 46}}},
    // Typed text.
    {"UTF-8 to code page 437",
     {{"\xc3\xa9\xce\xb1\xc2\xb2\xe2\x96\x91", 0}},
     {{130, 0}, {224, 0}, {253, 0}, {176, 0}}},
    {"a character split over two reads", {{"\xc3", 0}, {"\xa9", 5}}, {{130, 0}}},
    {"characters outside code page 437 are dropped",
     {{"\xe2\x82\xac"
       "a",
       0}},
     {{'a', 30}}},
    {"broken UTF-8 is dropped",
     {{"\xa9"
       "b",
       0}},
     {{'b', 48}}},
    // Answers among keys vanish.
    {"DA1 between two keys",
     {{"a\x1b[?62;4c"
       "b",
       0}},
     {{'a', 30}, {'b', 48}}},
    {"kitty graphics answer",
     {{"\x1b_Gi=31;OK\x1b\\"
       "c",
       0}},
     {{'c', 46}}},
    {"XTVERSION answer split in two", {{"\x1bP>|tm", 0}, {"ux 3.3a\x1b\\q", 20}}, {{'q', 16}}},
    {"cell size and DECRQM answers",
     {{"\x1b[6;16;8t\x1b[?2026;2$y"
       "d",
       0}},
     {{'d', 32}}},
    {"a broken sequence is dropped, the key after it kept", {{"\x1b[1;5\x03", 0}}, {{3, 46}}},
    // Bracketed paste: typed characters only.
    {"paste",
     {{"\x1b[200~a\x1b[Ab\r\n\x1b[201~\x1b[A", 0}},
     {{'a', 30}, {'[', 26}, {'A', 30}, {'b', 48}, {13, 28}, {224, 72}}},
    {"paste end split over reads", {{"\x1b[200~x\x1b[20", 0}, {"1~y", 5}}, {{'x', 45}, {'y', 21}}},
};

// Runs the table test once for each row, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(cases));

TEST(KeyDecoder, HoldsALoneEscUntilItsWaitIsOver) {
    KeyDecoder decoder;
    const TimePoint t0{};
    // The length of 1 leaves out the literal's closing zero byte, which would otherwise count as a
    // key.
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>("\x1b"), 1), t0);
    // Checked with ASSERT because the next line reads the value.
    ASSERT_TRUE(decoder.deadline().has_value());
    EXPECT_EQ(*decoder.deadline(), t0 + KeyDecoder::escapeWait);
    // One millisecond before the deadline the Esc may still be the start of a sequence. At the
    // deadline itself, 50 ms, the wait counts as over.
    decoder.expire(t0 + 49ms);
    EXPECT_FALSE(decoder.hasKey()) << "not before its wait";
    decoder.expire(t0 + 50ms);
    ASSERT_TRUE(decoder.hasKey());
    EXPECT_EQ(*decoder.next(), (KeyPair{27, 1}));
    EXPECT_FALSE(decoder.deadline().has_value()) << "nothing held: no timer at all";
}

TEST(KeyDecoder, MouseReportsComeInOrderWithTheKeys) {
    using Report = KeyDecoder::MouseReport;
    using Action = PointerEvent::Action;
    using Button = PointerEvent::Button;
    KeyDecoder decoder;
    // A report holds a button code, a column and a row, and ends in M for a press or a move and in
    // m for a release. Codes 0, 1 and 2 are left, middle and right; 32 is added for movement, 4
    // for Shift and 16 for Ctrl. So 33 is a middle drag, 20 is a left press with Shift and Ctrl,
    // and 35 is movement with no button.
    const std::string_view bytes = "a\x1b[<0;10;5M\x1b[<32;12;6M\x1b[<0;12;6m" // left: drag
                                   "\x1b[<2;1;1M\x1b[<2;1;1m"                  // right: click
                                   "\x1b[<20;3;3M"                         // Shift+Ctrl left press
                                   "\x1b[<1;3;3M\x1b[<33;4;3M\x1b[<1;4;3m" // middle: drag
                                   "\x1b[<64;3;3M\x1b[<35;3;3M"            // wheel, hover
                                   "\x1b[<0;0;3M\x1b[<0;4M"                // out of range
                                   "b";
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 TimePoint{});
    // Columns and rows count from 1 in the bytes and from 0 here, so 10;5 becomes 9, 4. Shift is
    // kept as the last field and Ctrl is not. The wheel, the hover, the column 0 and the report
    // without a row give nothing, yet the "b" behind them still arrives.
    const std::vector<KeyDecoder::Event> wanted{
        KeyPair{'a', 30},
        Report{Action::Press, Button::Primary, 9, 4},
        Report{Action::Move, Button::Primary, 11, 5},
        Report{Action::Release, Button::Primary, 11, 5},
        Report{Action::Press, Button::Secondary, 0, 0},
        Report{Action::Release, Button::Secondary, 0, 0},
        Report{Action::Press, Button::Primary, 2, 2, true},
        Report{Action::Press, Button::Middle, 2, 2},
        Report{Action::Move, Button::Middle, 3, 2},
        Report{Action::Release, Button::Middle, 3, 2},
        KeyPair{'b', 48},
    };
    std::vector<KeyDecoder::Event> got;
    // Takes keys and reports from one queue, which is what makes their order comparable.
    while (const auto event = decoder.nextEvent())
        got.push_back(*event);
    EXPECT_EQ(got, wanted);

    // The same bytes again, now read through next(), which has to step over nine reports to reach
    // the second key.
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                 TimePoint{});
    EXPECT_EQ(decoder.next(), (KeyPair{'a', 30}));
    EXPECT_EQ(decoder.next(), (KeyPair{'b', 48})) << "next() leaves the reports out";
}

TEST(KeyDecoder, NoDeadlineWhileNothingIsHeld) {
    KeyDecoder decoder;
    // The five bytes are two letters and a complete cursor sequence, so nothing is left waiting
    // for more.
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>("ab\x1b[A"), 5), TimePoint{});
    EXPECT_FALSE(decoder.deadline().has_value());
}

TEST(KeyDecoder, ReadsTheTerminalsAnswers) {
    KeyDecoder decoder;
    // All the answers arrive in one piece, as they may when several questions are sent together.
    // Each must be recognised by its own form and leave the next one intact.
    const std::string answers = "\x1b[?2004;2$y\x1b[?25;1$y\x1b[?1039;0$y" // DECRQM
                                "\x1b_Gi=31;OK\x1b\\"                      // kitty graphics
                                "\x1b[?1u"                                 // kitty keyboard
                                "\x1bP>|kitty(0.26.5)\x1b\\"               // XTVERSION
                                "\x1b[6;20;10t\x1b[4;600;800t"             // cell and window pixels
                                "\x1b[?1;0;256S"                           // sixel colour registers
                                "\x1b[?2;0;1000;1000S"             // the largest sixel image
                                "\x1b[?64;1;2;4;6;9;15;18;21;22c"; // DA1 with sixel
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(answers.data()), answers.size()),
                 TimePoint{});
    const TerminalReplies& r = decoder.replies();
    // An answer read wrongly would show up as typed keys.
    EXPECT_FALSE(decoder.hasKey());
    EXPECT_EQ(r.privateMode(2004), 2);
    EXPECT_EQ(r.privateMode(25), 1);
    // Mode 1036 is not among the answers, and a mode without an answer reads as 0, the same value
    // as one answered with 0.
    EXPECT_EQ(r.privateMode(1036), 0);
    EXPECT_TRUE(r.recognises(2004));
    EXPECT_FALSE(r.recognises(1039)) << "answered: not recognised";
    EXPECT_FALSE(r.mayUse(1039));
    EXPECT_FALSE(r.mayUse(1036)) << "not answered by a terminal that answers mode questions";
    // With no mode answers at all the result is the opposite of the line above: the lack of an
    // answer counts against a mode only if the terminal answered for others.
    EXPECT_TRUE(TerminalReplies{}.mayUse(1036)) << "a terminal that answers none cannot tell";
    EXPECT_TRUE(r.kittyGraphics);
    EXPECT_TRUE(r.kittyKeyboard);
    EXPECT_EQ(r.version, "kitty(0.26.5)");
    // Sizes arrive with the height first: 6;20;10 is a cell 20 high and 10 wide, and 4;600;800 is
    // a window 600 high and 800 wide.
    EXPECT_EQ(r.cellWidth, 10);
    EXPECT_EQ(r.cellHeight, 20);
    EXPECT_EQ(r.windowWidth, 800);
    EXPECT_EQ(r.windowHeight, 600);
    EXPECT_EQ(r.colorRegisters, 256);
    // This answer gives the width first, unlike the cell and window sizes. The two numbers are
    // equal here, so the test would not notice a swap.
    EXPECT_EQ(r.graphicsWidth, 1000);
    EXPECT_EQ(r.graphicsHeight, 1000);
    EXPECT_EQ(r.primaryAttributesSeen, 1);
    // Follows from the attribute 4 in the last answer, whose first number, 64, is the class.
    EXPECT_TRUE(r.sixel());
}

// The first number is the class and only the later ones are attributes. In "4;6" the 4 is
// therefore a class and not sixel, and "62;22" has a high enough class but lacks the attribute.
TEST(KeyDecoder, SixelOnlyFromAVt220OrLaterClass) {
    // tmux answers "1;2": attribute 2 is no sixel, and a class below 62 has none at all.
    for (const auto& [answer, sixel] :
         {std::pair{"\x1b[?1;2c", false}, std::pair{"\x1b[?4;6c", false},
          std::pair{"\x1b[?62;4c", true}, std::pair{"\x1b[?62;22c", false}}) {
        KeyDecoder decoder;
        decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(answer),
                               std::string_view(answer).size()),
                     TimePoint{});
        // Skips the ESC byte, so that a failure message does not send a control sequence to the
        // terminal.
        EXPECT_EQ(decoder.replies().sixel(), sixel) << answer + 1;
    }
}

TEST(KeyDecoder, AnErrorForTheQueryMeansNoGraphics) {
    KeyDecoder decoder;
    // Has the same form and number as the good answer, and only the text after the semicolon
    // differs from OK.
    const std::string_view answer = "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\";
    decoder.feed(std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()),
                 TimePoint{});
    EXPECT_FALSE(decoder.replies().kittyGraphics);
}

TEST(KeyDecoder, GarbageNeverCrashesAndEndsSettled) {
    // A fixed start value gives the same bytes on every run, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        KeyDecoder decoder;
        std::string bytes;
        for (int i = 0; i < 64; ++i) {
            // Unsigned arithmetic wraps at 32 bits, which this generator relies on.
            seed = seed * 1664525u + 1013904223u;
            // Holds pieces of real sequences, which get the decoder into its deeper states more
            // often than plain random bytes would.
            const char pool[] = "\x1b[O;?0159u~Pa_G\\\x07\xc3\xa9\x03";
            // About a third of the bytes are arbitrary and the rest come from the pool. The - 1
            // keeps the literal's closing zero byte out of the choice.
            bytes += (seed >> 24) % 3 == 0 ? static_cast<char>(seed >> 16)
                                           : pool[(seed >> 16) % (sizeof pool - 1)];
        }
        // Cut after 20 of the 64 bytes, so that sequences are also split between two reads.
        decode(decoder, {{bytes.substr(0, 20), 0}, {bytes.substr(20), 10}});
        // Whatever is still held is settled by its waits running out, a few at most.
        TimePoint now = TimePoint{} + 2s;
        int waits = 0;
        // The cap turns a decoder that keeps setting new deadlines into a failed check instead of
        // an endless loop.
        while (decoder.deadline() && waits < 100) {
            // Moves forward to the deadline if it lies ahead and otherwise stays, so time does not
            // run backwards.
            now = std::max(now, *decoder.deadline());
            decoder.expire(now);
            ++waits;
        }
        EXPECT_FALSE(decoder.deadline().has_value()) << "round " << round;
    }
}

} // namespace
} // namespace quildot::terminal
