#include "editor/Editor.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/posix/PosixFileServices.h"

#include <benchmark/benchmark.h>

namespace quildot {
namespace {

// Redirected standard input of keys held in memory; output dropped.
class KeysInMemory final : public Console {
public:
    bool stdinIsTerminal() const override { return false; }
    bool stdoutIsTerminal() const override { return false; }
    std::optional<std::uint8_t> readByte() override { return std::nullopt; }
    bool byteReady() const override { return false; }
    void write(std::string_view /*bytes*/) override {}
    bool endRequested() const override { return false; }
    void waitKeyRaw() override {}
    void finish() override {}
};

struct EditorOnHeadless {
    HeadlessBackend backend;
    KeysInMemory console;
    Screen screen{backend, backend, console};
    Keyboard keyboard{backend, console};
    LineInput lineInput{screen, keyboard};
    posix::PosixFileServices fileServices;
    RecordFileTable files{fileServices};
    Editor editor{{screen, keyboard, lineInput, files, console, backend, backend}};

    EditorOnHeadless() {
        screen.open();
        editor.buildCursorImage();
        editor.newPicture();
    }
};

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
        e.editor.state().key = (step++ / 24) % 2 == 0 ? "M" : "K";
        e.editor.handleKey();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

} // namespace
} // namespace quildot

BENCHMARK(quildot::newPictureAt30By30);
BENCHMARK(quildot::paintingMoveThroughTheKeyHandler);
