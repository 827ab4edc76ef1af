#pragma once

#include <array>
#include <string_view>

namespace quildot::terminal {

// The parameters of a control sequence: numbers split at ';', the first sub-parameter of each
// (split at ':') and the second of the second (the kitty event type). -1 for an empty field.
struct Params {
    std::array<int, 8> values{-1, -1, -1, -1, -1, -1, -1, -1};
    int count = 0;
    int eventType = -1;

    [[nodiscard]] int at(int index, int fallback) const {
        return index < count && values[static_cast<std::size_t>(index)] >= 0
                   ? values[static_cast<std::size_t>(index)]
                   : fallback;
    }
};

Params parseParams(std::string_view text);

// A control sequence split into its parts: the private prefix ('<' ... '?', or 0), the last
// intermediate byte (0x20 ... 0x2F, or 0), the parameters and the final byte.
struct ControlSequence {
    char prefix = 0;
    char intermediate = 0;
    Params params;
    char final = 0;
};

ControlSequence splitSequence(std::string_view body, char final);

} // namespace quildot::terminal
