#pragma once

#include "pic/PngCodec.h"

#include <cstdint>
#include <memory>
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

// An animated GIF (GIF89a, through giflib) of `width` x `height` pixels whose one colour table is
// the editor's 256 colours exactly, so every pixel keeps its colour number; played in a loop
// when `loop`. Frames are added one at a time, so that a long animation is never held whole;
// their pixels are compressed by LzwEncoder, which makes giflib's bytes several times faster.
// Throws GifError.
class GifWriter {
public:
    GifWriter(int width, int height, bool loop);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void add(const GifFrame& frame);
    // A frame whose pixels come compressed, as LzwEncoder::finish gives them; `frame.pixels` is
    // not read.
    void addCompressed(const GifFrame& frame, std::span<const std::uint8_t> blocks);
    // The whole file; no frame can be added afterwards.
    std::vector<std::uint8_t> finish();

private:
    struct File;
    std::unique_ptr<File> file_;
};

// All of `frames` as one GIF.
std::vector<std::uint8_t> encodeGif(int width, int height, std::span<const GifFrame> frames,
                                    bool loop);

// One frame an image, in the order given, looped, each shown `delayMs` milliseconds: every
// image centred on the largest of them (an odd margin puts the extra pixel right and below),
// the margins in colour `transparent` (made transparent) or else 0.
std::vector<std::uint8_t> encodeAnimation(std::span<const IndexedImage> images, int delayMs,
                                          int transparent);

struct GifError {
    std::string message;
};

} // namespace quildot::pic
