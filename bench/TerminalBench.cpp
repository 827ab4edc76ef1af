// Bytes the terminal view sends, in each way of drawing: a full editor screen, and one cursor move
// (the two cursor XORs and, in draw mode, the painted cell). The byte counts are the figures
// that matter over a slow link; the times show the cost of working them out.
#include "EditorOnHeadless.h"
#include "platform/terminal/CellRenderer.h"
#include "platform/terminal/PixelRenderer.h"

#include <array>
#include <benchmark/benchmark.h>
#include <memory>

namespace quildot {
namespace {

using terminal::CellMode;
using terminal::CellRenderer;
using terminal::PixelLayout;
using terminal::PixelProtocol;
using terminal::PixelRenderer;

using Pixels = std::array<std::uint8_t, framebufferSize>;

// The editor's screen after start-up, and after one Right arrow in draw mode (cursor and paint).
struct EditorScreens {
    Pixels canvas{};
    Pixels moved{};

    EditorScreens() {
        EditorOnHeadless e;
        Screen& screen = e.screen;
        Editor& editor = e.editor;
        editor.state().drawMode = 1;
        editor.state().color = 40;
        canvas = screen.framebuffer();
        editor.state().previousX = editor.state().cursorX;
        editor.state().previousY = editor.state().cursorY;
        ++editor.state().cursorX;
        editor.moveCursor();
        moved = screen.framebuffer();
    }
};

const EditorScreens& screens() {
    static const EditorScreens s;
    return s;
}

// A terminal of `columns` x `rows` cells twice as high as wide.
std::unique_ptr<CellRenderer> cellRenderer(CellMode mode, int columns, int rows) {
    auto r = std::make_unique<CellRenderer>(mode, defaultPalette());
    r->resize(columns, rows, 2.0);
    return r;
}

// The picture at `scale` in a terminal of 10 x 20 pixel cells just large enough for it.
PixelLayout pixelLayout(int scale) {
    const int columns = 32 * scale;
    const int rows = 12 * scale + 1;
    return terminal::fitPicture(columns, rows, 10, 20, 0, 0).value_or(PixelLayout{});
}

void cellFullFrame(benchmark::State& state, CellMode mode, int columns, int rows) {
    std::string out;
    for (auto _ : state) {
        auto renderer = cellRenderer(mode, columns, rows);
        out.clear();
        renderer->render(screens().canvas, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

void cellCursorMove(benchmark::State& state, CellMode mode, int columns, int rows) {
    auto renderer = cellRenderer(mode, columns, rows);
    std::string out;
    renderer->render(screens().canvas, out);
    bool forth = true;
    for (auto _ : state) {
        out.clear();
        renderer->render(forth ? screens().moved : screens().canvas, out);
        forth = !forth;
        benchmark::DoNotOptimize(out.data());
    }
    out.clear();
    renderer->render(screens().canvas, out);
    out.clear();
    renderer->render(screens().moved, out);
    state.counters["bytes"] = static_cast<double>(out.size());
}

void pixelFullFrame(benchmark::State& state, PixelProtocol protocol, int scale) {
    std::string out;
    for (auto _ : state) {
        PixelRenderer renderer(protocol, defaultPalette(), pixelLayout(scale), true,
                               terminal::SixelTerminal{true});
        out.clear();
        renderer.render(screens().canvas, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = static_cast<double>(out.size());
}

// `edits`: kitty frame edits, or sixel colour registers shared among images.
void pixelCursorMove(benchmark::State& state, PixelProtocol protocol, int scale, bool edits) {
    PixelRenderer renderer(protocol, defaultPalette(), pixelLayout(scale), edits,
                           terminal::SixelTerminal{edits});
    std::string out;
    renderer.render(screens().canvas, out);
    bool forth = true;
    for (auto _ : state) {
        out.clear();
        renderer.render(forth ? screens().moved : screens().canvas, out);
        forth = !forth;
        benchmark::DoNotOptimize(out.data());
    }
    out.clear();
    renderer.render(screens().canvas, out);
    out.clear();
    renderer.render(screens().moved, out);
    state.counters["bytes"] = static_cast<double>(out.size());
}

// Half-blocks at 330 x 110 take 110 rows for 4:3 (some picture rows twice); at 320 x 100 the
// picture just fits. Braille at 330 x 110 takes 60 rows, the overview 24 in 80 x 24.
BENCHMARK_CAPTURE(cellFullFrame, halfBlock, CellMode::HalfBlock, 330, 110)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellCursorMove, halfBlock, CellMode::HalfBlock, 330, 110)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellCursorMove, halfBlock320x100, CellMode::HalfBlock, 320, 100)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellFullFrame, braille, CellMode::Braille, 330, 110)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellCursorMove, braille, CellMode::Braille, 330, 110)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellCursorMove, braille160x50, CellMode::Braille, 160, 50)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellFullFrame, overview, CellMode::BrailleOverview, 80, 24)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(cellCursorMove, overview, CellMode::BrailleOverview, 80, 24)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelFullFrame, sixel1x, PixelProtocol::Sixel, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelFullFrame, sixel2x, PixelProtocol::Sixel, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, sixel1x, PixelProtocol::Sixel, 1, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, sixel2x, PixelProtocol::Sixel, 2, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, sixel2xPrivateRegisters, PixelProtocol::Sixel, 2, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, sixel4x, PixelProtocol::Sixel, 4, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelFullFrame, kitty1x, PixelProtocol::Kitty, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelFullFrame, kitty2x, PixelProtocol::Kitty, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, kitty2xEdits, PixelProtocol::Kitty, 2, true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pixelCursorMove, kitty2xWhole, PixelProtocol::Kitty, 2, false)
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace quildot
