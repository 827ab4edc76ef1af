#pragma once

#include "platform/Backend.h"
#include "platform/Console.h"

#include <memory>

namespace quildot {

// The off-screen display: the framebuffer is kept, nothing is shown and no key is typed. Used
// when standard input is redirected and no window or terminal can show the picture. Made with
// `canOpen` false it stands for a display that cannot be opened at all: Screen::open then fails.
class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(bool canOpen = true) : canOpen_(canOpen) {}

    bool open(FramebufferView /*framebuffer*/, const Palette& /*palette*/) override {
        return canOpen_;
    }
    void changed() override {}
    void close() override {}
    [[nodiscard]] bool visible() const override { return false; }

    std::optional<KeyPair> take() override { return std::nullopt; }
    void wait() override {}
    // Nobody types here: sleeps until the deadline, or until an end signal arrives.
    void waitUntil(std::chrono::steady_clock::time_point deadline) override;
    void flush() override {}
    void awaitStandardInput() override {} // the console's read waits by itself
    [[nodiscard]] bool endRequested() const override;

    void beep() override {}

private:
    bool canOpen_;
};

// The off-screen display when the keys come from redirected standard input; nullptr when standard
// input is a terminal (a person would type at a picture nobody sees).
std::unique_ptr<Backend> openOffScreenBackend(Console& console);

} // namespace quildot
