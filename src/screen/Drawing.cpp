// The pixel operations of the Screen: boxes, single pixels, the border fill and images.

#include "runtime/RuntimeError.h"
#include "screen/Screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quildot {

namespace {

constexpr int lastX = screenWidth - 1;
constexpr int lastY = screenHeight - 1;

// The colour given, or the drawing colour 15 when none is given (-1).
constexpr std::uint8_t drawingColor(std::int16_t color) {
    return color == -1 ? std::uint8_t{15} : static_cast<std::uint8_t>(color & 0xFF);
}

constexpr bool onScreen(int x, int y) {
    return x >= 0 && x <= lastX && y >= 0 && y <= lastY;
}

constexpr std::size_t offset(int x, int y) {
    return static_cast<std::size_t>(y) * screenWidth + static_cast<std::size_t>(x);
}

// A row segment clipped to the screen; an empty one draws nothing.
void drawRow(std::uint8_t* pixels, int y, int left, int right, std::uint8_t color) {
    if (y < 0 || y > lastY) return;
    left = std::max(left, 0);
    right = std::min(right, lastX);
    if (left > right) return;
    std::memset(pixels + offset(left, y), color, static_cast<std::size_t>(right - left + 1));
}

void drawColumn(std::uint8_t* pixels, int x, int top, int bottom, std::uint8_t color) {
    if (x < 0 || x > lastX) return;
    top = std::max(top, 0);
    bottom = std::min(bottom, lastY);
    for (int y = top; y <= bottom; ++y)
        pixels[offset(x, y)] = color;
}

// XORs `Bytes` bytes of `source` into `row`, as one load and store of that width.
template <std::size_t Bytes, typename Word>
[[gnu::always_inline]] inline void xorChunk(std::uint8_t* row, const std::uint8_t* source) {
    static_assert(sizeof(Word) == Bytes);
    Word a = 0;
    Word b = 0;
    std::memcpy(&a, row, Bytes);
    std::memcpy(&b, source, Bytes);
    a = static_cast<Word>(a ^ b);
    std::memcpy(row, &a, Bytes);
}

// row[i] ^= source[i] for i < n: eight bytes at a time, then the rest in one step of four, two
// and one each.
[[gnu::always_inline]] inline void xorBytes(std::uint8_t* row, const std::uint8_t* source, int n) {
    for (; n >= 8; n -= 8, row += 8, source += 8)
        xorChunk<8, std::uint64_t>(row, source);
    if (n >= 4) {
        xorChunk<4, std::uint32_t>(row, source);
        n -= 4, row += 4, source += 4;
    }
    if (n >= 2) {
        xorChunk<2, std::uint16_t>(row, source);
        n -= 2, row += 2, source += 2;
    }
    if (n >= 1) *row ^= *source;
}

// XORs `height` rows of `width` bytes, packed one after the other in `source`, into the
// framebuffer rows from `row` down.
void xorRows(std::uint8_t* row, const std::uint8_t* source, int width, int height) {
    for (int r = 0; r < height; ++r, row += screenWidth, source += width)
        xorBytes(row, source, width);
}

// The same for a size known when compiled: a few loads and stores a row, without a branch. The
// cursor, 6 x 6, is XORed twice for every move of a key.
template <int Width, int Height> void xorBlock(std::uint8_t* row, const std::uint8_t* source) {
    for (int r = 0; r < Height; ++r, row += screenWidth, source += Width)
        xorBytes(row, source, Width);
}

enum class Direction : std::uint8_t { Up, Down };

constexpr Direction opposite(Direction d) {
    return d == Direction::Up ? Direction::Down : Direction::Up;
}

// A stretch of row y, x ... x + n - 1, whose neighbour row in `direction` is still to be looked
// at.
struct FillEntry {
    std::int16_t x;
    std::int16_t y;
    std::int16_t n;
    Direction direction;
};

// The first-in first-out queue of one fill, holding at most `capacity` waiting entries. Its
// storage starts on the stack and moves to the heap only when a fill keeps more entries waiting
// than that, so a fill of a cell interior (two entries at most) allocates nothing.
class FillQueue {
public:
    explicit FillQueue(std::size_t capacity) : capacity_(capacity) {}
    FillQueue(const FillQueue&) = delete;
    FillQueue& operator=(const FillQueue&) = delete;

    [[nodiscard]] bool empty() const { return count_ == 0; }

    void push(int x, int y, int n, Direction direction, const Screen::Where& where) {
        if (count_ == capacity_) throw RuntimeError{ErrorCode::OutOfMemory, where};
        if (count_ == mask_ + 1) grow();
        slots_[(head_ + count_) & mask_] =
            FillEntry{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::int16_t>(n), direction};
        ++count_;
    }

    FillEntry pop() {
        const FillEntry entry = slots_[head_];
        head_ = (head_ + 1) & mask_;
        --count_;
        return entry;
    }

private:
    // Doubles the storage (a power of two, so positions wrap with a mask), keeping the order.
    void grow() {
        const std::size_t size = mask_ + 1;
        std::vector<FillEntry> bigger(size * 2);
        for (std::size_t i = 0; i < count_; ++i)
            bigger[i] = slots_[(head_ + i) & mask_];
        heap_.swap(bigger);
        slots_ = heap_.data();
        head_ = 0;
        mask_ = size * 2 - 1;
    }

    static constexpr std::size_t inlineSlots = 16;

    std::array<FillEntry, inlineSlots> inline_; // written before it is read
    std::vector<FillEntry> heap_;
    FillEntry* slots_ = inline_.data();
    std::size_t mask_ = inlineSlots - 1;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::size_t capacity_;
};

// One border fill: the framebuffer, its two colours and its queue.
class BorderFill {
public:
    BorderFill(std::uint8_t* pixels, std::uint8_t fill, std::uint8_t border, std::size_t capacity,
               const Screen::Where& where)
        : pixels_(pixels), fill_(fill), border_(border), queue_(capacity), where_(where) {}

    void run(int x, int y) {
        std::uint8_t* row = pixels_ + offset(0, y);
        const std::uint8_t border = border_;
        const std::uint8_t fill = fill_;
        // The seed run: the seed and the open pixels right of it, then those left of it.
        int right = x;
        while (right <= lastX && row[right] != border)
            row[right++] = fill;
        int left = x;
        while (left > 0 && row[left - 1] != border)
            row[--left] = fill;
        const int n = right - left;
        // The seed run spreads both ways whatever it changed.
        queue_.push(left, y, n, Direction::Down, where_);
        handle(FillEntry{static_cast<std::int16_t>(left), static_cast<std::int16_t>(y),
                         static_cast<std::int16_t>(n), Direction::Up});
        while (!queue_.empty())
            handle(queue_.pop());
    }

private:
    // Paints the open pixels from p rightwards, stopping before a border pixel or after the
    // screen's right edge. Returns the end (one past the last pixel painted); `changed` tells
    // whether any of them had another colour than the fill colour.
    int paintRight(std::uint8_t* row, int p, bool& changed) const {
        // Locals: a store through `row` could alias the members, which would then be reloaded
        // after every pixel.
        const std::uint8_t border = border_;
        const std::uint8_t fill = fill_;
        bool any = false;
        while (p <= lastX && row[p] != border) {
            any |= row[p] != fill;
            row[p++] = fill;
        }
        changed |= any;
        return p;
    }

    // Looks at the next row over the entry's span and paints the runs that touch it.
    [[gnu::always_inline]] inline void handle(const FillEntry& entry) {
        const int nextY = entry.direction == Direction::Up ? entry.y - 1 : entry.y + 1;
        if (nextY < 0 || nextY > lastY) return;
        std::uint8_t* row = pixels_ + offset(0, nextY);
        const std::uint8_t border = border_;
        const std::uint8_t fill = fill_;
        const int spanEnd = entry.x + entry.n; // one past the span's last pixel
        int p = entry.x;
        while (p < spanEnd && row[p] == border)
            ++p;
        if (p == spanEnd) return;

        bool changedRight = false;
        int runEnd = paintRight(row, p, changedRight);
        bool changedLeft = false;
        int left = p;
        while (left > 0 && row[left - 1] != border) {
            --left;
            changedLeft |= row[left] != fill;
            row[left] = fill;
        }
        const int leftCount = p - left;
        // A left part of two pixels or more reaches under pixels of the entry's own row that
        // the entry's run did not cover; the pixel just left of the span needs no look, since
        // it ended that run.
        if (changedLeft && leftCount >= 2) {
            queue_.push(left, nextY, leftCount, opposite(entry.direction), where_);
        }
        if (changedLeft || changedRight) {
            queue_.push(left, nextY, runEnd - left, entry.direction, where_);
        }

        // The rest of the span, right of the run.
        for (;;) {
            const int rest = spanEnd - runEnd;
            if (rest == 0) return;
            if (rest < 0) {
                // The run reaches beyond the span: under it, from the second pixel beyond the
                // span, the entry's own row may hold open pixels the entry's run never reached.
                // A run that stops at the screen's right edge is treated as one stopped by a
                // border pixel there, so the pixel at x = 319 is looked at too.
                if (-rest >= 2) {
                    queue_.push(spanEnd + 1, nextY, -rest - 1, opposite(entry.direction), where_);
                }
                return;
            }
            p = runEnd; // a border pixel: it ended the run
            while (p < spanEnd && row[p] == border)
                ++p;
            if (p == spanEnd) return;
            bool changed = false;
            runEnd = paintRight(row, p, changed);
            if (changed) queue_.push(p, nextY, runEnd - p, entry.direction, where_);
        }
    }

    std::uint8_t* pixels_;
    std::uint8_t fill_;
    std::uint8_t border_;
    FillQueue queue_;
    Screen::Where where_;
};

} // namespace

void Screen::box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                 std::int16_t color) {
    requireOpen(Where::current());
    const std::uint8_t c = drawingColor(color);
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    // Each edge is clipped by itself: no edge appears along the screen's border.
    drawRow(pixels_.data(), top, left, right, c);
    drawRow(pixels_.data(), bottom, left, right, c);
    drawColumn(pixels_.data(), left, top, bottom, c);
    drawColumn(pixels_.data(), right, top, bottom, c);
    changed();
}

void Screen::fillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     std::int16_t color) {
    requireOpen(Where::current());
    const std::uint8_t c = drawingColor(color);
    const int left = std::max<int>(std::min(x1, x2), 0);
    const int right = std::min<int>(std::max(x1, x2), lastX);
    const int top = std::max<int>(std::min(y1, y2), 0);
    const int bottom = std::min<int>(std::max(y1, y2), lastY);
    if (left > right || top > bottom) return;
    for (int y = top; y <= bottom; ++y)
        drawRow(pixels_.data(), y, left, right, c);
    changed();
}

void Screen::setPixel(std::int16_t x, std::int16_t y, std::int16_t color) {
    requireOpen(Where::current());
    if (!onScreen(x, y)) return;
    // No default colour here: -1 writes 255.
    pixels_[offset(x, y)] = static_cast<std::uint8_t>(color & 0xFF);
    changed();
}

std::int16_t Screen::pixel(std::int16_t x, std::int16_t y) const {
    requireOpen(Where::current());
    if (!onScreen(x, y)) return -1;
    return pixels_[offset(x, y)];
}

void Screen::borderFill(std::int16_t x, std::int16_t y, std::int16_t fillColor,
                        std::int16_t borderColor, Where where) {
    requireOpen(where);
    // The seed run queues one entry and the entries of a run come in pairs, so a queue of fewer
    // than two entries cannot even hold what the first rows add.
    if (fillQueueCapacity_ < 2) throw RuntimeError{ErrorCode::OutOfMemory, where};
    if (!onScreen(x, y)) return;
    const std::uint8_t fill = drawingColor(fillColor);
    const std::uint8_t border =
        borderColor == -1 ? fill : static_cast<std::uint8_t>(borderColor & 0xFF);
    if (pixels_[offset(x, y)] == border) return;
    BorderFill run{pixels_.data(), fill, border, fillQueueCapacity_, where};
    try {
        run.run(x, y);
    } catch (...) {
        // The pixels painted before the queue ran full stay painted, and shown.
        changed();
        throw;
    }
    changed();
}

void Screen::capture(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                     Image& image, Where where) {
    requireOpen(where);
    const int left = std::min(x1, x2);
    const int top = std::min(y1, y2);
    // Up to 65,536 each, so their product needs more than 32 bits.
    const std::int64_t w = std::max(x1, x2) - left + 1;
    const std::int64_t h = std::max(y1, y2) - top + 1;
    if (4 + w * h > static_cast<std::int64_t>(image.capacityBytes())) {
        throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    }
    // A rectangle reaching off the screen has no pixels to copy there: it is refused rather
    // than clipped, so an Image always holds exactly the rectangle asked for.
    if (!onScreen(left, top) ||
        !onScreen(static_cast<int>(left + w - 1), static_cast<int>(top + h - 1))) {
        throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    image.setWord(0, static_cast<std::uint16_t>(8 * width));
    image.setWord(1, static_cast<std::uint16_t>(height));
    std::size_t index = 4;
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* row = pixels_.data() + offset(left, top + r);
        for (int c = 0; c < width; ++c)
            image.setByte(index++, row[c]);
    }
}

void Screen::xorImage(std::int16_t x, std::int16_t y, const Image& image, Where where) {
    requireOpen(where);
    const std::vector<std::uint16_t>& words = image.words();
    if (words.size() < 2) throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    const unsigned w = words[0] / 8U;
    const unsigned h = words[1];
    // Unsigned, so that one comparison each also refuses an empty image and a negative corner:
    // both wrap round to numbers far beyond the screen.
    if (w - 1 > lastX || h - 1 > lastY || static_cast<unsigned>(x) > screenWidth - w ||
        static_cast<unsigned>(y) > screenHeight - h) {
        throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    }
    // A header set by hand may promise more pixels than the block holds.
    if (4 + static_cast<std::size_t>(w) * h > image.capacityBytes()) {
        throw RuntimeError{ErrorCode::IllegalFunctionCall, where};
    }
    const int width = static_cast<int>(w);
    const int height = static_cast<int>(h);
    if constexpr (std::endian::native == std::endian::little) {
        // The block's bytes lie in memory in their own order, low byte of each word first.
        // Reading them through a pointer fetched once lets the loop run without reloading the
        // block's address after every store into the framebuffer.
        const auto* source = reinterpret_cast<const std::uint8_t*>(words.data()) + 4;
        std::uint8_t* row = pixels_.data() + offset(x, y);
        if (width == 6 && height == 6) {
            xorBlock<6, 6>(row, source);
        } else {
            xorRows(row, source, width, height);
        }
    } else {
        std::size_t index = 4;
        for (int r = 0; r < height; ++r) {
            std::uint8_t* row = pixels_.data() + offset(x, y + r);
            for (int c = 0; c < width; ++c)
                row[c] ^= image.byte(index++);
        }
    }
    changed();
}

} // namespace quildot
