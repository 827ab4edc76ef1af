#pragma once

#include "pic/LzwEncoder.h"
#include "pic/PngCodec.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quildot::pic {

// One image of an animated GIF: a rectangle of colour numbers placed on the animation's screen,
// shown for `delay` hundredths of a second.
struct GifFrame {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // width x height colour numbers, row by row
    int delay = 0;                    // in hundredths of a second
    int transparent = -1;             // a colour number that leaves what is below, or -1
    // What becomes of the frame's rectangle before the next one: kept (the next draws over it), or
    // cleared to the background (transparent where `transparent` is given).
    bool clearAfter = false;
};

// The largest side of a GIF's screen or frame: sizes are 16-bit fields.
inline constexpr int largestGifSide = 65535;

// The fewest bits a code of a frame whose colours are at most `largest` starts at (2 to 8): a
// frame of colours 0 to 15 is compressed in codes of 5 bits upwards, not 9, whatever the size
// of the colour table.
int codeSizeFor(std::uint8_t largest);

// Where the one colour table of a GifWriter's file starts, and the bytes of a table of the
// editor's 256 colours in the order given (colour number `order[i]` at index i).
inline constexpr std::size_t colourTableOffset = 13;
std::vector<std::uint8_t> colourTable(std::span<const std::uint8_t, 256> order);

// An animated GIF (GIF89a) of `width` x `height` pixels whose one colour table is the editor's
// 256 colours exactly, so every pixel keeps its colour number (a caller that numbers them
// otherwise writes its own order over the table); played in a loop when `loop`.
// Frames are added one at a time, their bytes taken from `bytes()` as they come, so that a long
// animation is never held whole; their pixels are compressed by LzwEncoder. Throws GifError.
class GifWriter {
public:
    GifWriter(int width, int height, bool loop);

    // Compresses the frame at the code size its colours need.
    void add(const GifFrame& frame);
    // A frame whose pixels come compressed, as LzwEncoder::finish gives them at `codeSize`;
    // `frame.pixels` is not read.
    void addCompressed(const GifFrame& frame, int codeSize, std::span<const std::uint8_t> blocks);
    // Ends the file; no frame can be added afterwards.
    void finish();
    // What was written and not yet taken: the caller writes it out and clears it when it likes.
    std::vector<std::uint8_t>& bytes() { return out_; }

private:
    int width_;
    int height_;
    bool finished_ = false;
    std::vector<std::uint8_t> out_;
    LzwEncoder encoder_;
};

// A frame's own bytes (its control block, its descriptor, its compressed pixels at `codeSize`)
// appended to `out`: they stand alone in a GIF, so frames compressed apart follow one header.
void appendGifFrame(std::vector<std::uint8_t>& out, const GifFrame& frame, int codeSize,
                    std::span<const std::uint8_t> blocks);

// All of `frames` as one GIF.
std::vector<std::uint8_t> encodeGif(int width, int height, std::span<const GifFrame> frames,
                                    bool loop);

struct GifError {
    std::string message;
};

} // namespace quildot::pic
