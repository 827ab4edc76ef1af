#include "EditorOnHeadless.h"
#include "platform/posix/PosixKeptCopies.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace quildot {
namespace {

// A state folder of its own under the temporary folder, removed at the end.
class StateFolder {
public:
    StateFolder() {
        std::string pattern = std::filesystem::temp_directory_path() / "quildot-state-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        ::setenv("XDG_STATE_HOME", path_.c_str(), 1);
        ::unsetenv("QUILDOT_KEEP");
    }
    ~StateFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

private:
    std::filesystem::path path_;
};

// N on a changed 30 x 30 picture: the kept copy (115,330 bytes into the state folder, the oldest
// of 100 removed once the folder is full) and the new canvas. The cell is painted while the
// clock is stopped.
void discardWithKeptCopy30By30(benchmark::State& state) {
    StateFolder folder;
    posix::PosixKeptCopies kept;
    EditorOnHeadless e(&kept);
    EditorState& s = e.editor.state();
    s.width = 30;
    s.height = 30;
    e.editor.newPicture();
    s.drawMode = 1;
    std::int16_t colour = 1;
    for (auto _ : state) {
        state.PauseTiming();
        s.color = colour = static_cast<std::int16_t>(colour % 255 + 1);
        s.previousX = s.cursorX;
        s.previousY = s.cursorY;
        s.cursorX = 1;
        e.editor.moveCursor(); // cell (1, 0) takes a colour it did not have
        state.ResumeTiming();
        e.editor.newPicture();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

// The same N with nothing changed: no copy, only the new canvas.
void discardUnchanged30By30(benchmark::State& state) {
    StateFolder folder;
    posix::PosixKeptCopies kept;
    EditorOnHeadless e(&kept);
    e.editor.state().width = 30;
    e.editor.state().height = 30;
    for (auto _ : state) {
        e.editor.newPicture();
    }
    benchmark::DoNotOptimize(e.screen.framebuffer().data());
}

} // namespace
} // namespace quildot

BENCHMARK(quildot::discardWithKeptCopy30By30)->Unit(benchmark::kMicrosecond);
BENCHMARK(quildot::discardUnchanged30By30)->Unit(benchmark::kMicrosecond);
