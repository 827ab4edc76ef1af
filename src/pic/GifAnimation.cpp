/*
 * Turns a run of timed images into GIF frames that cover just what changed. show() keeps a new
 * image as pending_, promote() copies it into screen_ and makes it held_, and writeHeld()
 * compresses it once its end is known. New images are compared with screen_, while canvas_ follows
 * what a viewer sees after the frames already written, so the two can differ while a frame is
 * held. Bytes leave through flush() along the way; finish() comes last, as it rewrites the colour
 * table at the front.
 */
#include "pic/GifAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace quildot::pic {

namespace {

constexpr std::size_t flushed = std::size_t{1} << 16; // bytes held before they go to the sink

// Marks the colours of `now` where it differs from `was`.
void markPainted(const std::uint8_t* now, const std::uint8_t* was, std::size_t count,
                 std::array<bool, 256>& painted) {
    std::size_t x = 0;
    // Most of a frame's rectangle is as it was: those pixels are passed eight at a time.
    for (; x + 8 <= count; x += 8) {
        if (std::memcmp(now + x, was + x, 8) == 0) continue;
        for (std::size_t k = x; k < x + 8; ++k) {
            if (now[k] != was[k]) painted[now[k]] = true;
        }
    }
    for (; x < count; ++x) {
        if (now[x] != was[x]) painted[now[x]] = true;
    }
}

using Numbers = std::array<std::uint8_t, 256>;

// The pixels of `now` into `out` by their numbers, those equal to `was` as `clear`.
void substitute(const std::uint8_t* now, const std::uint8_t* was, std::size_t count,
                std::uint8_t clear, const Numbers& numbers, std::uint8_t* out) {
    // Repeats the byte eight times (5 becomes 0x0505050505050505); the bytes are alike, so the
    // machine's byte order does not matter.
    const std::uint64_t clearEight = clear * 0x0101010101010101ULL;
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        if (std::memcmp(now + x, was + x, 8) == 0) {
            std::memcpy(out + x, &clearEight, 8);
            continue;
        }
        for (std::size_t k = x; k < x + 8; ++k)
            out[k] = now[k] == was[k] ? clear : numbers[now[k]];
    }
    for (; x < count; ++x)
        out[x] = now[x] == was[x] ? clear : numbers[now[x]];
}

} // namespace

// Both functions hold a reference to `output`, so it must outlive the sink.
GifSink sinkInto(StreamedOutput& output) {
    return {[&output](std::span<const std::uint8_t> bytes) { output.write(bytes); },
            [&output](std::uint64_t offset, std::span<const std::uint8_t> bytes) {
                output.writeAt(offset, bytes);
            }};
}

GifScaling squareScaling(int height, int scale) {
    // One entry more than there are rows, so that the last row has an end too: height 3 at scale 2
    // gives 0, 2, 4, 6.
    GifScaling scaling{scale, std::vector<int>(static_cast<std::size_t>(height) + 1)};
    for (int y = 0; y <= height; ++y)
        scaling.rows[static_cast<std::size_t>(y)] = y * scale;
    return scaling;
}

void GifAnimation::Rect::add(const Rect& other) {
    // Joining an empty rectangle would let its zero corner stretch the result to the top left.
    if (other.empty()) return;
    if (empty()) {
        *this = other;
        return;
    }
    left = std::min(left, other.left);
    top = std::min(top, other.top);
    right = std::max(right, other.right);
    bottom = std::max(bottom, other.bottom);
}

GifAnimation::GifAnimation(int width, int height, GifScaling scaling, int seeThrough, GifPace pace,
                           GifSink sink)
    : width_(width), height_(height), scaling_(std::move(scaling)), seeThrough_(seeThrough),
      pace_(pace), sink_(std::move(sink)),
      writer_(width * scaling_.scale,
              scaling_.rows.size() == static_cast<std::size_t>(height) + 1 ? scaling_.rows.back()
                                                                           : 0,
              true),
      canvas_(static_cast<std::size_t>(std::max(width, 0)) *
              static_cast<std::size_t>(std::max(height, 0))),
      screen_(canvas_.size()) {
    // The member initialisers run before this check, so they clamp negative sizes and pass the
    // writer a height of 0 when the row table's length is wrong.
    if (width < 1 || height < 1 || scaling_.rows.size() != static_cast<std::size_t>(height) + 1) {
        throw GifError{"an animation of no pixels"};
    }
    indexOf_.fill(-1);
    // The see-through colour is the transparent one of every frame: the first number.
    if (seeThrough_ >= 0) number(static_cast<std::uint8_t>(seeThrough_));
}

// The colour must not have a number yet: that keeps numbered_ within 256 and the two tables
// inverse to each other.
void GifAnimation::number(std::uint8_t colour) {
    indexOf_[colour] = static_cast<std::int16_t>(numbered_);
    colourAt_[static_cast<std::size_t>(numbered_++)] = colour;
}

void GifAnimation::show(double time, std::span<const std::uint8_t> image) {
    if (image.size() < screen_.size()) throw GifError{"an image has fewer pixels than its size"};
    // With speed 2 and shortest 40, changes 10 ms apart count as 40 and end up 20 ms apart;
    // `longest` caps the result after the division.
    const double gap = std::max(time - lastTime_, pace_.shortest) / pace_.speed;
    const double at = started_ ? lastAt_ + std::min(gap, pace_.longest) : 0;
    // The image before (with those merged into it) has shown long enough: it is a frame.
    if (pending_ && at - pending_->start >= shortestFrameMs) promote();

    // The comparison is against screen_, which promote() above may just have replaced, so that
    // step has to come first.
    const auto across = static_cast<std::size_t>(width_);
    Rect rect;
    Rect clears;
    if (!held_) {
        rect = {0, 0, width_, height_}; // the first image is all new
    } else {
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t* now = image.data() + static_cast<std::size_t>(y) * across;
            const std::uint8_t* was = screen_.data() + static_cast<std::size_t>(y) * across;
            if (std::memcmp(now, was, across) == 0) continue;
            int left = 0;
            // memcmp found a difference in this row, so both scans stop without testing the width.
            while (now[left] == was[left])
                ++left;
            int right = width_;
            while (now[right - 1] == was[right - 1])
                --right;
            rect.add({left, y, right, y + 1});
            if (seeThrough_ < 0) continue;
            // Pixels turning see-through are gathered apart, because a transparent pixel in a GIF
            // frame leaves what is beneath it visible and so cannot erase it.
            for (int x = left; x < right; ++x) {
                if (now[x] == seeThrough_ && was[x] != seeThrough_)
                    clears.add({x, y, x + 1, y + 1});
            }
        }
    }
    const auto w = static_cast<std::size_t>(std::max(rect.right - rect.left, 0));
    changed_.resize(w * static_cast<std::size_t>(std::max(rect.bottom - rect.top, 0)));
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::memcpy(changed_.data() + static_cast<std::size_t>(y - rect.top) * w,
                    image.data() + static_cast<std::size_t>(y) * across +
                        static_cast<std::size_t>(rect.left),
                    w);
    }
    if (pending_) {
        // Merged into the image before, which it may leave as it was, change, or undo.
        if (rect == pending_->rect && changed_ == pending_->pixels) return;
        // A repeated image returned above without moving the clock, so the next gap counts from
        // the last real change. The pending start is kept: at the default pace, images at 0, 8 and
        // 16 ms merge into one that starts at 0.
        lastTime_ = time;
        lastAt_ = at;
        // The image is back to the held one, so there is no new frame and the held one runs on.
        if (rect.empty()) {
            pending_.reset();
            return;
        }
        pending_->rect = rect;
        pending_->clears = clears;
        std::swap(pending_->pixels, changed_);
        return;
    }
    if (rect.empty()) return;
    started_ = true;
    lastTime_ = time;
    lastAt_ = at;
    pending_ = Pending{at, rect, std::move(changed_), clears};
    changed_ = {};
}

// Needs a pending image. writeHeld() still reads the held image from screen_, so the pending
// pixels are copied in after it, and held_ is replaced last.
void GifAnimation::promote() {
    Pending& next = *pending_;
    bool clearAfter = false;
    Rect rect = next.rect;
    if (held_) {
        // What the next image makes see-through can only be cleared by the frame before it: that
        // frame covers it and is cleared after showing, and the next frame draws all it covered.
        if (!next.clears.empty()) {
            // With a held frame over columns 0 to 4 and a clearing at column 8, the held frame
            // grows to columns 0 to 8. Disposal wipes all of that, so the next frame must cover it
            // too, even where its image did not change.
            clearAfter = true;
            held_->rect.add(next.clears);
            rect.add(held_->rect);
        }
        writeHeld(next.start, clearAfter);
    }
    const auto across = static_cast<std::size_t>(width_);
    const auto w = static_cast<std::size_t>(next.rect.right - next.rect.left);
    for (int y = next.rect.top; y < next.rect.bottom; ++y) {
        std::memcpy(screen_.data() + static_cast<std::size_t>(y) * across +
                        static_cast<std::size_t>(next.rect.left),
                    next.pixels.data() + static_cast<std::size_t>(y - next.rect.top) * w, w);
    }
    held_ = Held{next.start, rect};
    pending_.reset();
}

void GifAnimation::writeHeld(double end, bool clearAfter) {
    const Rect& rect = held_->rect;
    const auto across = static_cast<std::size_t>(width_);
    const auto w = static_cast<std::size_t>(rect.right - rect.left);
    const auto h = static_cast<std::size_t>(rect.bottom - rect.top);
    const auto rowOf = [&](std::vector<std::uint8_t>& image, int y) {
        return image.data() + static_cast<std::size_t>(y) * across +
               static_cast<std::size_t>(rect.left);
    };

    // The colours the frame paints, where it differs from what the GIF shows (all of the
    // first), numbered as they first come; and a number none of them has, to stand for the
    // rest.
    std::array<bool, 256> painted{};
    for (int y = rect.top; y < rect.bottom; ++y) {
        if (written_) {
            markPainted(rowOf(screen_, y), rowOf(canvas_, y), w, painted);
        } else {
            for (const std::uint8_t* pixel = rowOf(screen_, y); pixel != rowOf(screen_, y) + w;
                 ++pixel)
                painted[*pixel] = true;
        }
    }
    Numbers numbers{};
    std::array<bool, 256> used{};
    int largest = 0; // the largest number in the frame
    // Within a frame, new colours get their numbers in ascending colour order. Numbers given
    // earlier stay, since frames already compressed use them.
    for (std::size_t colour = 0; colour < painted.size(); ++colour) {
        if (!painted[colour]) continue;
        if (indexOf_[colour] < 0) number(static_cast<std::uint8_t>(colour));
        numbers[colour] = static_cast<std::uint8_t>(indexOf_[colour]);
        used[numbers[colour]] = true;
        largest = std::max<int>(largest, numbers[colour]);
    }
    int transparent = seeThrough_ >= 0 ? indexOf_[static_cast<std::size_t>(seeThrough_)] : -1;
    if (transparent < 0 && written_) {
        // `used` is indexed by GIF number, not by colour: with 0, 1 and 3 painted, 2 is free. When
        // all 256 are painted, transparent stays -1 and the pixels are written as they are.
        const auto unused = std::find(used.begin(), used.end(), false);
        if (unused != used.end()) transparent = static_cast<int>(unused - used.begin());
    }
    // The transparent number appears in the data too, so it counts towards the code size: 0 to 3
    // painted and 4 transparent need 3 bits, not 2.
    largest = std::max(largest, transparent);
    frame_.resize(w * h);
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint8_t* out = frame_.data() + static_cast<std::size_t>(y - rect.top) * w;
        const std::uint8_t* now = rowOf(screen_, y);
        if (transparent >= 0 && written_) {
            substitute(now, rowOf(canvas_, y), w, static_cast<std::uint8_t>(transparent), numbers,
                       out);
        } else {
            for (std::size_t x = 0; x < w; ++x)
                out[x] = numbers[now[x]];
        }
    }

    const int codeSize = codeSizeFor(static_cast<std::uint8_t>(largest));
    const auto scale = static_cast<std::size_t>(scaling_.scale);
    const std::vector<int>& rows = scaling_.rows;
    encoder_.begin(codeSize);
    for (int y = rect.top; y < rect.bottom; ++y) {
        const std::span row(frame_.data() + static_cast<std::size_t>(y - rect.top) * w, w);
        // With rows 0, 2, 5, image row 1 is added three times; two equal entries would leave a row
        // out.
        for (int r = rows[static_cast<std::size_t>(y)]; r < rows[static_cast<std::size_t>(y) + 1];
             ++r) {
            encoder_.addPixels(row, scale);
        }
    }
    // Its pixels stay empty, as addCompressed() takes the compressed blocks separately. For the
    // delay, frame starts at 0, 25 and 50 ms give 3 and then 2 hundredths, which add up to the
    // true 5.
    GifFrame frame;
    frame.x = rect.left * scaling_.scale;
    frame.y = rows[static_cast<std::size_t>(rect.top)];
    frame.width = rect.right * scaling_.scale - frame.x;
    frame.height = rows[static_cast<std::size_t>(rect.bottom)] - frame.y;
    // Hundredths of a second, rounded where the frames start, so that rounding adds up to
    // nothing over a long animation.
    frame.delay = static_cast<int>(std::lround(end / 10) - std::lround(held_->start / 10));
    frame.transparent = transparent;
    frame.clearAfter = clearAfter;
    writer_.addCompressed(frame, codeSize, encoder_.finish());
    written_ = true;

    // canvas_ has to follow the frame's disposal, because the next frame is compared with it.
    // clearAfter is set when pixels turned see-through, so seeThrough_ is a real colour number in
    // that case.
    for (int y = rect.top; y < rect.bottom; ++y) {
        std::uint8_t* shown = rowOf(canvas_, y);
        if (clearAfter) {
            std::memset(shown, seeThrough_, w);
        } else {
            std::memcpy(shown, rowOf(screen_, y), w);
        }
    }
    flush(false);
}

void GifAnimation::flush(bool all) {
    std::vector<std::uint8_t>& bytes = writer_.bytes();
    if (bytes.empty() || (!all && bytes.size() < flushed)) return;
    sink_.write(bytes);
    bytes.clear();
}

void GifAnimation::finish(double lastFor) {
    // A pending image becomes a frame here however briefly it has shown, as no later image can
    // absorb it.
    if (pending_) promote();
    if (!held_) throw GifError{"an animation of no images"};
    writeHeld(lastAt_ + lastFor, false);
    writer_.finish();
    // The table's bytes must have reached the sink before they can be replaced, and the last
    // writeHeld() may still have given out numbers, so the order is settled only now.
    flush(true);
    // The colour table in the GIF's numbers: the colours shown, then the rest in their order.
    std::array<std::uint8_t, 256> order{};
    std::copy_n(colourAt_.begin(), numbered_, order.begin());
    std::size_t next = static_cast<std::size_t>(numbered_);
    for (std::size_t colour = 0; colour < indexOf_.size(); ++colour) {
        if (indexOf_[colour] < 0) order[next++] = static_cast<std::uint8_t>(colour);
    }
    sink_.rewrite(colourTableOffset, colourTable(order));
}

} // namespace quildot::pic
