#pragma once

#include <cstdint>
#include <string>

namespace quildot {

// What key polling hands the editor: empty (no key), one byte (a character) or two bytes (NUL and
// the scan code of an extended key). Compared as whole strings, byte by byte.
using KeyString = std::string;

// The code of the last character of a non-empty KeyString: for an extended key, its scan code.
inline std::uint8_t lastCode(const KeyString& key) {
    return static_cast<std::uint8_t>(key.back());
}

} // namespace quildot
