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
    std::string_view file = "";
};

TEST(CommandLine, ReadsTheOptionsAndRefusesAnythingElse) {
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
        const std::string shown = c.arguments.empty() ? "(none)" : std::string(c.arguments[0]);
        EXPECT_EQ(line.action, c.action) << shown;
        if (c.action != Action::UsageError) {
            EXPECT_EQ(line.desktop, c.desktop) << shown;
            EXPECT_EQ(line.file, c.file) << shown;
        }
        EXPECT_EQ(line.problem, c.problem) << shown;
    }
}

TEST(CommandLine, UsageNamesEveryOptionAndWhereTheKeptCopiesAre) {
    const std::string usage = usageText();
    for (const char* option :
         {"--desktop", "FILE", "--help", "--version", "quildot/kept/", "QUILDOT_KEEP=0"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    EXPECT_EQ(usage.back(), '\n');
}

} // namespace
} // namespace quildot::testing
