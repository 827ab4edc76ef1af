#pragma once

#include "platform/Display.h"
#include "platform/PaletteColour.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quildot::terminal {

using Rgb = Rgb8;

// The palette in 24-bit colour, with the text of each colour's SGR parameters. Entries with the
// same colour share one canonical index, so that a change between them is no change at all.
class ColorTable {
public:
    explicit ColorTable(const Palette& palette);

    [[nodiscard]] Rgb rgb(std::uint8_t index) const { return rgb_[index]; }
    // The first index of the palette that has the colour of `index`.
    [[nodiscard]] std::uint8_t canonical(std::uint8_t index) const { return canonical_[index]; }
    // "r;g;b" of the colour, for SGR 38;2 and 48;2.
    [[nodiscard]] std::string_view rgbText(std::uint8_t index) const { return text_[index]; }

private:
    std::array<Rgb, 256> rgb_{};
    std::array<std::uint8_t, 256> canonical_{};
    std::array<std::string, 256> text_;
};

// Appends the decimal digits of `value`.
void appendNumber(std::string& out, int value);

} // namespace quildot::terminal
