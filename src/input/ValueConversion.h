#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quildot {

// The conversion of a typed line into one value, for prompted input. Each function reads one
// item of `line` from `position` on and leaves `position` behind what it consumed; the caller
// then asks restIsBlank whether the line ends there. A line is a byte string: every byte is a
// character code 0...255.

// Space, tab and line feed: what is skipped before an item and after it.
[[nodiscard]] constexpr bool isItemBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// An integer item: blanks, then a hexadecimal or octal number ("&H1F", "&O17", "&17") or a
// decimal one (blanks skipped inside it, an exponent with E or D), an optional type suffix
// (% & ! #), and the value rounded to the nearest integer, halves to even. Raises
// RuntimeError{Overflow} for a number that does not fit (more than 32 bits of digits, a magnitude
// reaching the largest double, a result outside -32768...32767) and RuntimeError{TypeMismatch}
// for a suffix the number does not satisfy (12.5%).
std::int16_t convertIntegerItem(std::string_view line, std::size_t& position);

// A string item: blanks, then either a quoted text (up to the closing quote, which is consumed,
// or the end of the line) or the text up to the first comma or the end of the line, without its
// trailing spaces (the comma is left in the line). Never raises.
std::string convertStringItem(std::string_view line, std::size_t& position);

// True when nothing but blanks stands in `line` from `position` on.
[[nodiscard]] bool restIsBlank(std::string_view line, std::size_t position);

} // namespace quildot
