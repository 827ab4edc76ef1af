#pragma once

#include "platform/Backend.h"
#include "platform/InputQueue.h"
#include "platform/keys/KeyTranslator.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace quildot {

// The browser display: the picture on the page's canvas, the keys of the canvas as PC key pairs
// (through the same key table as the window), the beep through WebAudio.
class WebBackend final : public Backend {
public:
    // Handles a request of the page (its number, kind and argument) while the program waits. A
    // plain function: nothing between the wait and the editor but the program's own code.
    using RequestHandler = void (*)(int id, std::string_view kind, std::string_view argument);

    explicit WebBackend(RequestHandler requests);
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;
    ~WebBackend() override;

    bool open(FramebufferView framebuffer, const Palette& palette) override;
    void changed() override { dirty_ = true; }
    void close() override;
    [[nodiscard]] bool visible() const override { return true; }

    void reportPointer() override { pointer_ = true; }
    void redoWithCtrlShiftZ() override { translator_.redoWithCtrlShiftZ(); }
    std::optional<KeyPair> take() override;
    std::optional<InputEvent> takeInput() override;
    void wait() override;
    // The page never replays a recording, the one user of a deadline: the wait is for the next
    // event. (The fallback's sleep would pull the C++ library's clock errors into the download.)
    void waitUntil(std::chrono::steady_clock::time_point /*deadline*/) override { wait(); }
    void flush() override;
    // The page's standard input is its keyboard, never redirected: nothing to wait for.
    void awaitStandardInput() override {}
    [[nodiscard]] bool endRequested() const override { return false; }

    void beep() override;
    // The tool bar and the colour chart mark what the editor says, and the page's field for typed
    // answers takes the focus while a question waits.
    void showStatus(const EditorStatus& status) override;

    // Takes what the page has queued: keys and pointer events into the queue, requests to the
    // handler.
    void pump();

private:
    void present();
    void pointerFromPage(std::uint32_t bits);
    void choiceFromPage(std::uint32_t bits);

    RequestHandler requests_ = nullptr;
    std::optional<FramebufferView> framebuffer_;
    std::array<std::uint32_t, 256> colours_{};
    std::vector<std::uint32_t> pixels_;
    bool dirty_ = false;
    bool open_ = false;
    bool pointer_ = false; // the editor draws with the pointer: the page's pointer events count
    InputQueue events_;
    std::deque<KeyPair> keys_; // what the translator typed, moved into events_ at once
    KeyTranslator translator_{keys_, KeyTranslator::Options{true}};
};

} // namespace quildot
