#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quildot {

// A captured screen rectangle in a block of 16-bit words of fixed capacity: word 0 holds the
// width in bits (8 per pixel), word 1 the height, then one byte per pixel, row by row, two
// neighbouring pixels to a word with the left one in the low byte.
class Image {
public:
    explicit Image(std::size_t capacityWords) : words_(capacityWords, 0) {}

    [[nodiscard]] std::size_t capacityWords() const { return words_.size(); }
    [[nodiscard]] std::size_t capacityBytes() const { return words_.size() * 2; }

    [[nodiscard]] std::uint16_t word(std::size_t index) const { return words_.at(index); }
    void setWord(std::size_t index, std::uint16_t value) { words_.at(index) = value; }

    // Byte `index` of the block, counted from the start of word 0.
    [[nodiscard]] std::uint8_t byte(std::size_t index) const {
        const std::uint16_t w = words_[index / 2];
        return static_cast<std::uint8_t>(index % 2 == 0 ? w & 0xFF : w >> 8);
    }
    void setByte(std::size_t index, std::uint8_t value) {
        std::uint16_t& w = words_[index / 2];
        w = index % 2 == 0 ? static_cast<std::uint16_t>((w & 0xFF00) | value)
                           : static_cast<std::uint16_t>((w & 0x00FF) | (value << 8));
    }

    [[nodiscard]] const std::vector<std::uint16_t>& words() const { return words_; }

private:
    std::vector<std::uint16_t> words_;
};

// The editor's cursor image: 51 words, of which a 6 x 6 capture uses 20.
inline constexpr std::size_t cursorImageWords = 51;

} // namespace quildot
