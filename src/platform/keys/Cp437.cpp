/*
 * Turns typed text into code page 437 bytes in two steps: one code point is decoded from UTF-8,
 * then looked up as a byte.
 */
#include "platform/keys/Cp437.h"

#include "platform/CodePage437.h"

#include <array>

namespace quildot {

namespace {

constexpr char32_t replacement = 0xFFFD;

} // namespace

std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint) {
    if (codePoint >= 32 && codePoint <= 126) return static_cast<std::uint8_t>(codePoint);
    // Index 0 of the table is byte 128, so a match at index 4 returns 132.
    for (std::size_t i = 0; i < codePage437UpperHalf.size(); ++i) {
        if (codePage437UpperHalf[i] == codePoint) return static_cast<std::uint8_t>(128 + i);
    }
    return std::nullopt;
}

char32_t decodeUtf8(std::string_view text, std::size_t& position) {
    const auto lead = static_cast<unsigned char>(text[position++]);
    int following = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) {
        following = 1, value = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        following = 2, value = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        following = 3, value = lead & 0x07u, smallest = 0x10000;
    } else {
        // The stray byte is already consumed, so a caller's loop still advances.
        return replacement;
    }
    for (int i = 0; i < following; ++i) {
        if (position >= text.size()) return replacement;
        const auto next = static_cast<unsigned char>(text[position]);
        // The offending byte is left unread: C3 41 gives U+FFFD first, then "A" on the next call.
        if ((next & 0xC0) != 0x80) return replacement;
        value = (value << 6) | (next & 0x3Fu);
        ++position;
    }
    // Overlong forms end here: C1 81 decodes to 0x41, below the 0x80 that two bytes must reach.
    if (value < smallest || value > 0x10FFFF) return replacement;
    return value;
}

} // namespace quildot
