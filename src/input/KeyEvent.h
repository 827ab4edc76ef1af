#pragma once

#include <cstdint>

namespace quildot {

// A classified key, as the line editor sees it.
struct KeyEvent {
    enum class Kind : std::uint8_t {
        Character,  // `code` is the character
        Extended,   // `code` is the scan code, `group` its group
        Break,      // Ctrl+Break
        EndOfInput, // redirected standard input has ended
    };
    enum class Group : std::uint8_t { None, Function, Editing, Other };

    Kind kind = Kind::Character;
    std::uint8_t code = 0;
    Group group = Group::None;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

} // namespace quildot
