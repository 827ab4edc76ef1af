#include "input/ValueConversion.h"

#include "runtime/RuntimeError.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>

namespace quildot {
namespace {

// What prompted input makes of a whole line: a value, the error the conversion raised, or a
// refusal because text follows the item.
struct Refused {
    friend bool operator==(Refused, Refused) = default;
};
template <typename Value> using Outcome = std::variant<Value, ErrorCode, Refused>;

template <typename Value, typename Convert>
Outcome<Value> convertLine(std::string_view line, Convert convert) {
    std::size_t position = 0;
    try {
        Value value = convert(line, position);
        if (!restIsBlank(line, position)) {
            return Refused{};
        }
        return value;
    } catch (const RuntimeError& error) {
        return error.code();
    }
}

template <typename Value> std::string describe(const Outcome<Value>& outcome) {
    if (const auto* value = std::get_if<Value>(&outcome)) {
        if constexpr (std::is_same_v<Value, std::string>) {
            return "\"" + *value + "\"";
        } else {
            return std::to_string(*value);
        }
    }
    if (const auto* code = std::get_if<ErrorCode>(&outcome)) {
        return "error " + std::to_string(static_cast<int>(*code));
    }
    return "refused";
}

constexpr ErrorCode overflow = ErrorCode::Overflow;
constexpr ErrorCode mismatch = ErrorCode::TypeMismatch;
constexpr Refused refused{};

struct IntegerCase {
    std::string_view line;
    Outcome<std::int16_t> expected;
};

const IntegerCase integerCases[] = {
    // Blanks around and inside.
    {"", std::int16_t{0}},
    {"  12  ", std::int16_t{12}},
    {" \t\n12", std::int16_t{12}},
    {"1 2", std::int16_t{12}},
    {"1\t2\r3\n4", std::int16_t{1234}},
    {"- 5", std::int16_t{-5}},
    {"+7", std::int16_t{7}},
    {"1 E 2", std::int16_t{100}},
    {"1 . 5", std::int16_t{2}},
    {"12 %", std::int16_t{12}}, // a decimal number has already skipped the blank before "%"
    // Limits.
    {"-32768", std::int16_t{-32768}},
    {"32767", std::int16_t{32767}},
    {"32768", overflow},
    {"-32769", overflow},
    {"1E5", overflow},
    {"12345678901234567890", overflow},
    {"0000000000000000000000000012", std::int16_t{12}},
    // Rounding: halves go to the even neighbour.
    {"2.5", std::int16_t{2}},
    {"3.5", std::int16_t{4}},
    {"-2.5", std::int16_t{-2}},
    {".5", std::int16_t{0}},
    {"1.5", std::int16_t{2}},
    {"-0.5", std::int16_t{0}},
    {"0.5000001", std::int16_t{1}},
    {"32766.5", std::int16_t{32766}},
    {"32767.5", overflow}, // rounds to 32768
    {"-32768.5", std::int16_t{-32768}},
    {"-32769.5", overflow}, // rounds to -32770
    // Only 18 significant digits count; later ones only move the point.
    {"0.5000000000000000001", std::int16_t{0}},      // read as exactly 0.5
    {"1000000000000000000000E-21", std::int16_t{1}}, // 22 digits
    {"32767000000000000000000E-19", std::int16_t{3277}},
    {"3.4999999999999999999", std::int16_t{4}}, // 3.49999999999999999 is the double 3.5
    // Exponents.
    {"1E2", std::int16_t{100}},
    {"1E4", std::int16_t{10000}},
    {"1e4", std::int16_t{10000}},
    {"1D4", std::int16_t{10000}},
    {"1d+4", std::int16_t{10000}},
    {"25E-1", std::int16_t{2}},
    {"1E", std::int16_t{1}},
    {"E5", std::int16_t{0}},
    {"1e-400", std::int16_t{0}},
    {"-1e-400", std::int16_t{0}},
    {"1e-99999999999999999999", std::int16_t{0}},
    {"0e99999999", std::int16_t{0}},
    {"1e400", overflow},
    {"1e99999999999999999999", overflow},
    {"1e300", overflow},                   // a double, but no 16-bit value
    {"1e400%", overflow},                  // the magnitude fails before the suffix is looked at
    {"1.7976931348623157E308%", overflow}, // reaches the largest double
    {"1e300%", mismatch},
    // Numbers without digits.
    {"-", std::int16_t{0}},
    {".", std::int16_t{0}},
    {"-&H5", mismatch}, // a decimal without digits, then the suffix "&"
    // Hexadecimal and octal.
    {"&HFF", std::int16_t{255}},
    {"&hff", std::int16_t{255}},
    {"&H7FFF", std::int16_t{32767}},
    {"&H8000", std::int16_t{-32768}},
    {"&HFFFF", std::int16_t{-1}},
    {"&H10000", overflow},
    {"&HFFFFFFFF", std::int16_t{-1}},
    {"&H100000000", overflow}, // more than 32 bits
    {"&H80000000", overflow},
    {"&H-1", std::int16_t{-1}},
    {"&H-8000", std::int16_t{-32768}},
    {"&H-8001", overflow},
    {"&H+FF", std::int16_t{255}},
    {"&O17", std::int16_t{15}},
    {"&o17", std::int16_t{15}},
    {"&17", std::int16_t{15}},
    {"&O177777", std::int16_t{-1}},
    {"&-1", std::int16_t{-1}},
    {"&", std::int16_t{0}},
    {"&H", std::int16_t{0}},
    {"&18", refused},
    {"&O8", refused},
    {"&HG", refused},
    {"&H1 2", refused},
    {"&H FF", refused},
    {"& HFF", refused},
    {"&HFF %", refused}, // no blanks between a hexadecimal number and its suffix
    // The suffix "%": a whole 16-bit value, or a 16-bit pattern.
    {"12%", std::int16_t{12}},
    {"-32768%", std::int16_t{-32768}},
    {"32768%", mismatch},
    {"12.5%", mismatch},
    {"12.0%", mismatch},
    {"1E1%", mismatch},
    {"12345678901234567890%", mismatch},
    {"%", mismatch},
    {"&HFFFF%", std::int16_t{-1}},
    {"&%", std::int16_t{0}},
    {"&H-1%", std::int16_t{-1}},
    {"&H10000%", mismatch},
    {"&HFFFFFFFF%", mismatch},
    // The suffix "&": a whole 32-bit value; the result must still fit 16 bits.
    {"12&", std::int16_t{12}},
    {"&HFF&", std::int16_t{255}},
    {"&HFFFF&", overflow}, // 65535
    {"12.5&", mismatch},
    {"1E2&", mismatch},
    {"2147483647&", overflow},
    {"-2147483648&", overflow},
    {"2147483648&", mismatch},
    {"&&", mismatch},
    {"&H80000000&", mismatch},
    {"&H-80000000&", overflow},
    {"&H-80000001&", mismatch},
    {"&HFFFFFFFF&", mismatch},
    // The suffixes "!" and "#" take any number.
    {"12.5!", std::int16_t{12}},
    {"13.5#", std::int16_t{14}},
    {"1E5!", overflow},
    {"12345678901234567890#", overflow},
    {"!", std::int16_t{0}},
    // Text after the item.
    {"12a", refused},
    {"1,2", refused},
    {"abc", refused},
    {"12%%", refused},
    {"12 ; ", refused},
    {"12 \t\n", std::int16_t{12}},
};

TEST(ValueConversion, IntegerItemLines) {
    for (const IntegerCase& c : integerCases) {
        const auto actual = convertLine<std::int16_t>(c.line, convertIntegerItem);
        EXPECT_EQ(actual, c.expected) << "line \"" << c.line << "\": got " << describe(actual)
                                      << ", expected " << describe(c.expected);
    }
}

struct StringCase {
    std::string_view line;
    Outcome<std::string> expected;
};

const StringCase stringCases[] = {
    {"", std::string{}},
    {" \t ", std::string{}},
    {"  my file  ", std::string{"my file"}},
    {"\tname", std::string{"name"}},
    {"name\t", std::string{"name\t"}}, // only spaces are trimmed
    {"x\"y", std::string{"x\"y"}},
    {"a,b", refused},
    {"a ,b", refused},
    {",", refused},
    {"\"a,b\"", std::string{"a,b"}},
    {"\"  spaced  \"", std::string{"  spaced  "}},
    {"  \"x\"  ", std::string{"x"}},
    {"\"abc", std::string{"abc"}},
    {"\"\"", std::string{}},
    {"\"word\" more", refused},
    {"\"word\",", refused},
    {std::string_view{"\xE1\xFF", 2}, std::string{"\xE1\xFF"}},
};

TEST(ValueConversion, StringItemLines) {
    for (const StringCase& c : stringCases) {
        const auto actual = convertLine<std::string>(c.line, convertStringItem);
        EXPECT_EQ(actual, c.expected) << "line \"" << c.line << "\": got " << describe(actual)
                                      << ", expected " << describe(c.expected);
    }
}

} // namespace
} // namespace quildot
