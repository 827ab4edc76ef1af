/*
 * Lays out a GIF byte by byte: a header with a global colour table, then the frames, then a
 * trailer. GifWriter gathers the bytes in out_; add() compresses plain pixels and hands them to
 * addCompressed(), which also takes data compressed elsewhere. Frames carry no colour table of
 * their own, so their pixel values are indexes into the one at the front. finish() ends the GIF
 * and may be called once, after the last frame; encodeGif() runs the whole sequence for a ready
 * list of frames.
 */
#include "pic/GifCodec.h"

#include "platform/PaletteColour.h"
#include "screen/Screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <numeric>

namespace quildot::pic {

namespace {

// GIF stores 16-bit values low byte first: 300 becomes 0x2C, 0x01.
void put16(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void checkSide(int side, const char* what) {
    if (side < 0 || side > largestGifSide) {
        throw GifError{std::string("the GIF's ") + what + " of " + std::to_string(side) +
                       " pixels is more than a GIF can hold (" + std::to_string(largestGifSide) +
                       ")"};
    }
}

} // namespace

// The bits the largest number needs, but no fewer than 2, the smallest size the format allows: 3
// gives 2, 4 gives 3 and 255 gives 8.
int codeSizeFor(std::uint8_t largest) {
    return std::max(2, static_cast<int>(std::bit_width(largest)));
}

// Entry i is the colour order[i]. The table takes 768 bytes whatever the order, so one can replace
// another in place.
std::vector<std::uint8_t> colourTable(std::span<const std::uint8_t, 256> order) {
    std::vector<std::uint8_t> table;
    table.reserve(3 * 256);
    const Palette& palette = defaultPalette();
    for (const std::uint8_t colour : order) {
        const Rgb8 rgb = toRgb8(palette[colour]);
        table.insert(table.end(), {rgb.red, rgb.green, rgb.blue});
    }
    return table;
}

GifWriter::GifWriter(int width, int height, bool loop) : width_(width), height_(height) {
    checkSide(width, "width");
    checkSide(height, "height");
    const char signature[] = "GIF89a";
    out_.insert(out_.end(), signature, signature + 6);
    put16(out_, width);
    put16(out_, height);
    // A global colour table of 2^8 entries, 8 bits a primary; background colour 0; square pixels.
    out_.insert(out_.end(), {0xF7, 0, 0});
    // The bytes so far number 13, so the table starts at offset 13. In this first order a pixel's
    // number is the palette colour itself.
    std::array<std::uint8_t, 256> order{};
    std::iota(order.begin(), order.end(), std::uint8_t{0});
    const std::vector<std::uint8_t> table = colourTable(order);
    out_.insert(out_.end(), table.begin(), table.end());
    if (loop) {
        // The application extension that browsers and viewers take for "loop for ever".
        const char name[] = "NETSCAPE2.0";
        out_.insert(out_.end(), {0x21, 0xFF, 11});
        out_.insert(out_.end(), name, name + 11);
        // A block of 3 bytes: the number 1, then a 16-bit loop count, where 0 means without end.
        // The last 0 closes the extension.
        out_.insert(out_.end(), {3, 1, 0, 0, 0});
    }
}

void appendGifFrame(std::vector<std::uint8_t>& out, const GifFrame& frame, int codeSize,
                    std::span<const std::uint8_t> blocks) {
    // All four checks come before the first byte is appended, so a refused frame leaves `out` as
    // it was.
    checkSide(frame.x, "frame position");
    checkSide(frame.y, "frame position");
    checkSide(frame.width, "frame width");
    checkSide(frame.height, "frame height");
    // The graphic control extension: disposal, the transparent colour, the delay.
    const int disposal = frame.clearAfter ? 2 : 1;
    const bool transparent = frame.transparent >= 0 && frame.transparent <= 255;
    out.insert(out.end(), {0x21, 0xF9, 4});
    // The disposal starts at bit 2 and the transparent flag is bit 0: with a transparent colour, a
    // cleared frame gives 9 and a kept one 5.
    out.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent ? 1 : 0)));
    put16(out, std::clamp(frame.delay, 0, 65535));
    out.push_back(static_cast<std::uint8_t>(transparent ? frame.transparent : 0));
    out.push_back(0);
    // The image descriptor, without a colour table of its own or interlacing.
    out.push_back(0x2C);
    put16(out, frame.x);
    put16(out, frame.y);
    put16(out, frame.width);
    put16(out, frame.height);
    out.push_back(0);
    out.push_back(static_cast<std::uint8_t>(codeSize));
    out.insert(out.end(), blocks.begin(), blocks.end());
    out.push_back(0); // the empty block that ends the data
}

void GifWriter::add(const GifFrame& frame) {
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    if (frame.pixels.size() < count) throw GifError{"a frame has fewer pixels than its size"};
    const std::span pixels = std::span(frame.pixels).first(count);
    const std::uint8_t largest =
        pixels.empty() ? std::uint8_t{0} : *std::max_element(pixels.begin(), pixels.end());
    const int codeSize = codeSizeFor(largest);
    encoder_.begin(codeSize);
    encoder_.addPixels(pixels, 1);
    addCompressed(frame, codeSize, encoder_.finish());
}

void GifWriter::addCompressed(const GifFrame& frame, int codeSize,
                              std::span<const std::uint8_t> blocks) {
    if (finished_) throw GifError{"the GIF is finished"};
    if (frame.x + frame.width > width_ || frame.y + frame.height > height_) {
        throw GifError{"a frame reaches past the GIF's screen"};
    }
    appendGifFrame(out_, frame, codeSize, blocks);
}

void GifWriter::finish() {
    if (finished_) throw GifError{"the GIF is finished"};
    finished_ = true;
    out_.push_back(0x3B); // the trailer
}

std::vector<std::uint8_t> encodeGif(int width, int height, std::span<const GifFrame> frames,
                                    bool loop) {
    GifWriter writer(width, height, loop);
    for (const GifFrame& frame : frames)
        writer.add(frame);
    writer.finish();
    // The writer ends with this function, so its buffer is moved out rather than copied.
    return std::move(writer.bytes());
}

} // namespace quildot::pic
