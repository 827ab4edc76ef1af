#include "EditorOnHeadless.h"

#include <benchmark/benchmark.h>

namespace quildot {
namespace {

// A 30 x 30 picture, the colour `colour`, draw mode as given.
void setUp(EditorOnHeadless& e, std::int16_t colour, std::int16_t drawMode) {
    e.editor.state().width = 30;
    e.editor.state().height = 30;
    e.editor.newPicture();
    e.editor.state().color = colour;
    e.editor.state().drawMode = drawMode;
}

void key(EditorOnHeadless& e, char character) {
    e.editor.state().key = KeyString(1, character);
    e.editor.handleKey();
}

PointerEvent at(PointerEvent::Action action, int x, int y) {
    return {action, PointerEvent::Button::Primary, static_cast<std::int16_t>(5 * x + 2),
            static_cast<std::int16_t>(5 * y + 2)};
}

// 30 cells of a row painted by keys: Right 30 times, then Left 30 times, in draw mode (the first
// key against the edge paints the cell under the cursor, as a stroke's press does). Each
// iteration is 30 cells; the colour changes each time, so every cell really changes.
void thirtyCellsByKeys(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.undo = state.range(0) != 0});
    setUp(e, 4, 1);
    int round = 0;
    for (auto _ : state) {
        e.editor.state().color = static_cast<std::int16_t>(4 + round % 2);
        const char move = round++ % 2 == 0 ? 'M' : 'K';
        key(e, move == 'M' ? 'K' : 'M'); // against the edge: the first cell
        for (int i = 0; i < 29; ++i)
            key(e, move);
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// The same 30 cells as one pointer stroke: a press, a move a cell, a release.
void thirtyCellsByAStroke(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.pointer = true, .undo = state.range(0) != 0});
    setUp(e, 4, 0);
    int round = 0;
    for (auto _ : state) {
        e.editor.state().color = static_cast<std::int16_t>(4 + round % 2);
        const bool right = round++ % 2 == 0;
        e.editor.handlePointer(at(PointerEvent::Action::Press, right ? 0 : 29, 3));
        for (int i = 1; i < 30; ++i)
            e.editor.handlePointer(at(PointerEvent::Action::Move, right ? i : 29 - i, 3));
        e.editor.handlePointer(at(PointerEvent::Action::Release, right ? 29 : 0, 3));
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// Undo of one painted cell, and its redo (the pair is one iteration).
void undoAndRedoOfOneCell(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.undo = true});
    setUp(e, 4, 1);
    key(e, 'M');
    for (auto _ : state) {
        e.editor.undo();
        e.editor.redo();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// Undo of N on a 30 x 30 picture of 900 painted cells (the picture drawn back as Load draws it),
// and its redo (New again).
void undoAndRedoOfNewAt30By30(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.undo = true});
    setUp(e, 1, 1);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            e.editor.state().color = static_cast<std::int16_t>((x * 7 + y * 3) % 256);
            key(e, y % 2 == 0 ? 'M' : 'K');
        }
        key(e, 'P');
    }
    key(e, 'n');
    for (auto _ : state) {
        e.editor.undo();
        e.editor.redo();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// What 10,000 steps hold: painted cells only, and every other step an N of a 30 x 30 picture
// with a cell changed since the last (each N holds a picture of its own).
void memoryOfTenThousandSteps(benchmark::State& state) {
    const bool withNew = state.range(0) != 0;
    for (auto _ : state) {
        EditorOnHeadless e(nullptr, EditorOptions{.undo = true});
        setUp(e, 1, 1);
        for (int step = 0; e.editor.history().size() < 10'000; ++step) {
            if (withNew && step % 2 == 1) {
                key(e, 'n');
            } else {
                e.editor.state().color = static_cast<std::int16_t>(1 + step % 200);
                key(e, (step / 29) % 2 == 0 ? 'M' : 'K');
            }
        }
        state.counters["steps"] = static_cast<double>(e.editor.history().size());
        state.counters["bytes"] = static_cast<double>(e.editor.history().bytes());
        state.counters["bytes_per_step"] =
            static_cast<double>(e.editor.history().bytes()) / 10'000.0;
    }
}

} // namespace
} // namespace quildot

BENCHMARK(quildot::thirtyCellsByKeys)->Arg(0)->Arg(1);
BENCHMARK(quildot::thirtyCellsByAStroke)->Arg(0)->Arg(1);
BENCHMARK(quildot::undoAndRedoOfOneCell);
BENCHMARK(quildot::undoAndRedoOfNewAt30By30);
BENCHMARK(quildot::memoryOfTenThousandSteps)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
