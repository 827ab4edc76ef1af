#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quildot::pic {

// The LZW compression of one GIF image of colour numbers, fed as runs of one colour. It writes
// the codes giflib writes for the same pixels and code size, bit for bit: a clear code first and
// whenever the 4,096 codes are used up, each code as wide as the dictionary so far needs. A run
// is taken a dictionary string at a time: inside a long run of one colour the dictionary holds
// that colour repeated 1, 2, ..., K times, and the longest that fits is known without looking at
// each pixel, so that the see-through stretches of a time-lapse frame cost next to nothing.
class LzwEncoder {
public:
    LzwEncoder();

    // Starts an image of colours below 2^codeSize (2 to 8): an empty dictionary and no pixels.
    void begin(int codeSize = 8);
    // `count` more pixels of `colour`, after those added since `begin`.
    void add(std::uint8_t colour, std::size_t count);
    // `pixels` in their order, each as `scale` pixels of its colour.
    void addPixels(std::span<const std::uint8_t> pixels, std::size_t scale);
    // Ends the image: its data sub-blocks, each led by its length byte, without the code size
    // before them or the empty block that ends them. Valid until the next `begin`.
    const std::vector<std::uint8_t>& finish();

private:
    void step(std::uint8_t colour);
    void extend(std::uint8_t colour);
    void emit(int code);
    void put(std::uint8_t byte);
    void reset();

    // The dictionary: the code of the string `code` + `colour` at [code * 256 + colour], or 0.
    std::vector<std::uint16_t> child_;
    std::vector<std::uint32_t> filled_; // the entries of child_ to empty at a clear
    // For each code whose string is one colour repeated: how many times (else 0), and which.
    std::array<std::uint16_t, 4096> runLength_{};
    std::array<std::uint8_t, 4096> runColour_{};
    // For each colour, the codes of that colour repeated 1, 2, ... times.
    std::array<std::vector<std::uint16_t>, 256> runs_;
    int current_ = -1; // the code of the string matched so far, or -1 before the first pixel
    int codeSize_ = 8;
    int clearCode_ = 256;
    int nextCode_ = 0;
    int width_ = 0;    // bits a code
    int widthEnd_ = 0; // the first code that needs more bits
    std::uint64_t bits_ = 0;
    int bitCount_ = 0;
    std::vector<std::uint8_t> out_;
    std::size_t blockStart_ = 0;
};

} // namespace quildot::pic
