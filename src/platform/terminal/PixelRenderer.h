#pragma once

#include "platform/Display.h"
#include "platform/terminal/ColorTable.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quildot::terminal {

enum class PixelProtocol : std::uint8_t { Kitty, Sixel };

// Draws the framebuffer as one image with a terminal graphics protocol, each pixel enlarged to
// `scale` x `scale` by repetition (terminals scale smoothly, which blurs pixel art). The image's
// top-left corner is the terminal's.
//
// kitty: the first frame, and any change too large for an edit, is sent whole under one of two
// image ids in turn: the new image is placed before the old one is deleted, so the picture is
// never missing. Where the terminal edits frames (`frameEdits`), small changes are sent as
// rectangles of the shown image. Sixel: every change re-sends the whole image, all changes since
// the last one at once; the palette maps one to one onto 256 colour registers.
class PixelRenderer {
public:
    PixelRenderer(PixelProtocol protocol, const Palette& palette, int scale, bool frameEdits);

    // The next render clears the terminal and sends the whole image.
    void invalidate() { valid_ = false; }
    // Appends the bytes that make the terminal show `framebuffer`; nothing when it shows it.
    void render(FramebufferView framebuffer, std::string& out);
    // What ends the protocol's use at the program's end (deletes kitty images).
    [[nodiscard]] static std::string_view cleanup(PixelProtocol protocol);

    [[nodiscard]] PixelProtocol protocol() const { return protocol_; }
    [[nodiscard]] int scale() const { return scale_; }

private:
    void sendWholeKitty(FramebufferView framebuffer, std::string& out);
    void sendKittyRectangle(FramebufferView framebuffer, int x, int y, int width, int height,
                            std::string& out);
    void sendSixel(FramebufferView framebuffer, std::string& out) const;
    void scaledRgb(FramebufferView framebuffer, int x, int y, int width, int height);

    PixelProtocol protocol_;
    ColorTable colors_;
    Palette palette_;
    int scale_;
    bool frameEdits_;
    bool valid_ = false;
    std::uint32_t imageId_ = 0; // the kitty image on display; 0 before the first
    std::size_t wholeImageBytes_ = 0;
    std::array<std::uint8_t, framebufferSize> shown_{};
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> packed_;
};

// Appends the base64 text of `data`.
void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size);

} // namespace quildot::terminal
