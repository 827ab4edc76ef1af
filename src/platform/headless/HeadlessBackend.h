#pragma once

#include "platform/Backend.h"

namespace quildot {

// The off-screen display: the framebuffer is kept, nothing is shown and no key is typed. Used
// when standard input is redirected and no window or terminal can show the picture.
class HeadlessBackend final : public Backend {
public:
    bool open(FramebufferView /*framebuffer*/, const Palette& /*palette*/) override {
        return true;
    }
    void changed() override {}
    void close() override {}
    [[nodiscard]] bool visible() const override { return false; }

    std::optional<KeyPair> take() override { return std::nullopt; }
    void wait() override {}
    void flush() override {}
    void waitReadable(int /*fd*/) override {} // the console's read waits by itself
    [[nodiscard]] bool endRequested() const override;

    void beep() override {}
};

// What stands for a display when none can be opened: Screen::open then fails.
class UnavailableBackend final : public Backend {
public:
    bool open(FramebufferView /*framebuffer*/, const Palette& /*palette*/) override {
        return false;
    }
    void changed() override {}
    void close() override {}
    [[nodiscard]] bool visible() const override { return false; }

    std::optional<KeyPair> take() override { return std::nullopt; }
    void wait() override {}
    void flush() override {}
    void waitReadable(int /*fd*/) override {}
    [[nodiscard]] bool endRequested() const override;

    void beep() override {}
};

} // namespace quildot
