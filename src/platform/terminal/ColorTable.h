#pragma once

#include "platform/Display.h"
#include "platform/PaletteColour.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quildot::terminal {

using Rgb = Rgb8;

// How the terminal is told a cell's colours.
enum class ColorForm : std::uint8_t {
    Direct,     // SGR 38;2;r;g;b: every palette colour as it is
    Indexed256, // SGR 38;5;n: the nearest of the 6 x 6 x 6 cube and the 24 greys
    Basic16,    // SGR 30-37 and 90-97: the nearest of the sixteen basic colours
};

// The palette as the terminal shows it in one colour form, with the SGR parameters of each
// colour. Entries the terminal shows alike share one canonical index, so that a change between
// them is no change at all.
class ColorTable {
public:
    explicit ColorTable(const Palette& palette, ColorForm form = ColorForm::Direct);

    [[nodiscard]] ColorForm form() const { return form_; }
    // The colour the terminal shows for `index`: the palette's own in the direct form, else the
    // nearest it has.
    [[nodiscard]] Rgb rgb(std::uint8_t index) const { return rgb_[index]; }
    // The first index of the palette that the terminal shows in the colour of `index`.
    [[nodiscard]] std::uint8_t canonical(std::uint8_t index) const { return canonical_[index]; }
    // "r;g;b" of the colour, for SGR 38;2 and 48;2 (the direct form only).
    [[nodiscard]] std::string_view rgbText(std::uint8_t index) const { return rgbText_[index]; }
    // The SGR parameters that set the colour of `index` as the foreground, and as the background:
    // "38;2;r;g;b", "38;5;n" or "31"; "48;2;r;g;b", "48;5;n" or "41".
    [[nodiscard]] std::string_view foreground(std::uint8_t index) const { return fg_[index]; }
    [[nodiscard]] std::string_view background(std::uint8_t index) const { return bg_[index]; }

private:
    ColorForm form_;
    std::array<Rgb, 256> rgb_{};
    std::array<std::uint8_t, 256> canonical_{};
    std::array<std::string, 256> rgbText_;
    std::array<std::string, 256> fg_;
    std::array<std::string, 256> bg_;
};

// The colours a terminal is taken to show for the sixteen basic colours (SGR 30-37, then 90-97):
// the sixteen of the PC's text modes, which most terminals' defaults resemble.
[[nodiscard]] Rgb basicColour(int number);
// The colour xterm's 256-colour table gives the numbers 16...255 (the cube, then the greys).
[[nodiscard]] Rgb indexedColour(int number);

// Appends the decimal digits of `value`.
void appendNumber(std::string& out, int value);

} // namespace quildot::terminal
