#include "platform/window/WindowBackend.h"

#include "platform/InputQueue.h"
#include "platform/PaletteColour.h"
#include "platform/PointerTracker.h"
#include "platform/keys/KeyTranslator.h"
#include "platform/posix/Signals.h"
#include "platform/window/Beeper.h"
#include "platform/window/ComposeTable.h"
#include "platform/window/EventWaker.h"
#include "platform/window/LateWakeUps.h"
#include "platform/window/LostConnection.h"
#include "platform/window/PanelPainter.h"
#include "platform/window/PictureScaler.h"
#include "platform/window/SdlKeyInput.h"
#include "platform/window/WaylandProbe.h"
#include "platform/window/WindowFrame.h"
#include "platform/window/WindowLayout.h"

#include <SDL.h>
#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>
#include <string>
#include <thread>

namespace quildot {

namespace {

bool namedInEnvironment(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

bool readableNow(int fd) {
    pollfd check{fd, POLLIN, 0};
    return ::poll(&check, 1, 0) != 0;
}

class SdlWindowBackend final : public Backend {
public:
    SdlWindowBackend(Console& console, SDL_Window* window, Uint32 wakeEventType, SDL_Rect usable,
                     WindowFrame frame)
        : console_(console), window_(window), wakeEventType_(wakeEventType),
          waker_(std::make_unique<EventWaker>(wakeEventType)), usable_(usable), frame_(frame) {}

    SdlWindowBackend(const SdlWindowBackend&) = delete;
    SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

    ~SdlWindowBackend() override { close(); }

    // Display.

    bool open(FramebufferView framebuffer, const Palette& palette) override {
        if (closed_) return false;
        framebuffer_ = framebuffer;
        palette_ = &palette;
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
            mode.refresh_rate > 0) {
            refreshMs_ =
                static_cast<std::uint64_t>((1000 + mode.refresh_rate - 1) / mode.refresh_rate);
        }
        if (pointer_) {
            // The panel comes with the pointer, which the editor asks for before it opens the
            // screen: the window, still hidden, is made wide enough for the picture and the panel.
            const auto [width, height] = firstWindowSize(usable_.w, usable_.h, frame_, &panelWidth);
            SDL_SetWindowSize(window_, width, height);
            SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
        }
        SDL_ShowWindow(window_);
        dirty_ = true;
        return true;
    }

    void changed() override { dirty_ = true; }

    void close() override {
        if (closed_) return;
        closed_ = true;
        beeper_.close();
        waker_.reset();
        if (converted_ != nullptr) SDL_FreeSurface(converted_);
        converted_ = nullptr;
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    [[nodiscard]] bool visible() const override { return true; }

    // The window system takes the title through the C library's character set, and the program
    // runs in the "C" locale: for the title alone the characters are UTF-8, so that a dash or a
    // times sign reaches the title bar as itself.
    void setTitle(std::string_view text) override {
        if (closed_) return;
        const char* current = std::setlocale(LC_CTYPE, nullptr);
        const std::string previous = current != nullptr ? current : "C";
        const bool utf8 = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
        SDL_SetWindowTitle(window_, std::string(text).c_str());
        if (utf8) std::setlocale(LC_CTYPE, previous.c_str());
    }

    // What the editor waits for changes nothing on the panel: only a change it shows makes a frame.
    void showStatus(const EditorStatus& status) override {
        if (panelShowsChange(status_, status)) dirty_ = true;
        status_ = status;
    }

    void whenLost(std::function<void()> rescue) override {
        LostConnection::setRescue(std::move(rescue));
    }

    // KeyQueue.

    void reportPointer() override {
        pointer_ = true;
        for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_EventState(type, SDL_ENABLE);
        }
    }

    void redoWithCtrlShiftZ() override { translator_.redoWithCtrlShiftZ(); }

    std::optional<KeyPair> take() override {
        if (closed_) return std::nullopt;
        pump();
        presentIfDue();
        beeper_.closeIfIdle();
        return events_.takeKey();
    }

    std::optional<InputEvent> takeInput() override {
        if (closed_) return std::nullopt;
        pump();
        presentIfDue();
        beeper_.closeIfIdle();
        return events_.take();
    }

    void wait() override {
        if (closed_) return;
        pump();
        while (events_.empty() && !endRequested()) {
            sleepUntilEvent();
            pump();
        }
    }

    void waitUntil(std::chrono::steady_clock::time_point deadline) override {
        if (closed_) {
            std::this_thread::sleep_until(deadline);
            return;
        }
        pump();
        while (events_.empty() && !endRequested()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return;
            if (!presentBeforeSleep()) {
                int ms = static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX));
                if (const int idle = beeper_.msUntilIdle(); idle >= 0) ms = std::min(ms, idle);
                SDL_WaitEventTimeout(nullptr, ms);
                beeper_.closeIfIdle();
            }
            pump();
        }
    }

    void flush() override {
        if (closed_) return;
        pump();
        events_.clear();
    }

    void awaitStandardInput() override {
        if (closed_) return;
        constexpr int fd = 0;
        // While bytes of standard input wait, the window is looked after (its close button, its
        // frames) once a millisecond, not once a key: scripted keys from a file come in millions
        // a second, and each look costs more than the key.
        if (console_.byteReady()) {
            const std::uint64_t now = SDL_GetTicks64();
            if (now == lastServiceMs_) return;
            lastServiceMs_ = now;
        }
        // The keys come from `fd` now: what is typed into the window is not read.
        pump();
        events_.clear();
        if (endRequested() || console_.byteReady() || readableNow(fd)) {
            presentIfDue();
            return;
        }
        watchGeneration_ = watchGeneration_ == INT32_MAX ? 1 : watchGeneration_ + 1;
        const Sint32 generation = watchGeneration_;
        if (waker_ && waker_->running()) {
            waker_->watch(fd, generation);
        }
        while (readyGeneration_ != generation && !endRequested()) {
            if (waker_ && waker_->running()) {
                sleepUntilEvent();
            } else {
                // Without the helper thread, look at the descriptor between short sleeps.
                if (!presentBeforeSleep()) SDL_WaitEventTimeout(nullptr, 50);
                if (readableNow(fd)) readyGeneration_ = generation;
            }
            pump();
            events_.clear();
        }
    }

    [[nodiscard]] bool endRequested() const override {
        return closeRequested_ || posix::endSignalled();
    }

    // Tone.

    void beep() override {
        if (!closed_) beeper_.beep();
    }

private:
    // Takes every event the window system has sent and acts on it; keys go into the queue.
    void pump() {
        SDL_PumpEvents();
        std::array<SDL_Event, 32> events{};
        int count = 0;
        while ((count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_GETEVENT,
                                       SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            for (int i = 0; i < count; ++i)
                handle(events[static_cast<std::size_t>(i)]);
        }
        translator_.endOfEvents();
        queueTypedKeys();
        if (translator_.takeFullScreenToggle()) toggleFullScreen();
    }

    // The pairs the translator typed join the queue at once, so that keys and the pointer stay
    // in the order they happened.
    void queueTypedKeys() {
        for (const KeyPair pair : keys_)
            events_.push(pair);
        keys_.clear();
    }

    void handle(const SDL_Event& event) {
        // Shift as the key events so far leave it, not as it is at the end of the burst being
        // handled: a Shift+click and the Shift's release may come in one.
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            shiftHeld_ = (event.key.keysym.mod & KMOD_SHIFT) != 0;
        }
        if (const auto key = keyInputFromSdl(event)) {
            translator_.handle(*key);
            queueTypedKeys();
        }
        if (pointer_) handlePointer(event);
        switch (event.type) {
        case SDL_QUIT: closeRequested_ = true; break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                shiftHeld_ = (SDL_GetModState() & KMOD_SHIFT) != 0;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                shiftHeld_ = false;
                translator_.focusLost();
                tracker_.lose(events_);
                break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED: dirty_ = true; break;
            default: break;
            }
            break;
        default:
            if (event.type == wakeEventType_ && event.user.code != EventWaker::endSignalled) {
                readyGeneration_ = event.user.code;
            }
            break;
        }
    }

    // The mouse (and a touch, which SDL reports as the mouse as well) as pointer events in screen
    // pixels: a press of the left or right button on the picture, moves while it is held, its
    // release. Positions come in window coordinates; the picture's box is in the surface's
    // pixels, which differ from them on a high-density display.
    void handlePointer(const SDL_Event& event) {
        switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
            if (const auto button = buttonOf(event.button.button)) {
                if (pressPanel(*button, event.button.x, event.button.y)) break;
                tracker_.press(*button, screenPixel(event.button.x, event.button.y), events_,
                               shiftHeld_);
            }
            break;
        case SDL_MOUSEMOTION:
            tracker_.move(std::nullopt, screenPixel(event.motion.x, event.motion.y), events_);
            break;
        case SDL_MOUSEBUTTONUP:
            if (const auto button = buttonOf(event.button.button)) {
                tracker_.release(*button, screenPixel(event.button.x, event.button.y), events_);
            }
            break;
        default: break;
        }
    }

    static std::optional<PointerEvent::Button> buttonOf(Uint8 button) {
        if (button == SDL_BUTTON_LEFT) return PointerEvent::Button::Primary;
        if (button == SDL_BUTTON_RIGHT) return PointerEvent::Button::Secondary;
        if (button == SDL_BUTTON_MIDDLE) return PointerEvent::Button::Middle;
        return std::nullopt;
    }

    // A window position in the surface's pixels; nothing before the first frame.
    [[nodiscard]] std::optional<std::array<int, 2>> surfacePixel(Sint32 x, Sint32 y) const {
        if (surfaceWidth_ < 1) return std::nullopt; // nothing shown yet
        int windowWidth = 0;
        int windowHeight = 0;
        SDL_GetWindowSize(window_, &windowWidth, &windowHeight);
        if (windowWidth < 1 || windowHeight < 1) return std::nullopt;
        return std::array<int, 2>{
            static_cast<int>(static_cast<std::int64_t>(x) * surfaceWidth_ / windowWidth),
            static_cast<int>(static_cast<std::int64_t>(y) * surfaceHeight_ / windowHeight)};
    }

    PointerTracker::Pixel screenPixel(Sint32 x, Sint32 y) const {
        const auto at = surfacePixel(x, y);
        if (!at) return std::nullopt;
        const auto pixel = screenPixelAt(box_, (*at)[0], (*at)[1]);
        if (!pixel) return std::nullopt;
        return std::array<int, 2>{pixel->x, pixel->y};
    }

    // A press on the panel: true when it landed there, the picture then left alone. The primary
    // button on a swatch types what picks that colour, on a tool or a switch asks for it; every
    // other button there does nothing.
    bool pressPanel(PointerEvent::Button button, Sint32 x, Sint32 y) {
        if (!layout_.panel) return false;
        const auto at = surfacePixel(x, y);
        if (!at || !layout_.panel->area.contains((*at)[0], (*at)[1])) return false;
        const auto target = panelTargetAt(*layout_.panel, (*at)[0], (*at)[1]);
        if (!target || button != PointerEvent::Button::Primary) return true;
        using Waiting = EditorStatus::Waiting;
        const bool question =
            status_.waiting == Waiting::ColourQuestion || status_.waiting == Waiting::OtherQuestion;
        switch (target->kind) {
        case PanelTarget::Kind::Swatch: typeColour(target->value); break;
        case PanelTarget::Kind::Tool:
            if (!question) {
                events_.push(
                    PanelChoice{PanelChoice::Kind::Tool, static_cast<std::uint8_t>(target->value)});
            }
            break;
        case PanelTarget::Kind::Switch:
            if (!question) {
                const bool on = target->value == 0 ? status_.pixelPerfect : status_.filledRectangle;
                events_.push(PanelChoice{target->value == 0 ? PanelChoice::Kind::PixelPerfect
                                                            : PanelChoice::Kind::FilledRectangle,
                                         static_cast<std::uint8_t>(on ? 0 : 1)});
            }
            break;
        }
        return true;
    }

    // A swatch's colour as keys, through the queue the typed keys take: C, its number and Enter
    // while the editor waits for a command; at the colour question the line erased (Esc), the
    // number and Enter; nothing otherwise. A recording holds them as the keys they are. The status
    // says what the editor waits for only once it has taken everything queued: a click that
    // follows unread input (a C typed a moment before) types nothing.
    void typeColour(int colour) {
        using Waiting = EditorStatus::Waiting;
        if (!events_.empty()) return;
        if (status_.waiting == Waiting::Command) {
            events_.push(KeyPair{'C', 46});
        } else if (status_.waiting == Waiting::ColourQuestion) {
            events_.push(KeyPair{27, 1});
        } else {
            return;
        }
        std::array<char, 4> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), colour).ptr;
        for (const char* d = digits.data(); d != end; ++d) {
            // The digit row's scan codes: 1 is 2, ..., 9 is 10, 0 is 11.
            const auto code = static_cast<std::uint8_t>(*d);
            events_.push(
                KeyPair{code, static_cast<std::uint8_t>(code == '0' ? 11 : code - '0' + 1)});
        }
        events_.push(KeyPair{13, 28});
    }

    void toggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        dirty_ = true;
    }

    // Sleeps in the window system's event wait until something arrives, with the changed
    // pixels on the screen first. The only timeout besides the frame pacing below is the one
    // that closes an idle sound device.
    void sleepUntilEvent() {
        if (presentBeforeSleep()) return;
        SDL_WaitEventTimeout(nullptr, beeper_.msUntilIdle());
        beeper_.closeIfIdle();
    }

    // Shows changed pixels before the program sleeps. When the last frame went out less than a
    // refresh ago, keys are probably streaming in: wait for them until the next refresh is due,
    // so a burst of keys costs a frame a refresh and not one each time the program catches up
    // with them. Returns true when it waited instead of presenting: an event may have come.
    bool presentBeforeSleep() {
        if (!dirty_) return false;
        const std::uint64_t since = SDL_GetTicks64() - lastPresentMs_;
        if (since < refreshMs_) {
            SDL_WaitEventTimeout(nullptr, static_cast<int>(refreshMs_ - since));
            return true;
        }
        present();
        return false;
    }

    // While keys stream in, at most one frame per display refresh.
    void presentIfDue() {
        if (dirty_ && SDL_GetTicks64() - lastPresentMs_ >= refreshMs_) present();
    }

    // Draws the picture into the window's own surface (the window's memory, shared with the X
    // server: no GPU, no texture, no copy in between) and shows it.
    void present() {
        dirty_ = false;
        if (!framebuffer_) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr || surface->w < 1 || surface->h < 1) return;
        if (surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_ ||
            surface->format->format != format_) {
            layOut(surface);
        }
        SDL_Surface* target = converted_ != nullptr ? converted_ : surface;
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
        auto* origin = static_cast<std::uint8_t*>(target->pixels);
        if (converted_ == nullptr) origin += box_.y * target->pitch + box_.x * 4;
        scaler_.scale(*framebuffer_, colours_, reinterpret_cast<std::uint32_t*>(origin),
                      target->pitch);
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);

        const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
        for (const SDL_Rect& bar : letterboxBars(surface->w, surface->h)) {
            if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
        }
        if (layout_.panel) paintPanelIn(surface);
        if (converted_ != nullptr) {
            SDL_Rect place{box_.x, box_.y, box_.width, box_.height};
            SDL_BlitSurface(converted_, nullptr, surface, &place);
        }
        SDL_UpdateWindowSurface(window_);
        lastPresentMs_ = SDL_GetTicks64();
    }

    // The panel whole after a new layout, else only what changed on it since it was painted.
    void paintPanelIn(SDL_Surface* surface) {
        const auto fill = [surface](const PanelRect& r, Rgb8 colour) {
            SDL_Rect rect{r.x, r.y, r.width, r.height};
            SDL_FillRect(surface, &rect,
                         SDL_MapRGB(surface->format, colour.red, colour.green, colour.blue));
        };
        if (!painted_) {
            paintPanel(*layout_.panel, *palette_, status_, fill);
        } else if (panelShowsChange(*painted_, status_)) {
            paintPanelChange(*layout_.panel, *palette_, *painted_, status_, fill);
        }
        painted_ = status_;
    }

    // The black bars around the picture and the panel beside it: above and below them, and
    // to their left and right.
    [[nodiscard]] std::array<SDL_Rect, 4> letterboxBars(int width, int height) const {
        const int right =
            layout_.panel ? layout_.panel->area.x + layout_.panel->area.width : box_.x + box_.width;
        const int bottom = box_.y + box_.height;
        return {SDL_Rect{0, 0, width, box_.y}, SDL_Rect{0, bottom, width, height - bottom},
                SDL_Rect{0, box_.y, box_.x, box_.height},
                SDL_Rect{right, box_.y, width - right, box_.height}};
    }

    // A new surface (first present, resize, full screen): the box, the scaler and the colours
    // follow its size and pixel format.
    void layOut(SDL_Surface* surface) {
        surface_ = surface;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        format_ = surface->format->format;
        layout_ = layOutWindow(surface->w, surface->h, pointer_);
        box_ = layout_.picture;
        painted_.reset();
        scaler_.resize(box_.width, box_.height);
        if (converted_ != nullptr) SDL_FreeSurface(converted_);
        converted_ = nullptr;
        SDL_PixelFormat* format = surface->format;
        if (surface->format->BytesPerPixel != 4) {
            // A surface of another depth gets the picture through a 32-bit one.
            converted_ = SDL_CreateRGBSurfaceWithFormat(0, box_.width, box_.height, 32,
                                                        SDL_PIXELFORMAT_XRGB8888);
            if (converted_ == nullptr) return;
            format = converted_->format;
        }
        for (std::size_t i = 0; i < palette_->size(); ++i) {
            const Rgb8 colour = toRgb8((*palette_)[i]);
            colours_[i] = SDL_MapRGB(format, colour.red, colour.green, colour.blue);
        }
    }

    Console& console_;
    SDL_Window* window_;
    SDL_Surface* surface_ = nullptr; // the window surface the layout was made for
    int surfaceWidth_ = 0;           // its size in pixels
    int surfaceHeight_ = 0;
    Uint32 format_ = 0;                // its pixel format
    SDL_Surface* converted_ = nullptr; // for a window surface that is not 32-bit
    Uint32 wakeEventType_;
    std::unique_ptr<EventWaker> waker_;
    Beeper beeper_;

    std::optional<FramebufferView> framebuffer_;
    const Palette* palette_ = nullptr;
    std::array<std::uint32_t, 256> colours_{};
    PictureScaler scaler_;
    PictureBox box_{0, 0, 0, 0};
    WindowLayout layout_;
    EditorStatus status_;                 // what the panel marks, as the editor last told it
    std::optional<EditorStatus> painted_; // what the panel shows; nothing: it is to be painted
    SDL_Rect usable_;   // the screen less the desktop's panels, and the frame the window
    WindowFrame frame_; // manager puts around the window: for the first size
    bool dirty_ = false;
    std::uint64_t lastPresentMs_ = 0;
    std::uint64_t lastServiceMs_ = 0;
    std::uint64_t refreshMs_ = 17; // 60 Hz when the display does not say

    InputQueue events_;
    std::deque<KeyPair> keys_; // what the translator typed, moved into events_ at once
    KeyTranslator translator_{keys_};
    bool pointer_ = false;   // pointer events are queued (--pointer)
    bool shiftHeld_ = false; // as the key events handled so far left it
    PointerTracker tracker_;
    bool closeRequested_ = false;
    bool closed_ = false;
    Sint32 watchGeneration_ = 0;
    Sint32 readyGeneration_ = 0;
};

} // namespace

std::unique_ptr<Backend> openWindowBackend(Console& console) {
    // Without a window system named in the environment SDL would still start, with an
    // invisible driver; do not touch it at all then.
    if (!namedInEnvironment("DISPLAY") && !namedInEnvironment("WAYLAND_DISPLAY")) return nullptr;

    // The window's class is the application id, the desktop entry's StartupWMClass, so that a
    // desktop shows the running window under the menu entry and its icon. A value already in the
    // environment stays.
    ::setenv("SDL_VIDEO_X11_WMCLASS", QUILDOT_APP_ID, 0);
    ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", QUILDOT_APP_ID, 0);

    // Under a Wayland compositor the window is its own, not XWayland's (blurred on a scaled
    // output), when the compositor offers what the window needs; one without a seat would make
    // SDL's start fault, so SDL is kept from it whatever its own variables say, and the window
    // goes through X11 when DISPLAY names a server, or does not open, as without any window
    // system. Otherwise normal priority: SDL's own environment variables override the order.
    if (namedInEnvironment("WAYLAND_DISPLAY")) {
        if (askWaylandCompositor().usable()) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
        } else if (namedInEnvironment("DISPLAY")) {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        } else {
            return nullptr;
        }
    } else {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
    // The program's own handlers end it through its normal end sequence.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An editor waiting for a key should not keep the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");

    tolerateLateWakeUps();
    LostConnection::install();
    ComposeTableSkip composeTable; // read by the input method SDL_Init opens, or left out
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        composeTable.restore();
        return nullptr;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        composeTable.restore();
        return nullptr;
    }
    // A 320 x 200 picture needs no GPU. On X11 the window's own surface is shared memory that
    // the server shows as it is: several times faster to start and a tenth of the memory of a
    // GL context. Drivers without such a surface (Wayland) get SDL's GL-backed one.
    if (std::strcmp(driver, "x11") == 0) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    for (const Uint32 ignored :
         {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP, SDL_MOUSEWHEEL, SDL_FINGERDOWN,
          SDL_FINGERUP, SDL_FINGERMOTION, SDL_TEXTEDITING, SDL_KEYMAPCHANGED}) {
        SDL_EventState(ignored, SDL_IGNORE);
    }

    // The window is made hidden at the size its client area alone would allow, then asked
    // about the frame the window manager will put around it: on a screen 1200 pixels high a
    // 1600 x 1200 window would have its title bar push the bottom rows off the screen.
    SDL_Rect usable{0, 0, 640, 480};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 640, 480};
    const auto [width, height] = firstWindowSize(usable.w, usable.h, {});
    SDL_Window* window =
        SDL_CreateWindow("QUILDOT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        SDL_Quit();
        composeTable.restore();
        return nullptr;
    }
    const WindowFrame askedFrame = askWindowFrame(window);
    const auto [framedWidth, framedHeight] = firstWindowSize(usable.w, usable.h, askedFrame);
    if (framedWidth != width || framedHeight != height) {
        SDL_SetWindowSize(window, framedWidth, framedHeight);
        SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    SDL_SetWindowMinimumSize(window, 320, 240);
    const Uint32 wakeEventType = SDL_RegisterEvents(1);
    if (SDL_GetWindowSurface(window) == nullptr || wakeEventType == static_cast<Uint32>(-1)) {
        SDL_DestroyWindow(window);
        SDL_Quit();
        composeTable.restore();
        return nullptr;
    }
    return std::make_unique<SdlWindowBackend>(console, window, wakeEventType, usable, askedFrame);
}

} // namespace quildot
