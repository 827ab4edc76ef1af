#pragma once

#include "input/Keyboard.h"
#include "screen/Screen.h"

#include <cstdint>
#include "runtime/CallSite.h"
#include <string>
#include <string_view>

namespace quildot {

// Prompted input: prints a prompt at the text cursor, lets the user type and edit a line, and
// converts it into one value, asking again until a line converts.
class LineInput {
public:
    using Where = CallSite;

    LineInput(Screen& screen, Keyboard& keyboard);

    std::int16_t readInteger(std::string_view prompt, Where where = Where::current());
    std::string readString(std::string_view prompt, Where where = Where::current());

private:
    Screen& screen_;
    Keyboard& keyboard_;
};

} // namespace quildot
