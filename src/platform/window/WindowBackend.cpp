#include "platform/window/WindowBackend.h"

#include "platform/posix/Signals.h"
#include "platform/window/Beeper.h"
#include "platform/window/EventWaker.h"
#include "platform/window/KeyTranslator.h"
#include "platform/window/PictureScaler.h"

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <poll.h>

namespace quildot {

namespace {

// The first window size: the largest of these that fits the screen.
constexpr std::array<std::array<int, 2>, 4> windowSizes{{
    {640, 480},
    {960, 720},
    {1280, 960},
    {1600, 1200},
}};

// 6-bit palette components to 8 bits, 63 being full intensity.
constexpr std::uint8_t widen(std::uint8_t component) {
    return static_cast<std::uint8_t>((component * 255 + 31) / 63);
}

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
    SdlWindowBackend(Console& console, SDL_Window* window, SDL_Renderer* renderer,
                     Uint32 wakeEventType)
        : console_(console), window_(window), renderer_(renderer),
          wakeEventType_(wakeEventType), waker_(std::make_unique<EventWaker>(wakeEventType)) {
        pixelFormat_ = chooseTextureFormat();
    }

    SdlWindowBackend(const SdlWindowBackend&) = delete;
    SdlWindowBackend& operator=(const SdlWindowBackend&) = delete;

    ~SdlWindowBackend() override { close(); }

    // Display.

    bool open(FramebufferView framebuffer, const Palette& palette) override {
        if (closed_) return false;
        framebuffer_ = framebuffer;
        SDL_PixelFormat* format = SDL_AllocFormat(pixelFormat_);
        if (format == nullptr) return false;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            colours_[i] = SDL_MapRGB(format, widen(palette[i].red), widen(palette[i].green),
                                     widen(palette[i].blue));
        }
        SDL_FreeFormat(format);
        SDL_DisplayMode mode{};
        const int display = SDL_GetWindowDisplayIndex(window_);
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
            mode.refresh_rate > 0) {
            refreshMs_ = static_cast<std::uint64_t>((1000 + mode.refresh_rate - 1) /
                                                    mode.refresh_rate);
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
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        SDL_DestroyRenderer(renderer_);
        SDL_DestroyWindow(window_);
        texture_ = nullptr;
        SDL_Quit();
    }

    [[nodiscard]] bool visible() const override { return true; }

    // KeyQueue.

    std::optional<KeyPair> take() override {
        if (closed_) return std::nullopt;
        pump();
        presentIfDue();
        beeper_.closeIfIdle();
        if (keys_.empty()) return std::nullopt;
        const KeyPair pair = keys_.front();
        keys_.pop_front();
        return pair;
    }

    void wait() override {
        if (closed_) return;
        pump();
        while (keys_.empty() && !endRequested()) {
            if (dirty_) present();
            sleepUntilEvent();
            pump();
        }
    }

    void flush() override {
        if (closed_) return;
        pump();
        keys_.clear();
    }

    void waitReadable(int fd) override {
        if (closed_) return;
        // The keys come from `fd` now: what is typed into the window is not read.
        pump();
        keys_.clear();
        if (endRequested() || console_.byteReady() || readableNow(fd)) {
            presentIfDue();
            return;
        }
        const std::uint32_t generation = ++watchGeneration_;
        if (waker_ && waker_->running()) {
            waker_->watch(fd, generation);
        }
        while (readyGeneration_ != generation && !endRequested()) {
            if (dirty_) present();
            if (waker_ && waker_->running()) {
                sleepUntilEvent();
            } else {
                // Without the helper thread, look at the descriptor between short sleeps.
                SDL_WaitEventTimeout(nullptr, 50);
                if (readableNow(fd)) readyGeneration_ = generation;
            }
            pump();
            keys_.clear();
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
    // A format the renderer takes without converting: the window's own when it is one of the
    // renderer's, so the copy to the window is a plain copy.
    Uint32 chooseTextureFormat() const {
        const Uint32 windowFormat = SDL_GetWindowPixelFormat(window_);
        SDL_RendererInfo info{};
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
                const Uint32 format = info.texture_formats[i];
                if (format == windowFormat && SDL_BYTESPERPIXEL(format) == 4 &&
                    !SDL_ISPIXELFORMAT_FOURCC(format)) {
                    return format;
                }
            }
        }
        return SDL_PIXELFORMAT_ARGB8888;
    }

    // Takes every event the window system has sent and acts on it; keys go into the queue.
    void pump() {
        SDL_PumpEvents();
        std::array<SDL_Event, 32> events{};
        int count = 0;
        while ((count = SDL_PeepEvents(events.data(), static_cast<int>(events.size()),
                                       SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
            for (int i = 0; i < count; ++i) handle(events[static_cast<std::size_t>(i)]);
        }
        translator_.endOfEvents();
        if (translator_.takeFullScreenToggle()) toggleFullScreen();
    }

    void handle(const SDL_Event& event) {
        translator_.handle(event);
        switch (event.type) {
        case SDL_QUIT: closeRequested_ = true; break;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE: closeRequested_ = true; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: translator_.focusLost(); break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED: dirty_ = true; break;
            default: break;
            }
            break;
        case SDL_RENDER_TARGETS_RESET: dirty_ = true; break;
        case SDL_RENDER_DEVICE_RESET:
            // The texture went with the device; the next present makes a new one.
            texture_ = nullptr;
            dirty_ = true;
            break;
        default:
            if (event.type == wakeEventType_ && event.user.code == EventWaker::Readable) {
                readyGeneration_ = static_cast<std::uint32_t>(
                    reinterpret_cast<std::uintptr_t>(event.user.data1));
            }
            break;
        }
    }

    void toggleFullScreen() {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        dirty_ = true;
    }

    // Sleeps in the window system's event wait until something arrives. The only timeout is the
    // one that closes an idle sound device.
    void sleepUntilEvent() {
        SDL_WaitEventTimeout(nullptr, beeper_.msUntilIdle());
        beeper_.closeIfIdle();
    }

    // While keys stream in, at most one frame per display refresh.
    void presentIfDue() {
        if (dirty_ && SDL_GetTicks64() - lastPresentMs_ >= refreshMs_) present();
    }

    void present() {
        dirty_ = false;
        if (!framebuffer_) return;
        int width = 0;
        int height = 0;
        if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width < 1 ||
            height < 1) {
            return;
        }
        if (texture_ == nullptr || width != outputWidth_ || height != outputHeight_) {
            layOut(width, height);
            if (texture_ == nullptr) return;
        }
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
        scaler_.scale(*framebuffer_, colours_, static_cast<std::uint32_t*>(pixels), pitch);
        SDL_UnlockTexture(texture_);

        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        const std::array<SDL_Rect, 2> bars = letterboxBars();
        SDL_RenderFillRects(renderer_, bars.data(), static_cast<int>(bars.size()));
        const SDL_Rect target{box_.x, box_.y, box_.width, box_.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
        lastPresentMs_ = SDL_GetTicks64();
    }

    // The black bars beside or above and below the picture.
    [[nodiscard]] std::array<SDL_Rect, 2> letterboxBars() const {
        if (box_.width < outputWidth_) {
            return {SDL_Rect{0, 0, box_.x, outputHeight_},
                    SDL_Rect{box_.x + box_.width, 0, outputWidth_ - box_.x - box_.width,
                             outputHeight_}};
        }
        return {SDL_Rect{0, 0, outputWidth_, box_.y},
                SDL_Rect{0, box_.y + box_.height, outputWidth_,
                         outputHeight_ - box_.y - box_.height}};
    }

    void layOut(int width, int height) {
        outputWidth_ = width;
        outputHeight_ = height;
        box_ = pictureBox(width, height);
        scaler_.resize(box_.width, box_.height);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, pixelFormat_, SDL_TEXTUREACCESS_STREAMING,
                                     box_.width, box_.height);
    }

    Console& console_;
    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    Uint32 pixelFormat_ = SDL_PIXELFORMAT_ARGB8888;
    Uint32 wakeEventType_;
    std::unique_ptr<EventWaker> waker_;
    Beeper beeper_;

    std::optional<FramebufferView> framebuffer_;
    std::array<std::uint32_t, 256> colours_{};
    PictureScaler scaler_;
    PictureBox box_{0, 0, 0, 0};
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    bool dirty_ = false;
    std::uint64_t lastPresentMs_ = 0;
    std::uint64_t refreshMs_ = 17; // 60 Hz when the display does not say

    std::deque<KeyPair> keys_;
    KeyTranslator translator_{keys_};
    bool closeRequested_ = false;
    bool closed_ = false;
    std::uint32_t watchGeneration_ = 0;
    std::uint32_t readyGeneration_ = 0;
};

// The first size: the largest of the usual sizes that fits the usable part of the screen.
std::array<int, 2> firstWindowSize() {
    SDL_Rect usable{};
    std::array<int, 2> size = windowSizes[0];
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return size;
    for (const auto& candidate : windowSizes) {
        if (candidate[0] <= usable.w && candidate[1] <= usable.h) size = candidate;
    }
    return size;
}

} // namespace

std::unique_ptr<Backend> openWindowBackend(Console& console) {
    // Without a window system named in the environment SDL would still start, with an
    // invisible driver; do not touch it at all then.
    if (!namedInEnvironment("DISPLAY") && !namedInEnvironment("WAYLAND_DISPLAY")) return nullptr;

    // Normal priority: SDL's own environment variables still override these.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
    // The program's own handlers end it through its normal end sequence.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // An editor waiting for a key should not keep the screen awake.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // A 320 x 200 picture needs no GPU: the software renderer drawing into the window's own
    // surface starts several times faster and in a tenth of the memory of a GL context.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        return nullptr;
    }
    for (const Uint32 ignored : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
                                 SDL_MOUSEWHEEL, SDL_FINGERDOWN, SDL_FINGERUP, SDL_FINGERMOTION,
                                 SDL_TEXTEDITING, SDL_KEYMAPCHANGED}) {
        SDL_EventState(ignored, SDL_IGNORE);
    }

    const auto [width, height] = firstWindowSize();
    SDL_Window* window = SDL_CreateWindow(
        "QUILDOT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        SDL_Quit();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 320, 240);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
    const Uint32 wakeEventType = SDL_RegisterEvents(1);
    if (renderer == nullptr || wakeEventType == static_cast<Uint32>(-1)) {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<SdlWindowBackend>(console, window, renderer, wakeEventType);
}

} // namespace quildot
