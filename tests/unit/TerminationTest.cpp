/*
 * Checks the text of the final error line: its exact shape, an address that depends on where the
 * error was built, and the fallback for codes that have no message.
 */
#include "runtime/Termination.h"

#include "runtime/RuntimeError.h"

#include <gtest/gtest.h>
#include <regex>

namespace quildot {
namespace {

TEST(ReportLine, HasTheFixedShape) {
    const RuntimeError error(ErrorCode::DiskFull);
    const std::string line = reportLine(error.code(), error.where());
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex("\r\nDisk full in module QUILDOT  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n")))
        << line;
}

TEST(ReportLine, NamesTheCallSiteStably) {
    // The lambda gives both calls one construction site, so their locations must agree; the error
    // built below sits elsewhere.
    const auto first = [] { return RuntimeError(ErrorCode::Overflow).where(); };
    EXPECT_EQ(locationText(first()), locationText(first()));
    const RuntimeError other(ErrorCode::Overflow);
    EXPECT_NE(locationText(first()), locationText(other.where()));
}

TEST(ReportLine, CodeWithoutTextIsUnprintable) {
    EXPECT_EQ(messageText(static_cast<ErrorCode>(1)), "Unprintable error");
    EXPECT_EQ(messageText(static_cast<ErrorCode>(255)), "Unprintable error");
    EXPECT_EQ(messageText(ErrorCode::PathFileAccessError), "Path/File access error");
    const std::string line =
        reportLine(static_cast<ErrorCode>(200), RuntimeError(ErrorCode{}).where());
    // 2 for CR LF, 17 for the message and 4 for " in "; the call site after them may vary.
    EXPECT_EQ(line.substr(0, 2 + 17 + 4), "\r\nUnprintable error in ");
}

} // namespace
} // namespace quildot
