// Putting a 255-character line in at a prompt: typed as a burst (every key already waiting, so the
// characters go in as groups of 16 with one redraw each) against the same keys typed one at a
// time (a pause after each key, one redraw per key).
#include "editor/MemoryConsole.h"
#include "input/LineInput.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quildot;

// Replays the same script for every iteration; a nullopt entry is a moment with no key waiting.
class ReplayedKeys final : public KeyQueue {
public:
    explicit ReplayedKeys(std::vector<std::optional<KeyPair>> script)
        : script_(std::move(script)) {}
    void rewind() { next_ = 0; }

    std::optional<KeyPair> take() override {
        return next_ < script_.size() ? script_[next_++] : std::nullopt;
    }
    void wait() override {
        if (next_ >= script_.size()) std::abort(); // the script always ends with Enter
        if (!script_[next_]) ++next_;
    }
    void flush() override { next_ = script_.size(); }
    void awaitStandardInput() override {}
    [[nodiscard]] bool endRequested() const override { return false; }

private:
    std::vector<std::optional<KeyPair>> script_;
    std::size_t next_ = 0;
};

// Counts the framebuffer changes the Screen reports: one per glyph drawn, per input cursor drawn
// or removed, per scroll.
class CountingDisplay final : public Display {
public:
    bool open(FramebufferView /*framebuffer*/, const Palette& /*palette*/) override { return true; }
    void changed() override { ++changes; }
    void close() override {}
    [[nodiscard]] bool visible() const override { return true; }
    std::int64_t changes = 0;
};

constexpr KeyPair enter{13, 28};
constexpr KeyPair home{224, 71};
constexpr KeyPair insert{224, 82};

void addText(std::vector<std::optional<KeyPair>>& script, std::size_t count, bool pauses) {
    for (std::size_t i = 0; i < count; ++i) {
        script.emplace_back(KeyPair{static_cast<std::uint8_t>('a' + i % 26), 0x1E});
        if (pauses) script.emplace_back(std::nullopt);
    }
}

void runLine(benchmark::State& state, std::vector<std::optional<KeyPair>> script,
             std::size_t expectedLength) {
    ReplayedKeys keys{std::move(script)};
    CountingDisplay display;
    SilentTone tone;
    MemoryConsole console{true, true};
    Screen screen{display, tone, console};
    Keyboard keyboard{keys, console};
    LineInput input{screen, keyboard};
    screen.open();

    std::int64_t lines = 0;
    display.changes = 0;
    for (auto _ : state) {
        keys.rewind();
        screen.locate(21, 1);
        const std::string line = input.readString("Filename = ");
        if (line.size() != expectedLength) {
            state.SkipWithError("the line did not come out whole");
            break;
        }
        ++lines;
    }
    state.counters["screen_changes_per_line"] =
        static_cast<double>(display.changes) /
        static_cast<double>(std::max<std::int64_t>(lines, 1));
}

// 255 characters appended.
void lineOf255(benchmark::State& state) {
    const bool pauses = state.range(0) != 0;
    std::vector<std::optional<KeyPair>> script;
    addText(script, 255, pauses);
    script.emplace_back(enter);
    runLine(state, std::move(script), 255);
}
BENCHMARK(lineOf255)->ArgName("one_key_at_a_time")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 128 characters, then 127 inserted in front of them: every redraw draws the whole tail again.
void insertInFrontOf128(benchmark::State& state) {
    const bool pauses = state.range(0) != 0;
    std::vector<std::optional<KeyPair>> script;
    addText(script, 128, false);
    script.emplace_back(home);
    script.emplace_back(insert);
    addText(script, 127, pauses);
    script.emplace_back(enter);
    runLine(state, std::move(script), 255);
}
BENCHMARK(insertInFrontOf128)
    ->ArgName("one_key_at_a_time")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace
