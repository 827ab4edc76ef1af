#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quildot {

// The code page 437 byte that shows the character `codePoint`: 32...126 as themselves, the
// accented letters, symbols and box-drawing pieces as 128...255. nullopt for control characters
// and for every character that has no glyph there.
std::optional<std::uint8_t> cp437FromUnicode(char32_t codePoint);

// The code point of the UTF-8 sequence at `position` in `text`, which must be inside it; moves
// `position` past it. A malformed sequence gives U+FFFD (no glyph) and moves on.
char32_t decodeUtf8(std::string_view text, std::size_t& position);

} // namespace quildot
