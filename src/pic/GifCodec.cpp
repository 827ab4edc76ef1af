/*
 * Builds an animated GIF in memory through giflib, with the pixels compressed by LzwEncoder
 * instead of by giflib. The constructor writes the header, the colour table and the loop
 * extension; each frame then adds its control extension, image descriptor and code blocks, and
 * finish closes the stream and hands over the bytes. giflib and the writer share one byte buffer,
 * which grows through a callback. encodeAnimation first brings its images to one common size and
 * then goes through encodeGif.
 */
#include "pic/GifCodec.h"

#include "pic/LzwEncoder.h"
#include "platform/PaletteColour.h"
#include "screen/Screen.h"

#include <algorithm>
#include <array>
#include <gif_lib.h>
#include <memory>

namespace quildot::pic {

namespace {

// The output callback of giflib: UserData is the `out` pointer given to EGifOpen. giflib takes a
// count other than the one it asked for as a failed write, so the full count goes back.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + count);
    return count;
}

[[noreturn]] void fail(int code) {
    const char* text = GifErrorString(code);
    throw GifError{std::string("the GIF could not be written: ") + (text != nullptr ? text : "?")};
}

// Closes a GIF that is dropped before finish; a destructor has nobody to report to, so the error
// is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        EGifCloseFile(gif, &ignored);
    }
};

struct MapFreer {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

} // namespace

// `out` stands before `gif` so that it is destroyed after it: closing an unfinished GIF still
// writes into `out`. The encoder lives as long as the writer, so its large dictionary is allocated
// once for all frames.
struct GifWriter::File {
    std::vector<std::uint8_t> out;
    std::unique_ptr<GifFileType, GifCloser> gif;
    LzwEncoder encoder;
};

GifWriter::GifWriter(int width, int height, bool loop) : file_(std::make_unique<File>()) {
    int error = 0;
    file_->gif.reset(EGifOpen(&file_->out, appendBytes, &error));
    GifFileType* gif = file_->gif.get();
    if (gif == nullptr) fail(error);
    // Must come before the screen descriptor, because the version is written together with it.
    EGifSetGifVersion(gif, true);

    std::array<GifColorType, 256> colours{};
    const Palette& palette = defaultPalette();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const Rgb8 rgb = toRgb8(palette[i]);
        colours[i] = {rgb.red, rgb.green, rgb.blue};
    }
    // giflib makes its own copy of the map, so this one can go at the end of the constructor. Its
    // 256 entries also make giflib announce a code size of 8, which the encoder's clear code of
    // 256 and nine-bit first codes depend on.
    const std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(256, colours.data()));
    if (!map) throw GifError{"no memory for the GIF's colour table"};
    if (EGifPutScreenDesc(gif, width, height, 8, 0, map.get()) == GIF_ERROR) fail(gif->Error);
    if (loop) {
        // The application extension that browsers and viewers take for "loop for ever".
        static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // Sub-block number 1, then the repeat count in two bytes, low byte first; a count of 0
        // means without end.
        static const GifByteType forever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, sizeof name, name) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, sizeof forever, forever) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif) == GIF_ERROR) {
            fail(gif->Error);
        }
    }
}

// Defined here, where File is complete, because unique_ptr needs the full type to delete it.
GifWriter::~GifWriter() = default;

void GifWriter::add(const GifFrame& frame) {
    LzwEncoder& encoder = file_->encoder;
    encoder.begin();
    const std::size_t count =
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height);
    // Pixels beyond width x height are left out, but missing ones cannot be made up.
    if (frame.pixels.size() < count) throw GifError{"a frame has fewer pixels than its size"};
    encoder.addPixels(std::span(frame.pixels).first(count), 1);
    // finish returns the encoder's own buffer, which the next begin overwrites, so the blocks are
    // written out at once.
    addCompressed(frame, encoder.finish());
}

void GifWriter::addCompressed(const GifFrame& frame, std::span<const std::uint8_t> blocks) {
    GifFileType* gif = file_->gif.get();
    if (gif == nullptr) throw GifError{"the GIF is finished"};
    GraphicsControlBlock control{};
    control.DisposalMode = frame.clearAfter ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = frame.delay;
    control.TransparentColor = frame.transparent >= 0 ? frame.transparent : NO_TRANSPARENT_COLOR;
    std::array<GifByteType, 4> extension{};
    EGifGCBToExtension(&control, extension.data());
    // The image descriptor writes the code size; the blocks follow it as they are, and an empty
    // block ends them.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension.data()) == GIF_ERROR ||
        EGifPutImageDesc(gif, frame.x, frame.y, frame.width, frame.height, false, nullptr) ==
            GIF_ERROR) {
        fail(gif->Error);
    }
    // Each block starts with its length byte, which giflib writes along with the data. Blocks of
    // 255 and 10 bytes start at 0 and 256, and the loop ends at 256 + 11 = 267.
    for (std::size_t at = 0; at < blocks.size(); at += std::size_t{blocks[at]} + 1) {
        if (EGifPutCodeNext(gif, blocks.data() + at) == GIF_ERROR) fail(gif->Error);
    }
    if (EGifPutCodeNext(gif, nullptr) == GIF_ERROR) fail(gif->Error);
}

std::vector<std::uint8_t> GifWriter::finish() {
    // Released before closing, so that GifCloser does not close it a second time. The null left
    // behind is what makes a later frame or a second finish throw.
    GifFileType* gif = file_->gif.release();
    if (gif == nullptr) throw GifError{"the GIF is finished"};
    int error = 0;
    if (EGifCloseFile(gif, &error) == GIF_ERROR) fail(error);
    return std::move(file_->out);
}

std::vector<std::uint8_t> encodeGif(int width, int height, std::span<const GifFrame> frames,
                                    bool loop) {
    GifWriter writer(width, height, loop);
    for (const GifFrame& frame : frames)
        writer.add(frame);
    return writer.finish();
}

std::vector<std::uint8_t> encodeAnimation(std::span<const IndexedImage> images, int delayMs,
                                          int transparent) {
    // Starting from 1 keeps the screen at least 1 x 1 when there are no images or only empty ones.
    int width = 1;
    int height = 1;
    for (const IndexedImage& image : images) {
        width = std::max(width, image.width);
        height = std::max(height, image.height);
    }
    const auto background = static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0);
    // Rounded to the nearest hundredth of a second: 44 ms gives 4 and 45 ms gives 5.
    const int delay = (delayMs + 5) / 10;
    std::vector<GifFrame> frames;
    frames.reserve(images.size());
    for (const IndexedImage& image : images) {
        const int w = image.width;
        const int h = image.height;
        GifFrame frame;
        frame.width = width;
        frame.height = height;
        frame.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                            background);
        // A picture 7 wide on a screen 10 wide gets 3 / 2 = 1 column on its left and 2 on its
        // right.
        const int left = (width - w) / 2;
        const int top = (height - h) / 2;
        for (int y = 0; y < h; ++y) {
            // Source rows are `w` apart and frame rows `width` apart: with width 10, left 1 and
            // top 1, row 2 of the picture lands at (2 + 1) * 10 + 1 = 31.
            std::copy_n(image.pixels.begin() + static_cast<std::ptrdiff_t>(y) * w, w,
                        frame.pixels.begin() + static_cast<std::ptrdiff_t>(y + top) * width + left);
        }
        frame.delay = delay;
        frame.transparent = transparent;
        // With a transparent colour each picture starts from the clear ground, not from the
        // picture before it.
        frame.clearAfter = transparent >= 0;
        frames.push_back(std::move(frame));
    }
    return encodeGif(width, height, frames, true);
}

} // namespace quildot::pic
