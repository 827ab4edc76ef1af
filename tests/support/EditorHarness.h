#pragma once

#include "editor/EditorSession.h"
#include "editor/MemoryConsole.h"
#include "editor/MemoryKeptCopies.h"
#include "platform/Backend.h"
#include "platform/InputQueue.h"
#include "support/FakeFileServices.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace quildot::testing {

// A display and key queue for tests: key pairs typed from a script; once the script is used up
// and the program waits for a key, it asks the program to end, as a closed window does.
class ScriptedBackend final : public Backend {
public:
    void type(std::initializer_list<KeyPair> pairs) {
        for (const KeyPair pair : pairs)
            keys_.push(pair);
    }
    void type(std::string_view characters); // each byte as an ordinary key
    // Pointer events, among the keys in the order given; the editor sees them only when it was
    // told to draw with the pointer.
    void point(std::initializer_list<PointerEvent> events) {
        for (const PointerEvent& event : events)
            keys_.push(event);
    }
    // A choice of the display's panel, among the keys and pointer events.
    void choose(PanelChoice choice) { keys_.push(choice); }

    bool open(FramebufferView /*framebuffer*/, const Palette& /*palette*/) override {
        opened_ = true;
        return true;
    }
    void changed() override {}
    void close() override { closed_ = true; }
    [[nodiscard]] bool visible() const override { return true; }
    void reportPointer() override { pointerReported_ = true; }
    std::optional<KeyPair> take() override { return keys_.takeKey(); }
    std::optional<InputEvent> takeInput() override { return keys_.take(); }
    void wait() override;
    void flush() override { keys_.clear(); }
    void awaitStandardInput() override {}
    [[nodiscard]] bool endRequested() const override { return exhausted_; }
    void beep() override { ++beeps_; }
    void setTitle(std::string_view text) override { title_ = text; }
    void showStatus(const EditorStatus& status) override { statuses_.push_back(status); }

    [[nodiscard]] int beeps() const { return beeps_; }
    // The title the editor last gave the display.
    [[nodiscard]] const std::string& title() const { return title_; }
    [[nodiscard]] bool closed() const { return closed_; }
    [[nodiscard]] std::size_t waiting() const { return keys_.size(); }
    [[nodiscard]] bool pointerReported() const { return pointerReported_; }
    // Every status the editor told, in order.
    [[nodiscard]] const std::vector<EditorStatus>& statuses() const { return statuses_; }

private:
    InputQueue keys_{SIZE_MAX}; // a script is never cut short
    bool pointerReported_ = false;
    std::vector<EditorStatus> statuses_;
    bool exhausted_ = false;
    bool opened_ = false;
    bool closed_ = false;
    int beeps_ = 0;
    std::string title_;
};

// Standard input and output for tests: both terminals unless told otherwise.
using FakeConsole = MemoryConsole;

// The whole editor in process on a scripted display.
class EditorHarness {
public:
    explicit EditorHarness(bool stdinTerminal = true, bool stdoutTerminal = true,
                           EditorOptions options = {}, SessionPlan plan = {});
    explicit EditorHarness(EditorOptions options) : EditorHarness(true, true, options) {}

    ScriptedBackend keys;
    FakeConsole console;
    FakeFileServices fileServices; // the real file system, unless a test plans a fault
    MemoryKeptCopies keptCopies;
    EditorSession session;
    Screen& screen;
    Keyboard& keyboard;
    LineInput& lineInput;
    RecordFileTable& files;
    Editor& editor;

    // Runs the editor until the script is used up; returns the exit status.
    int run() { return session.run(); }
    [[nodiscard]] const std::array<std::uint8_t, framebufferSize>& pixels() const {
        return screen.framebuffer();
    }
};

// Key pairs of the keys the editor knows.
namespace keys {
inline constexpr KeyPair up{0, 72};
inline constexpr KeyPair down{0, 80};
inline constexpr KeyPair left{0, 75};
inline constexpr KeyPair right{0, 77};
inline constexpr KeyPair enter{13, 28};
inline constexpr KeyPair escape{27, 1};
inline constexpr KeyPair f1{0, 59};
inline constexpr KeyPair home{224, 71};
inline constexpr KeyPair end{224, 79};
inline constexpr KeyPair insert{224, 82};
inline constexpr KeyPair del{224, 83};
inline constexpr KeyPair ctrlBreak{0, 0};
} // namespace keys

// The text of one row of the text grid, read back from the framebuffer by matching each cell
// against the font; a cell that matches no glyph reads as '?'.
std::string rowText(const std::array<std::uint8_t, framebufferSize>& pixels, int row);

} // namespace quildot::testing
