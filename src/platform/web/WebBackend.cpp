#include "platform/web/WebBackend.h"

#include "platform/PaletteColour.h"
#include "platform/web/BrowserKeys.h"
#include "platform/web/WebPage.h"

#include <cstring>

namespace quildot {

namespace {

// A canvas pixel: red, green, blue and alpha bytes in memory order.
std::uint32_t canvasColour(Rgb8 colour) {
    return static_cast<std::uint32_t>(colour.red) | static_cast<std::uint32_t>(colour.green) << 8 |
           static_cast<std::uint32_t>(colour.blue) << 16 | 0xFF000000U;
}

} // namespace

WebBackend::WebBackend(RequestHandler requests) : requests_(std::move(requests)) {}

WebBackend::~WebBackend() {
    close();
}

bool WebBackend::open(FramebufferView framebuffer, const Palette& palette) {
    framebuffer_ = framebuffer;
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours_[i] = canvasColour(toRgb8(palette[i]));
    quildot_page_set_palette(reinterpret_cast<const std::uint8_t*>(colours_.data()));
    pixels_.assign(framebufferSize, 0);
    quildot_page_open();
    open_ = true;
    dirty_ = true;
    return true;
}

void WebBackend::close() {
    if (!open_) return;
    open_ = false;
    framebuffer_.reset();
    quildot_page_close();
}

std::optional<KeyPair> WebBackend::take() {
    pump();
    if (keys_.empty()) return std::nullopt;
    const KeyPair pair = keys_.front();
    keys_.pop_front();
    return pair;
}

void WebBackend::wait() {
    pump();
    while (keys_.empty()) {
        // The person sees the final state before the program sleeps.
        if (dirty_) present();
        web::waitForPageEvent();
        pump();
    }
}

void WebBackend::flush() {
    pump();
    keys_.clear();
}

void WebBackend::beep() {
    quildot_page_beep();
}

void WebBackend::pump() {
    std::array<char, 64> first{};
    std::array<char, 256> second{};
    std::uint32_t bits = 0;
    for (;;) {
        const int kind =
            quildot_page_next_event(first.data(), static_cast<int>(first.size()), second.data(),
                                    static_cast<int>(second.size()), &bits);
        if (kind == 0) break;
        if (kind == 1) {
            BrowserKeyEvent event{(bits & 0x100U) != 0, first.data(), second.data(), bits & 0xFFU,
                                  (bits & 0x200U) != 0};
            for (const KeyInput& input : keyInputsFromBrowser(event))
                translator_.handle(input);
            translator_.endOfEvents();
            // Alt+Enter is the page's: it switched to full screen itself.
            translator_.takeFullScreenToggle();
        } else if (kind == 2 && requests_) {
            requests_(static_cast<int>(bits), first.data(), second.data());
        }
    }
}

void WebBackend::present() {
    dirty_ = false;
    if (!framebuffer_) return;
    const FramebufferView pixels = *framebuffer_;
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels_[i] = colours_[pixels[i]];
    quildot_page_present(reinterpret_cast<const std::uint8_t*>(pixels_.data()));
}

} // namespace quildot
