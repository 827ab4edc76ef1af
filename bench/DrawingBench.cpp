// The drawing work of one key press, and the fill at its largest, on a display that shows
// nothing.

#include "editor/MemoryConsole.h"
#include "screen/Screen.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace quildot {
namespace {

class NullDisplay final : public Display {
public:
    bool open(FramebufferView, const Palette&) override { return true; }
    void changed() override {}
    void close() override {}
    [[nodiscard]] bool visible() const override { return false; }
};

constexpr int gridSize = 25;
constexpr int previewX = 250;
constexpr int previewY = 10;

std::int16_t i16(int v) {
    return static_cast<std::int16_t>(v);
}

// A Screen showing a new 25 x 25 canvas with the cursor on cell (0, 0), as the editor starts.
struct Canvas {
    Canvas() {
        screen.open();
        screen.box(0, 0, 5, 5, 5);
        screen.capture(0, 0, 5, 5, cursor);
        screen.clear();
        for (int y = 0; y < gridSize; ++y) {
            for (int x = 0; x < gridSize; ++x) {
                screen.box(i16(5 * x), i16(5 * y), i16(5 * x + 5), i16(5 * y + 5), 15);
            }
        }
        screen.xorImage(0, 0, cursor);
    }

    NullDisplay display;
    SilentTone tone;
    MemoryConsole console{false, true};
    Screen screen{display, tone, console};
    Image cursor{cursorImageWords};
};

// One Right arrow in draw mode: the cursor leaves the old cell and shows on the new one, the
// new cell's centre is read, its interior filled bounded by the cursor's outline colour, and
// the preview pixel set. The colour changes with every pass over the canvas, so that every fill
// paints.
void paintingCursorMove(benchmark::State& state) {
    Canvas canvas;
    Screen& screen = canvas.screen;
    int cursorX = 0;
    int cursorY = 0;
    int pass = 0;
    for (auto _ : state) {
        const int previousX = cursorX;
        const int previousY = cursorY;
        if (++cursorX == gridSize) {
            cursorX = 0;
            if (++cursorY == gridSize) {
                cursorY = 0;
                ++pass;
            }
        }
        const std::int16_t color = pass % 2 == 0 ? 7 : 9;
        screen.xorImage(i16(5 * previousX), i16(5 * previousY), canvas.cursor);
        screen.xorImage(i16(5 * cursorX), i16(5 * cursorY), canvas.cursor);
        benchmark::DoNotOptimize(screen.pixel(i16(5 * cursorX + 2), i16(5 * cursorY + 2)));
        screen.borderFill(i16(5 * cursorX + 2), i16(5 * cursorY + 2), color, 10);
        screen.setPixel(i16(previewX + cursorX), i16(previewY + cursorY), color);
    }
    benchmark::DoNotOptimize(screen.framebuffer().data());
}
BENCHMARK(paintingCursorMove);

// The fill of one cell's 4 x 4 interior, alone.
void fillCellInterior(benchmark::State& state) {
    Canvas canvas;
    Screen& screen = canvas.screen;
    std::int16_t color = 7;
    for (auto _ : state) {
        color = color == 7 ? 9 : 7;
        screen.borderFill(5 * 12 + 2, 5 * 12 + 2, color, 15);
    }
    benchmark::DoNotOptimize(screen.framebuffer().data());
}
BENCHMARK(fillCellInterior);

// The largest fill: the whole empty screen, set against writing its 64,000 bytes with memset.
// The counter memsetRatio is the fill's time over the memset's, both timed here.
void fillWholeScreen(benchmark::State& state) {
    NullDisplay display;
    SilentTone tone;
    MemoryConsole console{false, true};
    Screen screen{display, tone, console};
    screen.open();
    std::int16_t color = 7;
    const auto fillStart = std::chrono::steady_clock::now();
    for (auto _ : state) {
        color = color == 7 ? 9 : 7;
        screen.borderFill(160, 100, color, 15);
        benchmark::DoNotOptimize(screen.framebuffer().data());
    }
    const auto fillTime = std::chrono::steady_clock::now() - fillStart;

    std::array<std::uint8_t, framebufferSize> bytes{};
    const auto memsetStart = std::chrono::steady_clock::now();
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) {
        std::memset(bytes.data(), static_cast<int>(i & 0xFF), bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    const auto memsetTime = std::chrono::steady_clock::now() - memsetStart;
    state.counters["memsetRatio"] =
        static_cast<double>(fillTime.count()) /
        static_cast<double>(std::max<decltype(memsetTime.count())>(memsetTime.count(), 1));
}
BENCHMARK(fillWholeScreen)->Unit(benchmark::kMicrosecond);

void memsetFramebuffer(benchmark::State& state) {
    std::array<std::uint8_t, framebufferSize> bytes{};
    int value = 0;
    for (auto _ : state) {
        std::memset(bytes.data(), value++ & 0xFF, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(memsetFramebuffer)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quildot
