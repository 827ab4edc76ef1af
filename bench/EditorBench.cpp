#include "EditorOnHeadless.h"

#include <benchmark/benchmark.h>

namespace quildot {
namespace {

void newPictureAt30By30(benchmark::State& state) {
    EditorOnHeadless e;
    e.editor.state().width = 30;
    e.editor.state().height = 30;
    for (auto _ : state) {
        e.editor.newPicture();
        benchmark::DoNotOptimize(e.screen.framebuffer().data());
    }
}

// One key through the key handler in draw mode: the cursor moves right or left and paints.
void paintingMoveThroughTheKeyHandler(benchmark::State& state) {
    EditorOnHeadless e;
    e.editor.state().drawMode = 1;
    e.editor.state().color = 4;
    int step = 0;
    for (auto _ : state) {
        e.editor.state().key.assign(1, (step++ / 24) % 2 == 0 ? 'M' : 'K');
        e.editor.handleKey();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

} // namespace
} // namespace quildot

BENCHMARK(quildot::newPictureAt30By30);
BENCHMARK(quildot::paintingMoveThroughTheKeyHandler);
