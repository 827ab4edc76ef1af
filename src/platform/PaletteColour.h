#pragma once

#include "platform/Display.h"

#include <cstdint>

namespace quildot {

// A palette colour in 8 bits a component, as every display and every exported file shows it.
struct Rgb8 {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;

    friend constexpr bool operator==(const Rgb8&, const Rgb8&) = default;
};

// One palette entry (components 0...63) in 8-bit colour: linear, 63 being full intensity, each
// component rounded to the nearest of 0...255. The one conversion that the window, the terminal
// view, the browser display and quildot-pic's PNG and palette files share, so that a colour looks
// the same everywhere it appears.
constexpr Rgb8 toRgb8(PaletteEntry entry) {
    constexpr auto widen = [](std::uint8_t component) {
        return static_cast<std::uint8_t>((component * 255 + 31) / 63);
    };
    return {widen(entry.red), widen(entry.green), widen(entry.blue)};
}

} // namespace quildot
