#include "EditorOnHeadless.h"

#include <benchmark/benchmark.h>

namespace quildot {
namespace {

// A 30 x 30 picture drawn with the pointer, `undo` as given, the tool chosen.
void setUp(EditorOnHeadless& e, Tool tool) {
    e.editor.state().width = 30;
    e.editor.state().height = 30;
    e.editor.newPicture();
    e.editor.choose({PanelChoice::Kind::Tool, static_cast<std::uint8_t>(tool)});
}

PointerEvent at(PointerEvent::Action action, int x, int y) {
    return {action, PointerEvent::Button::Primary, static_cast<std::int16_t>(5 * x + 2),
            static_cast<std::int16_t>(5 * y + 2)};
}

// The colour changes every round, so that every cell really changes.
void nextColour(EditorOnHeadless& e, int& round) {
    e.editor.state().color = static_cast<std::int16_t>(4 + round++ % 2);
}

// The whole 30 x 30 picture filled with one press of the fill.
void fillOfTheWhole30By30(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.pointer = true, .undo = state.range(0) != 0});
    setUp(e, Tool::Fill);
    int round = 0;
    for (auto _ : state) {
        nextColour(e, round);
        e.editor.handlePointer(at(PointerEvent::Action::Press, 13, 17));
        e.editor.handlePointer(at(PointerEvent::Action::Release, 13, 17));
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// The same 900 cells as one pencil stroke, row by row there and back: a press, a move a cell, a
// release.
void the900CellsByAStroke(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.pointer = true, .undo = state.range(0) != 0});
    setUp(e, Tool::Pencil);
    int round = 0;
    for (auto _ : state) {
        nextColour(e, round);
        e.editor.handlePointer(at(PointerEvent::Action::Press, 0, 0));
        for (int y = 0; y < 30; ++y) {
            for (int i = y == 0 ? 1 : 0; i < 30; ++i)
                e.editor.handlePointer(at(PointerEvent::Action::Move, y % 2 == 0 ? i : 29 - i, y));
        }
        e.editor.handlePointer(at(PointerEvent::Action::Release, 0, 29));
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// A 30-cell line of row 3: a press at one end, the pointer dragged to the other end in one move,
// a release there; the same cells as PointerUndoBench's stroke of 30 cells.
void thirtyCellLine(benchmark::State& state) {
    EditorOnHeadless e(nullptr, EditorOptions{.pointer = true, .undo = state.range(0) != 0});
    setUp(e, Tool::Line);
    int round = 0;
    for (auto _ : state) {
        const bool right = round % 2 == 0;
        nextColour(e, round);
        e.editor.handlePointer(at(PointerEvent::Action::Press, right ? 0 : 29, 3));
        e.editor.handlePointer(at(PointerEvent::Action::Move, right ? 29 : 0, 3));
        e.editor.handlePointer(at(PointerEvent::Action::Release, right ? 29 : 0, 3));
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

} // namespace
} // namespace quildot

BENCHMARK(quildot::fillOfTheWhole30By30)->Arg(0)->Arg(1);
BENCHMARK(quildot::the900CellsByAStroke)->Arg(0)->Arg(1);
BENCHMARK(quildot::thirtyCellLine)->Arg(0)->Arg(1);
