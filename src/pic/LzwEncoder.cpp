#include "pic/LzwEncoder.h"

#include <algorithm>
#include <cstring>

namespace quildot::pic {

namespace {

// giflib never gives the last twelve-bit code a string: it clears the dictionary when that code
// would be next, and so does this.
constexpr int lastCode = 4095;
constexpr std::size_t blockLength = 255;

} // namespace

LzwEncoder::LzwEncoder() : child_(static_cast<std::size_t>(lastCode + 1) * 256, 0) {
    for (int colour = 0; colour < 256; ++colour) {
        const auto at = static_cast<std::size_t>(colour);
        runLength_[at] = 1;
        runColour_[at] = static_cast<std::uint8_t>(colour);
        runs_[at].assign(1, static_cast<std::uint16_t>(colour));
    }
}

void LzwEncoder::begin(int codeSize) {
    codeSize_ = std::clamp(codeSize, 2, 8);
    clearCode_ = 1 << codeSize_;
    // A smaller code size before gave some of these codes to strings: here they are colours.
    for (int colour = 0; colour < clearCode_; ++colour) {
        runLength_[static_cast<std::size_t>(colour)] = 1;
        runColour_[static_cast<std::size_t>(colour)] = static_cast<std::uint8_t>(colour);
    }
    out_.assign(1, 0);
    blockStart_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    current_ = -1;
    reset();
    emit(clearCode_);
}

void LzwEncoder::add(std::uint8_t colour, std::size_t count) {
    while (count > 0) {
        if (current_ >= 0 && runLength_[static_cast<std::size_t>(current_)] != 0 &&
            runColour_[static_cast<std::size_t>(current_)] == colour) {
            // The colour repeated `have` times so far: the dictionary goes on to the longest
            // repetition it holds without a pixel being looked at.
            const std::vector<std::uint16_t>& run = runs_[colour];
            const std::size_t have = runLength_[static_cast<std::size_t>(current_)];
            const std::size_t taken = std::min(count, run.size() - have);
            current_ = run[have + taken - 1];
            count -= taken;
            if (count == 0) return;
            extend(colour);
        } else {
            step(colour);
        }
        --count;
    }
}

void LzwEncoder::addPixels(std::span<const std::uint8_t> pixels, std::size_t scale) {
    const std::size_t count = pixels.size();
    for (std::size_t at = 0; at < count;) {
        const std::uint8_t colour = pixels[at];
        std::size_t end = at + 1;
        // Runs are long where a frame leaves the screen as it was: eight pixels a comparison.
        const std::uint64_t eight = colour * 0x0101010101010101ULL;
        for (std::uint64_t word = 0; end + 8 <= count; end += 8) {
            std::memcpy(&word, pixels.data() + end, 8);
            if (word != eight) break;
        }
        while (end < count && pixels[end] == colour)
            ++end;
        add(colour, (end - at) * scale);
        at = end;
    }
}

const std::vector<std::uint8_t>& LzwEncoder::finish() {
    if (current_ >= 0) emit(current_);
    emit(clearCode_ + 1);
    for (; bitCount_ > 0; bitCount_ -= 8) {
        put(static_cast<std::uint8_t>(bits_ & 0xFF));
        bits_ >>= 8;
    }
    bitCount_ = 0;
    if (out_[blockStart_] == 0) out_.pop_back();
    return out_;
}

void LzwEncoder::step(std::uint8_t colour) {
    if (current_ < 0) {
        current_ = colour;
        return;
    }
    const std::uint16_t next = child_[static_cast<std::size_t>(current_) * 256 + colour];
    if (next != 0) {
        current_ = next;
    } else {
        extend(colour);
    }
}

// The string matched so far followed by `colour` is new: the string's code goes out, the new one
// gets the next code, and matching starts again at `colour`.
void LzwEncoder::extend(std::uint8_t colour) {
    emit(current_);
    const auto prefix = static_cast<std::size_t>(current_);
    current_ = colour;
    if (nextCode_ >= lastCode) {
        emit(clearCode_);
        reset();
        return;
    }
    const std::size_t at = prefix * 256 + colour;
    const auto code = static_cast<std::uint16_t>(nextCode_++);
    child_[at] = code;
    filled_.push_back(static_cast<std::uint32_t>(at));
    if (runLength_[prefix] != 0 && runColour_[prefix] == colour) {
        // Only the longest repetition of a colour can grow, so this is the next of them.
        runLength_[code] = static_cast<std::uint16_t>(runLength_[prefix] + 1);
        runColour_[code] = colour;
        runs_[colour].push_back(code);
    } else {
        runLength_[code] = 0;
    }
}

void LzwEncoder::emit(int code) {
    bits_ |= static_cast<std::uint64_t>(code) << bitCount_;
    bitCount_ += width_;
    for (; bitCount_ >= 8; bitCount_ -= 8) {
        put(static_cast<std::uint8_t>(bits_ & 0xFF));
        bits_ >>= 8;
    }
    // The next code given a string would not fit: wider from the next code on.
    if (nextCode_ >= widthEnd_ && code <= lastCode) widthEnd_ = 1 << ++width_;
}

void LzwEncoder::put(std::uint8_t byte) {
    if (out_.size() - blockStart_ == blockLength + 1) {
        blockStart_ = out_.size();
        out_.push_back(0);
    }
    out_.push_back(byte);
    ++out_[blockStart_];
}

void LzwEncoder::reset() {
    for (const std::uint32_t at : filled_)
        child_[at] = 0;
    filled_.clear();
    for (std::vector<std::uint16_t>& run : runs_)
        run.resize(1);
    nextCode_ = clearCode_ + 2;
    width_ = codeSize_ + 1;
    widthEnd_ = 1 << width_;
}

} // namespace quildot::pic
