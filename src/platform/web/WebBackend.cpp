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

WebBackend::WebBackend(RequestHandler requests) : requests_(requests) {}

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
    return events_.takeKey();
}

std::optional<InputEvent> WebBackend::takeInput() {
    pump();
    return events_.take();
}

// May sleep: built to wait for the page in the browser.
void WebBackend::wait() {
    pump();
    while (events_.empty()) {
        // The person sees the final state before the program sleeps.
        if (dirty_) present();
        web::waitForPageEvent();
        pump();
    }
}

void WebBackend::flush() {
    pump();
    events_.clear();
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
            for (const KeyPair pair : keys_)
                events_.push(pair);
            keys_.clear();
        } else if (kind == 2 && requests_) {
            requests_(static_cast<int>(bits), first.data(), second.data());
        } else if (kind == 3) {
            pointerFromPage(bits);
        } else if (kind == 4) {
            choiceFromPage(bits);
        }
    }
}

// The page sends a pointer event on the canvas already in screen pixels (QuildotWeb.pointer):
// the action in bits 0-2, Shift at the press in bit 3, the button in bits 4-7, x in bits 8-19 and
// y in bits 20-31. Anything else than a press, move or release of the primary, secondary or
// middle button inside the screen is not the editor's, and nothing of the pointer counts unless
// the editor draws with it.
void WebBackend::pointerFromPage(std::uint32_t bits) {
    const std::uint32_t action = bits & 0x7U;
    const bool shift = (bits & 0x8U) != 0;
    const std::uint32_t button = bits >> 4 & 0xFU;
    const std::uint32_t x = bits >> 8 & 0xFFFU;
    const std::uint32_t y = bits >> 20 & 0xFFFU;
    if (!pointer_ || action < 1 || action > 3 || button < 1 || button > 3 || x >= screenWidth ||
        y >= screenHeight) {
        return;
    }
    events_.push(PointerEvent{static_cast<PointerEvent::Action>(action),
                              static_cast<PointerEvent::Button>(button),
                              static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), shift});
}

// A choice of the page's tool bar (QuildotWeb.choose): the PanelChoice's kind in bits 0-3, its
// value in bits 8-15. It counts only when the editor draws with the pointer.
void WebBackend::choiceFromPage(std::uint32_t bits) {
    const std::uint32_t kind = bits & 0xFU;
    const std::uint32_t value = bits >> 8 & 0xFFU;
    if (!pointer_ || kind < 1 || kind > 3) return;
    events_.push(
        PanelChoice{static_cast<PanelChoice::Kind>(kind), static_cast<std::uint8_t>(value)});
}

void WebBackend::showStatus(const EditorStatus& status) {
    quildot_page_show_status(status.colour, static_cast<int>(status.tool),
                             status.pixelPerfect ? 1 : 0, status.filledRectangle ? 1 : 0,
                             static_cast<int>(status.waiting));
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
