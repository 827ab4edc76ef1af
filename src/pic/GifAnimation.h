#pragma once

#include "pic/Files.h"
#include "pic/GifCodec.h"
#include "pic/LzwEncoder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace quildot::pic {

// How an animation's images become the GIF's pixels: each pixel of an image `scale` pixels wide,
// and its row y the GIF's rows from rows[y] up to rows[y + 1] (rows[0] is 0).
struct GifScaling {
    int scale = 1;
    std::vector<int> rows;
};

// Every pixel as a square of scale x scale pixels, for images `height` rows high.
GifScaling squareScaling(int height, int scale);

// The shortest a frame is shown, in milliseconds: browsers and players show a frame of 0 or 1
// hundredths for 100 ms, so a shorter one would make the animation slower, not faster.
inline constexpr int shortestFrameMs = 20;

// How the times images are shown at become the animation's: each gap between two changes at
// least `shortest` milliseconds, then `speed` times as fast, then at most `longest`.
struct GifPace {
    double speed = 1;
    double shortest = 0;
    double longest = 1e300;
};

// Where an animation's bytes go: `write` appends them; `rewrite` replaces bytes written before,
// `offset` bytes from the start.
struct GifSink {
    std::function<void(std::span<const std::uint8_t>)> write;
    std::function<void(std::uint64_t offset, std::span<const std::uint8_t>)> rewrite;
};

// The sink of a file being written.
GifSink sinkInto(StreamedOutput& output);

// An animation written as it is shown, so that it is never held whole: each image is compared
// with the one shown before it, and only the rectangle that changed becomes a frame, its
// unchanged pixels in a colour the frame does not paint, made transparent (which costs next to
// nothing in the GIF); each frame is compressed at the code size its colours need. The GIF
// numbers the editor's colours in the order the animation first shows them, so that the few
// colours of a session take the smallest numbers and the shortest codes; the colour table,
// written first, is put in that order at the end. An image
// that would show for less than shortestFrameMs is merged into the next: the next shows from
// when it would have appeared. The frame before the current one is held until the next change
// says how long it shows; the GIF's bytes go to `sink` as they are made. Throws GifError (and
// std::bad_alloc).
class GifAnimation {
public:
    // An animation of `width` x `height` images, looped. `seeThrough` is a colour number every
    // image shows see-through (the GIF's transparent colour in every frame), or -1.
    GifAnimation(int width, int height, GifScaling scaling, int seeThrough, GifPace pace,
                 GifSink sink);

    // The image (width x height colour numbers, row by row; read here, not kept) as it is shown
    // from `time` milliseconds on; `time` never goes back, and an image like the one before it
    // changes nothing.
    void show(double time, std::span<const std::uint8_t> image);
    // Whether any image has been shown.
    [[nodiscard]] bool empty() const { return !started_; }
    // The last image that changed anything shows for `lastFor` milliseconds; the GIF ends.
    void finish(double lastFor);

private:
    struct Rect {
        int left = 0;
        int top = 0;
        int right = 0; // one past the last column
        int bottom = 0;
        [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
        void add(const Rect& other);
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    // An image that has changed the screen, until the next change says whether it shows long
    // enough.
    struct Pending {
        double start = 0; // in the animation: when it, or the first merged into it, appears
        Rect rect;        // where it differs from the image of the held frame
        std::vector<std::uint8_t> pixels; // the image over `rect`
        Rect clears;                      // where it makes see-through what was not
    };
    // The frame shown now, written once the next change says for how long.
    struct Held {
        double start = 0;
        Rect rect;
    };

    void promote();
    void writeHeld(double end, bool clearAfter);
    void flush(bool all);
    void number(std::uint8_t colour);

    int width_;
    int height_;
    GifScaling scaling_;
    int seeThrough_;
    GifPace pace_;
    GifSink sink_;
    GifWriter writer_;
    LzwEncoder encoder_;
    std::vector<std::uint8_t> canvas_;         // what the GIF shows before the held frame
    std::vector<std::uint8_t> screen_;         // the image the held frame shows
    std::vector<std::uint8_t> frame_;          // the held frame's pixels as written
    std::vector<std::uint8_t> changed_;        // an image's changed rectangle, as it is looked at
    std::array<std::int16_t, 256> indexOf_{};  // each colour's number in the GIF, or -1
    std::array<std::uint8_t, 256> colourAt_{}; // and the colour of each number given
    int numbered_ = 0;
    std::optional<Pending> pending_;
    std::optional<Held> held_;
    bool started_ = false;
    bool written_ = false; // a frame is in the GIF
    double lastTime_ = 0;  // when the last change was shown, as given
    double lastAt_ = 0;    // and in the animation
};

} // namespace quildot::pic
