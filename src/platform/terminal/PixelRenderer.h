#pragma once

#include "platform/Display.h"
#include "platform/terminal/ColorTable.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quildot::terminal {

enum class PixelProtocol : std::uint8_t { Kitty, Sixel };

// Where the picture goes on the terminal and how large it is.
struct PixelLayout {
    int scale = 1;    // image pixels a picture pixel takes across
    int width = 320;  // the image in pixels: 320 x 240 times the scale for 4:3
    int height = 240; // (each picture row takes height / 200 image rows, the same within one)
    int column = 0;   // the cell of the image's top-left corner, from 0
    int row = 0;
    int cellWidth = 0; // pixels of a cell; 0 when not known (then only whole images are sent)
    int cellHeight = 0;

    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// The largest picture at 4:3 with a whole number of image pixels a picture pixel across that
// fits `columns` x `rows` cells of the given pixels (the last row stays free, so that an image
// never makes the terminal scroll) and, where `maxWidth` and `maxHeight` are not 0, that many
// pixels; never more than largestWindowPixels a side; centred. When not even 320 x 240 fits, the
// picture in square pixels if that fits; otherwise nullopt. An unknown cell size gives the picture
// at 320 x 240 in the top-left corner.
std::optional<PixelLayout> fitPicture(int columns, int rows, int cellWidth, int cellHeight,
                                      int maxWidth, int maxHeight);

// The screen pixel shown at terminal pixel (x, y), counted from the terminal's top-left corner;
// nullopt beside the picture or where the cell size is not known.
std::optional<std::array<int, 2>> screenPixelAt(const PixelLayout& layout, int x, int y);

// How a terminal takes sixel images.
struct SixelTerminal {
    // The colour registers are shared by every image (so set once), not private to each.
    bool sharedRegisters = false;
};

// Draws the framebuffer as one image with a terminal graphics protocol, each pixel enlarged by
// repetition (terminals scale smoothly, which blurs pixel art), at the layout's place.
//
// kitty: the first frame, and any change too large for an edit, is sent whole under one of two
// image ids in turn: the new image is placed before the old one is deleted, so the picture is
// never missing. Where the terminal edits frames (`frameEdits`), small changes are sent as
// rectangles of the shown image. Sixel: the first frame is the whole image with every colour
// register set; a change is sent as small images over the changed cells (a sixel image covers
// what it is drawn over), with the registers set again only where each image has its own.
class PixelRenderer {
public:
    PixelRenderer(PixelProtocol protocol, const Palette& palette, const PixelLayout& layout,
                  bool frameEdits, SixelTerminal sixel = {});

    // The next render clears the terminal and sends the whole image.
    void invalidate() { valid_ = false; }
    // Appends the bytes that make the terminal show `framebuffer`; nothing when it shows it.
    void render(FramebufferView framebuffer, std::string& out);
    // What ends the protocol's use at the program's end (deletes kitty images).
    [[nodiscard]] static std::string_view cleanup(PixelProtocol protocol);

    [[nodiscard]] PixelProtocol protocol() const { return protocol_; }
    [[nodiscard]] const PixelLayout& layout() const { return layout_; }

private:
    struct Rectangle {
        int x;
        int y;
        int width;
        int height;
    };

    void sendWholeKitty(FramebufferView framebuffer, std::string& out);
    void sendKittyRectangle(FramebufferView framebuffer, const Rectangle& source, std::string& out);
    // A sixel image of the image pixels `area`, drawn at its place.
    void sendSixel(FramebufferView framebuffer, const Rectangle& area, bool allRegisters,
                   std::string& out);
    void sendSixelChanges(FramebufferView framebuffer, const std::vector<Rectangle>& changes,
                          std::string& out);
    void scaledRgb(FramebufferView framebuffer, const Rectangle& area);
    void moveTo(int x, int y, std::string& out) const;
    [[nodiscard]] Rectangle imageArea(const Rectangle& source) const;
    [[nodiscard]] int sourceRow(int imageRow) const {
        return imageRow * screenHeight / layout_.height;
    }
    [[nodiscard]] int firstImageRow(int row) const {
        return (row * layout_.height + screenHeight - 1) / screenHeight;
    }

    PixelProtocol protocol_;
    ColorTable colors_;
    Palette palette_;
    PixelLayout layout_;
    bool frameEdits_;
    SixelTerminal sixel_;
    bool valid_ = false;
    int sixelUpdates_ = 0;      // small images since the last whole one
    std::uint32_t imageId_ = 0; // the kitty image on display; 0 before the first
    std::size_t wholeImageBytes_ = 0;
    std::array<std::uint8_t, framebufferSize> shown_{};
    std::vector<std::uint8_t> rgb_;
    std::vector<std::uint8_t> masks_;
};

// Appends the base64 text of `data`.
void appendBase64(std::string& out, const std::uint8_t* data, std::size_t size);

} // namespace quildot::terminal
