#pragma once

#include "platform/EditorStatus.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace quildot {

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;
inline constexpr int framebufferSize = screenWidth * screenHeight;

// One palette entry: red, green and blue, each 0...63.
struct PaletteEntry {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

using Palette = std::array<PaletteEntry, 256>;
using FramebufferView = std::span<const std::uint8_t, framebufferSize>;

// Shows the Screen's 320 x 200 framebuffer of palette indices to a person (or to nobody).
class Display {
public:
    virtual ~Display() = default;

    // Called once, by Screen::open, before any other call. From then on the display shows
    // `framebuffer` through `palette`; both outlive the display's use. Returns false when this
    // display cannot show the mode; nothing is shown then.
    virtual bool open(FramebufferView framebuffer, const Palette& palette) = 0;

    // Called after pixels of the framebuffer changed. Cheap: the display only notes it and shows
    // the new pixels before the program next waits, or at most once per refresh while keys stream.
    virtual void changed() = 0;

    // Called by Screen::close as the last display call of the run. When it returns, the picture
    // is gone and whatever the display took over (window, terminal modes) is given back.
    virtual void close() = 0;

    // True for a display a person looks at (a window, the terminal view); false off-screen.
    [[nodiscard]] virtual bool visible() const = 0;

    // Called after Screen::open, when the editor shows its state in the window's title (UTF-8
    // text), and again whenever that text changed. A display without a title ignores it.
    virtual void setTitle(std::string_view /*text*/) {}

    // Called only when the editor draws with the pointer, after Screen::open and again whenever
    // a field changed (a question starting and ending included): what a panel beside the picture
    // marks. A display without a panel ignores it.
    virtual void showStatus(const EditorStatus& /*status*/) {}

    // Called by main once, before the run: what the program does when this display is lost for
    // good while it runs (the window's connection to its window system broke), after which
    // nothing can be shown or given back. The display then calls `rescue` once, from where it
    // found the loss, and ends the process with status 1. `rescue` must not use the display. A
    // display that cannot be lost that way ignores it.
    virtual void whenLost(std::function<void()> /*rescue*/) {}
};

} // namespace quildot
