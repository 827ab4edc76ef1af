#include "input/ValueConversion.h"

#include "input/DecimalToDouble.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace quildot {

namespace {

// A number as read, before its type suffix and the rounding.
struct ScannedNumber {
    double value = 0.0;
    // At least one digit, no point, no exponent letter, and a 32-bit value.
    bool whole = false;
    // A hexadecimal or octal number read as a 16-bit pattern (&HFFFF is -1).
    bool pattern16 = false;
};

constexpr double int32Min = -2147483648.0;
constexpr double int32Max = 2147483647.0;

// The decimal mantissa keeps this many significant digits; later ones only move the point.
constexpr int significantDigits = 18;

// Far beyond any double's exponent, so a clamped exponent still overflows or underflows.
constexpr std::int64_t exponentLimit = 100000;

// Inside a decimal number blanks may stand anywhere, carriage returns included.
constexpr bool isNumberBlank(char c) {
    return isItemBlank(c) || c == '\r';
}

constexpr int digitValue(char c, unsigned radix) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    }
    return value >= 0 && static_cast<unsigned>(value) < radix ? value : -1;
}

class Reader {
public:
    Reader(std::string_view line, std::size_t& position) : line_(line), position_(position) {}

    [[nodiscard]] bool atEnd() const { return position_ >= line_.size(); }
    // The next character, or NUL at the end (NUL starts no part of a number).
    [[nodiscard]] char peek() const { return atEnd() ? '\0' : line_[position_]; }
    [[nodiscard]] bool next(char c) const { return !atEnd() && line_[position_] == c; }
    void advance() { ++position_; }
    void skipNumberBlanks() {
        while (!atEnd() && isNumberBlank(line_[position_])) {
            ++position_;
        }
    }

private:
    std::string_view line_;
    std::size_t& position_;
};

// "&" with H/h (radix 16), O/o (radix 8) or nothing (radix 8, the digits begin at once), an
// optional sign, and the digits, with no blanks anywhere.
ScannedNumber scanRadixNumber(Reader& in) {
    in.advance(); // '&'
    unsigned radix = 8;
    if (in.next('H') || in.next('h')) {
        radix = 16;
        in.advance();
    } else if (in.next('O') || in.next('o')) {
        in.advance();
    }
    bool negative = false;
    if (in.next('+') || in.next('-')) {
        negative = in.next('-');
        in.advance();
    }
    std::uint64_t u = 0;
    bool anyDigit = false;
    for (int digit = digitValue(in.peek(), radix); digit >= 0;
         digit = digitValue(in.peek(), radix)) {
        u = u * radix + static_cast<unsigned>(digit);
        if (u > 0xFFFF'FFFFU) {
            throw RuntimeError{ErrorCode::Overflow};
        }
        anyDigit = true;
        in.advance();
    }

    ScannedNumber number;
    number.whole = anyDigit && u <= (negative ? 2147483648U : 2147483647U);
    if (!negative && u <= 0xFFFFU && !in.next('&')) {
        number.pattern16 = true;
        number.value =
            static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(u)));
    } else {
        const auto bits = static_cast<std::uint32_t>(u);
        const std::uint32_t v = negative ? static_cast<std::uint32_t>(0U - bits) : bits;
        number.value = static_cast<double>(static_cast<std::int32_t>(v));
    }
    return number;
}

// mantissa * 10^exponent, correctly rounded.
double decimalValue(std::uint64_t mantissa, std::int64_t exponent) {
    return decimalToDouble(mantissa, std::clamp(exponent, -exponentLimit, exponentLimit));
}

// An optional sign, digits, an optional point with digits, an optional exponent (E, e, D or d, a
// sign, digits); blanks may stand anywhere inside. Every part may be missing.
ScannedNumber scanDecimalNumber(Reader& in) {
    in.skipNumberBlanks();
    bool negative = false;
    if (in.next('+') || in.next('-')) {
        negative = in.next('-');
        in.advance();
        in.skipNumberBlanks();
    }

    std::uint64_t mantissa = 0;
    int digitsKept = 0;
    std::int64_t exponent = 0; // the power of ten the kept digits are scaled by
    bool anyDigit = false;
    const auto addDigit = [&](int digit, bool afterPoint) {
        anyDigit = true;
        if (digitsKept == 0 && digit == 0) {
            exponent -= afterPoint ? 1 : 0; // leading zeros are not significant
        } else if (digitsKept < significantDigits) {
            mantissa = mantissa * 10 + static_cast<unsigned>(digit);
            ++digitsKept;
            exponent -= afterPoint ? 1 : 0;
        } else {
            exponent += afterPoint ? 0 : 1;
        }
    };

    for (int digit = digitValue(in.peek(), 10); digit >= 0; digit = digitValue(in.peek(), 10)) {
        addDigit(digit, false);
        in.advance();
        in.skipNumberBlanks();
    }
    const bool point = in.next('.');
    if (point) {
        in.advance();
        in.skipNumberBlanks();
        for (int digit = digitValue(in.peek(), 10); digit >= 0; digit = digitValue(in.peek(), 10)) {
            addDigit(digit, true);
            in.advance();
            in.skipNumberBlanks();
        }
    }
    const char letter = in.peek();
    const bool exponentLetter = letter == 'E' || letter == 'e' || letter == 'D' || letter == 'd';
    if (exponentLetter) {
        in.advance();
        in.skipNumberBlanks();
        bool negativeExponent = false;
        if (in.next('+') || in.next('-')) {
            negativeExponent = in.next('-');
            in.advance();
            in.skipNumberBlanks();
        }
        std::int64_t written = 0;
        for (int digit = digitValue(in.peek(), 10); digit >= 0; digit = digitValue(in.peek(), 10)) {
            written = std::min(written * 10 + digit, exponentLimit);
            in.advance();
            in.skipNumberBlanks();
        }
        exponent += negativeExponent ? -written : written;
    }

    const double magnitude = decimalValue(mantissa, exponent);
    if (magnitude >= DBL_MAX) { // infinity included
        throw RuntimeError{ErrorCode::Overflow};
    }
    ScannedNumber number;
    number.value = negative ? -magnitude : magnitude;
    number.whole = anyDigit && !point && !exponentLetter && number.value >= int32Min &&
                   number.value <= int32Max;
    return number;
}

constexpr bool fits16(double value) {
    return value >= -32768.0 && value <= 32767.0;
}

// The type suffix standing right behind the number, if any: consumed, and checked.
void applySuffix(Reader& in, const ScannedNumber& number) {
    switch (in.peek()) {
    case '%':
        if (!number.pattern16 && !(number.whole && fits16(number.value))) {
            throw RuntimeError{ErrorCode::TypeMismatch};
        }
        break;
    case '&':
        if (!number.whole) {
            throw RuntimeError{ErrorCode::TypeMismatch};
        }
        break;
    case '!':
    case '#': break;
    default: return;
    }
    in.advance();
}

// The nearest integer, halves to the even neighbour, whatever the floating-point rounding mode.
double roundHalfEven(double value) {
    const double below = std::floor(value);
    const double fraction = value - below; // exact
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0.0)) {
        return below + 1.0;
    }
    return below;
}

void skipItemBlanks(std::string_view line, std::size_t& position) {
    while (position < line.size() && isItemBlank(line[position])) {
        ++position;
    }
}

} // namespace

std::int16_t convertIntegerItem(std::string_view line, std::size_t& position) {
    skipItemBlanks(line, position);
    Reader in{line, position};
    const ScannedNumber number = in.next('&') ? scanRadixNumber(in) : scanDecimalNumber(in);
    applySuffix(in, number);
    const double rounded = roundHalfEven(number.value);
    if (!fits16(rounded)) {
        throw RuntimeError{ErrorCode::Overflow};
    }
    return static_cast<std::int16_t>(rounded);
}

std::string convertStringItem(std::string_view line, std::size_t& position) {
    skipItemBlanks(line, position);
    if (position < line.size() && line[position] == '"') {
        const std::size_t start = position + 1;
        const std::size_t close = line.find('"', start);
        if (close == std::string_view::npos) {
            position = line.size();
            return std::string{line.substr(start)};
        }
        position = close + 1;
        return std::string{line.substr(start, close - start)};
    }
    const std::size_t start = position;
    position = std::min(line.find(',', start), line.size());
    std::string_view item = line.substr(start, position - start);
    while (!item.empty() && item.back() == ' ') {
        item.remove_suffix(1);
    }
    return std::string{item};
}

bool restIsBlank(std::string_view line, std::size_t position) {
    skipItemBlanks(line, position);
    return position >= line.size();
}

} // namespace quildot
