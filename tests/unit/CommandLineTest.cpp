/*
 * Runs tables of argument lists through parseCommandLine and compares the fields of the
 * CommandLine it returns, then searches the help text from usageText for the options it must name.
 * Each table has its own row type, since each test looks at other fields. A refused line is judged
 * by its action and its problem text alone. No state passes between rows, so a row can be added or
 * moved freely.
 */
#include "editor/CommandLine.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace quildot::testing {
namespace {

using Action = CommandLine::Action;

struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    bool desktop;
    std::string_view problem;
    // Rows without a FILE leave this out and so expect an empty name.
    std::string_view file = "";
};

TEST(CommandLine, ReadsTheOptionsAndRefusesAnythingElse) {
    // Some rows pin down precedence: help wins over a version asked for before it, and an unknown
    // option makes the line an error even after --help. The first -- ends the options, so in
    // {"--", "--", "--help"} the second -- is the FILE and --help is one name too many.
    const Case cases[] = {
        {{}, Action::Edit, false, ""},
        {{"--desktop"}, Action::Edit, true, ""},
        {{"--desktop", "--desktop"}, Action::Edit, true, ""},
        {{"--help"}, Action::Help, false, ""},
        {{"-h"}, Action::Help, false, ""},
        {{"--version"}, Action::Version, false, ""},
        {{"--version", "--help"}, Action::Help, false, ""},
        {{"--desktop", "--version"}, Action::Version, true, ""},
        {{"--bogus"}, Action::UsageError, false, "unknown option '--bogus'"},
        {{"--help", "-x"}, Action::UsageError, false, "unknown option '-x'"},
        {{"--Desktop"}, Action::UsageError, false, "unknown option '--Desktop'"},
        {{"--desktop=1"}, Action::UsageError, true, "unknown option '--desktop=1'"},
        {{"-"}, Action::UsageError, false, "unknown option '-'"},
        {{"pic"}, Action::Edit, false, "", "pic"},
        {{"pic", "--desktop"}, Action::Edit, true, "", "pic"},
        {{"--desktop", "/a/b c"}, Action::Edit, true, "", "/a/b c"},
        {{"--", "-pic"}, Action::Edit, false, "", "-pic"},
        {{"--", "--", "--help"}, Action::UsageError, false, "one FILE only: '--help'"},
        {{"a", "b"}, Action::UsageError, false, "one FILE only: 'b'"},
        {{""}, Action::UsageError, false, "an empty FILE"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        // An empty list has no element 0 to name the row by.
        const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
        EXPECT_EQ(line.action, c.action) << shown;
        // What a refused line leaves in the other fields is not fixed, so the values its row gives
        // for them are not compared.
        if (c.action != Action::UsageError) {
            EXPECT_EQ(line.desktop, c.desktop) << shown;
            EXPECT_EQ(line.file, c.file) << shown;
        }
        // The whole message is compared, so an accepted line must also leave the problem empty.
        EXPECT_EQ(line.problem, c.problem) << shown;
    }
}

TEST(CommandLine, ReadsTheRecordingOptionsWithTheirValues) {
    struct Recorded {
        std::vector<std::string_view> arguments;
        std::string_view record;
        std::string_view replay;
        // A line without --speed expects 1 here.
        double speed;
        std::string_view problem;
    };
    // The rows mark the edges of the speed: 0 is taken, and so are 0.01 and 1000, while 0.009 and
    // 1000.5 just outside are refused. 1e3 is refused for its form, though its value would be
    // 1000.
    const Recorded cases[] = {
        {{"--record", "a.rec"}, "a.rec", "", 1, ""},
        {{"--record=a.rec", "--desktop"}, "a.rec", "", 1, ""},
        {{"--replay", "a.rec", "--speed", "2.5"}, "", "a.rec", 2.5, ""},
        {{"--speed=0", "--replay=a.rec"}, "", "a.rec", 0, ""},
        {{"--replay", "--desktop"}, "", "--desktop", 1, ""}, // a file may start with --
        {{"--record"}, "", "", 1, "option '--record' needs a value"},
        {{"--record="}, "", "", 1, "option '--record' needs a file name"},
        {{"--replay", "a", "--speed", "-1"}, "", "", 1, "--speed '-1' is not a number"},
        {{"--replay", "a", "--speed", "fast"}, "", "", 1, "--speed 'fast' is not a number"},
        {{"--replay", "a", "--speed", "1e3"}, "", "", 1, "--speed '1e3' is not a number"},
        {{"--replay", "a", "--speed", "0.01"}, "", "a", 0.01, ""},
        {{"--replay", "a", "--speed", "1000"}, "", "a", 1000, ""},
        {{"--replay", "a", "--speed", "0.009"}, "", "", 1, "--speed '0.009' is not a number"},
        {{"--replay", "a", "--speed", "1000.5"}, "", "", 1, "--speed '1000.5' is not a number"},
        {{"--speed", "2"}, "", "", 1, "--speed is for --replay"},
        {{"--record", "a", "--replay", "b"}, "", "", 1, "--record and --replay cannot be given"},
    };
    for (const Recorded& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        const std::string shown = std::string(c.arguments[0]);
        if (c.problem.empty()) {
            EXPECT_EQ(line.action, Action::Edit) << shown << " " << line.problem;
            EXPECT_EQ(line.recordFile, c.record) << shown;
            EXPECT_EQ(line.replayFile, c.replay) << shown;
            // The doubles must be equal to the last bit, so "0.01" has to be read as the same
            // double the compiler makes of 0.01.
            EXPECT_EQ(line.speed, c.speed) << shown;
        } else {
            EXPECT_EQ(line.action, Action::UsageError) << shown;
            // Only the start of the message is compared; it may go on, for instance to say which
            // speeds are allowed.
            EXPECT_TRUE(line.problem.starts_with(c.problem)) << shown << ": " << line.problem;
        }
    }
}

TEST(CommandLine, PointerAndUndoAreSeparateOptions) {
    struct Options {
        std::vector<std::string_view> arguments;
        bool pointer;
        bool undo;
    };
    // The rows with one option show that neither switches the other on.
    const Options cases[] = {
        {{}, false, false},
        {{"--pointer"}, true, false},
        {{"--undo"}, false, true},
        {{"--desktop", "--pointer", "--undo"}, true, true},
    };
    for (const Options& c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, Action::Edit);
        EXPECT_EQ(line.pointer, c.pointer);
        EXPECT_EQ(line.undo, c.undo);
    }
}

TEST(CommandLine, UsageNamesEveryOptionAndWhereTheKeptCopiesAre) {
    const std::string usage = usageText();
    // The words are searched for with their placeholders, so renaming REC or N in the help text
    // fails here too.
    for (const char* option :
         {"--desktop", "--pointer", "--undo", "FILE", "--help", "--version", "--record REC",
          "--replay REC", "--speed N", "quildot/kept/", "QUILDOT_KEEP=0"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
} // namespace quildot::testing
