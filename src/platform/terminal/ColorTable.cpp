#include "platform/terminal/ColorTable.h"

#include <charconv>

namespace quildot::terminal {

void appendNumber(std::string& out, int value) {
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.append(digits.data(), end);
}

ColorTable::ColorTable(const Palette& palette) {
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const PaletteEntry& entry = palette[i];
        rgb_[i] = toRgb8(entry);
        canonical_[i] = static_cast<std::uint8_t>(i);
        for (std::size_t j = 0; j < i; ++j) {
            if (rgb_[j] == rgb_[i]) {
                canonical_[i] = static_cast<std::uint8_t>(j);
                break;
            }
        }
        std::string& text = text_[i];
        appendNumber(text, rgb_[i].red);
        text += ';';
        appendNumber(text, rgb_[i].green);
        text += ';';
        appendNumber(text, rgb_[i].blue);
    }
}

} // namespace quildot::terminal
