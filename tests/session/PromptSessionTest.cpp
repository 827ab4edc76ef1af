/*
 * Plays scripted keys into the editor and compares its standard output with the exact bytes that
 * the size and colour prompts lead to. The parameterised cases share one body, which sends the
 * title key first and q last, so a case lists only the keys between them. The other two tests
 * leave a prompt without an accepted answer, through Ctrl+C and through the end of the input.
 */
#include "support/Session.h"

#include <gtest/gtest.h>
#include <regex>

namespace quildot::testing {
namespace {

// What the start bytes hold after the two title lines; an accepted size writes it again. Only the
// length of the literal counts here, so it must match those lines exactly.
const std::string panel = startBytes().substr(std::string("QUILDOT Ver 0.1\r\n"
                                                          "Programmed by: Tovrinel\r\n")
                                                  .size());
const std::string blanks25 = std::string(25, ' ') + "\r\n";

struct PromptCase {
    const char* name;
    std::string keys;     // after the title key
    std::string expected; // after the start bytes
};

void PrintTo(const PromptCase& c, std::ostream* os) {
    *os << c.name;
}

class PromptSessions : public ::testing::TestWithParam<PromptCase> {};

TEST_P(PromptSessions, WriteExactlyTheseBytes) {
    const TempDir dir;
    const SessionResult result = runSession("x" + GetParam().keys + "q", dir.path());
    EXPECT_EQ(result.output, startBytes() + GetParam().expected);
    EXPECT_EQ(result.status, 0);
}

// A width of 31 is refused only after the height is answered, so both prompts return; abc or 32768
// (one above the 16-bit maximum) repeats its own prompt alone.
INSTANTIATE_TEST_SUITE_P(
    SizeAndColour, PromptSessions,
    ::testing::Values(
        PromptCase{"GridFiveBySix", "G5\r6\r", "Width  = \r\nHeight = \r\n" + panel},
        PromptCase{"GridTooWideAsksBothAgain", "g31\r5\r3\r3\r",
                   "Width  = \r\nHeight = \r\nWidth  = \r\nHeight = \r\n" + panel},
        PromptCase{"GridBelowOneBecomesOne", "G0\r-4\r", "Width  = \r\nHeight = \r\n" + panel},
        PromptCase{"Colour256", "C256\r", "Color No.  = \r\n" + blanks25},
        PromptCase{"ColourMinusOne", "c-1\r", "Color No.  = \r\n" + blanks25},
        PromptCase{"ColourZero", "C0\r", "Color No.  = \r\n" + blanks25},
        PromptCase{"RefusedThenAccepted", "Gabc\r5\r6\r",
                   "Width  = \r\n\r\nRedo from start\r\nWidth  = \r\nHeight = \r\n" + panel},
        PromptCase{"OverflowThenAccepted", "G32768\r5\r6\r",
                   "Width  = \r\n\r\nOverflow\r\nRedo from start\r\nWidth  = \r\nHeight = \r\n" +
                       panel},
        PromptCase{"TypeMismatch", "C12.5%\r7\r",
                   "Color No.  = \r\n\r\nType mismatch\r\nRedo from start\r\nColor No.  = \r\n" +
                       blanks25}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PromptSessions, CtrlCAtThePromptWritesBreak) {
    const TempDir dir;
    // The escape \x03 ends here because q is no hex digit; a digit or a letter from a to f would
    // become part of it.
    const SessionResult result = runSession("xG12\x03q", dir.path());
    EXPECT_EQ(result.output, startBytes() + "Width  = *Break*");
    EXPECT_EQ(result.status, 0);
}

TEST(PromptSessions, EndOfInputAtAPromptIsFatal) {
    const TempDir dir;
    // No Enter follows the 5, so the input ends inside the answer.
    const SessionResult result = runSession("xG5", dir.path());
    const std::string rest = result.output.substr(startBytes().size());
    EXPECT_TRUE(
        std::regex_match(rest, std::regex("Width  = \r\nInput past end of file in module "
                                          "QUILDOT  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << rest;
    EXPECT_EQ(result.status, 0);
}

} // namespace
} // namespace quildot::testing
