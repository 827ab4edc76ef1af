/*
 * Turns images of colour numbers into indexed PNG data, and PNG data back into pixels, through
 * libspng. Both decodePng overloads take a context with its limits set from decoder(), attach
 * their source and leave the rest to decode, which reads the header, checks the size and only then
 * reads pixels. Encoding also goes step by step on one context: header, palette, transparency,
 * pixels, finished buffer. A failure that stops the work is thrown as a PngError.
 */
#include "pic/PngCodec.h"

#include "picture/ColourMatch.h"

#include <cstdlib>
#include <memory>
#include <spng.h>

namespace quildot::pic {

namespace {

// The context is freed on every way out, so check and fail may throw between any two libspng
// calls.
struct ContextFree {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// Limits for what an image of at most 30 x 30 pixels can reasonably carry beside its pixels:
// no single chunk above 16 MiB and no more than 64 MiB of them kept in memory.
constexpr std::size_t chunkSizeLimit = std::size_t{16} << 20;
constexpr std::size_t chunkCacheLimit = std::size_t{64} << 20;

// PngError does not derive from std::exception, so a handler for std::exception does not catch it.
[[noreturn]] void fail(std::string message) {
    throw PngError{std::move(message)};
}

void check(int error, const char* what) {
    if (error != 0) fail(std::string(what) + ": " + spng_strerror(error));
}

std::string sizeText(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

std::vector<std::uint8_t> encodeIndexedPng(const IndexedImage& image, int transparent) {
    Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) fail("out of memory");
    spng_ctx* ctx = context.get();
    check(spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1), "PNG encoder");
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(image.width);
    ihdr.height = static_cast<std::uint32_t>(image.height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    check(spng_set_ihdr(ctx, &ihdr), "PNG header");
    spng_plte plte{};
    plte.n_entries = 256;
    for (std::size_t i = 0; i < 256; ++i) {
        const Rgb8 colour = paletteRgb8()[i];
        plte.entries[i] = {colour.red, colour.green, colour.blue, 255};
    }
    check(spng_set_plte(ctx, &plte), "PNG palette");
    if (transparent >= 0 && transparent <= 255) {
        spng_trns trns{};
        // A tRNS chunk covers the palette from entry 0 on, and entries past its end count as
        // opaque. For colour 5 it holds six values: 255 five times, then 0.
        trns.n_type3_entries = static_cast<std::uint32_t>(transparent + 1);
        for (std::uint32_t i = 0; i < trns.n_type3_entries; ++i)
            trns.type3_alpha[i] = 255;
        trns.type3_alpha[transparent] = 0;
        check(spng_set_trns(ctx, &trns), "PNG transparency");
    }
    // SPNG_FMT_PNG means the PNG's own layout, here one byte a pixel, so image.pixels must hold
    // exactly width * height bytes.
    check(spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE),
          "PNG encoder");
    std::size_t length = 0;
    int error = 0;
    // libspng hands this buffer over to its caller, to be freed with std::free; the holder does so
    // even when the check below throws.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(spng_get_png_buffer(ctx, &length, &error)), &std::free);
    check(error, "PNG encoder");
    if (!buffer) fail("PNG encoder: no output");
    return {buffer.get(), buffer.get() + length};
}

namespace {

Context decoder() {
    Context context(spng_ctx_new(0));
    if (!context) fail("out of memory");
    check(spng_set_chunk_limits(context.get(), chunkSizeLimit, chunkCacheLimit), "PNG decoder");
    return context;
}

DecodedPng decode(spng_ctx* ctx, int maxSide, int upscale) {
    spng_ihdr ihdr{};
    if (const int error = spng_get_ihdr(ctx, &ihdr); error != 0) {
        fail(std::string("not a PNG image (") + spng_strerror(error) + ")");
    }
    // With maxSide 30 and upscale 4 a side may have up to 120 pixels. Both must be positive, as
    // the casts would turn a negative number into a huge one.
    const auto limit = static_cast<std::uint32_t>(maxSide) * static_cast<std::uint32_t>(upscale);
    if (ihdr.width < 1 || ihdr.height < 1 || ihdr.width > limit || ihdr.height > limit) {
        fail("the image is " + sizeText(ihdr.width, ihdr.height) + " pixels; a picture is 1 to " +
             std::to_string(maxSide) + " cells in each direction");
    }
    DecodedPng png;
    png.width = static_cast<int>(ihdr.width);
    png.height = static_cast<int>(ihdr.height);
    const auto pixels = static_cast<std::size_t>(png.width) * static_cast<std::size_t>(png.height);

    if (ihdr.color_type == SPNG_COLOR_TYPE_INDEXED) {
        // The indices as stored, packed when the bit depth is below 8; the colours from the
        // PNG's own palette and transparency.
        std::size_t length = 0;
        check(spng_decoded_image_size(ctx, SPNG_FMT_PNG, &length), "PNG image");
        std::vector<std::uint8_t> packed(length);
        if (const int error = spng_decode_image(ctx, packed.data(), length, SPNG_FMT_PNG, 0)) {
            fail(std::string("damaged PNG (") + spng_strerror(error) + ")");
        }
        spng_plte plte{};
        check(spng_get_plte(ctx, &plte), "PNG palette");
        spng_trns trns{};
        // Transparency is optional, so an error here is not a failure: every entry then counts as
        // opaque.
        const bool hasTrns = spng_get_trns(ctx, &trns) == 0;
        png.palette.reserve(plte.n_entries);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
            png.palette.push_back(
                {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
        }
        const int depth = ihdr.bit_depth;
        // Each row starts on a byte boundary: five pixels of 2 bits take 10 bits and so 2 bytes.
        // The stride therefore comes from the decoded length, not from the width.
        const std::size_t stride = length / static_cast<std::size_t>(png.height);
        png.indices.resize(pixels);
        png.rgba.resize(pixels * 4);
        for (int y = 0; y < png.height; ++y) {
            const std::uint8_t* row = packed.data() + static_cast<std::size_t>(y) * stride;
            for (int x = 0; x < png.width; ++x) {
                const int bit = x * depth;
                // The leftmost pixel sits in the highest bits. At depth 2, x = 5 gives bit 10, so
                // byte 1 and shift 8 - 2 - 2 = 4; at depth 8 the shift is 0.
                const int shift = 8 - depth - bit % 8;
                const auto index =
                    static_cast<std::uint8_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
                const std::size_t at = static_cast<std::size_t>(y * png.width + x);
                // A palette may be shorter than the bit depth allows: with three entries at depth
                // 2, a pixel can still hold 3. The check must come before the entry is read.
                if (index >= plte.n_entries) {
                    fail("damaged PNG (pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                         ") has index " + std::to_string(index) + " beyond its palette of " +
                         std::to_string(plte.n_entries) + ")");
                }
                png.indices[at] = index;
                png.rgba[4 * at] = plte.entries[index].red;
                png.rgba[4 * at + 1] = plte.entries[index].green;
                png.rgba[4 * at + 2] = plte.entries[index].blue;
                png.rgba[4 * at + 3] =
                    hasTrns && index < trns.n_type3_entries ? trns.type3_alpha[index] : 255;
            }
        }
        return png;
    }

    // The other colour types come out as four bytes a pixel, with any tRNS colour worked into the
    // alpha; indices and palette stay empty.
    std::size_t length = 0;
    check(spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &length), "PNG image");
    png.rgba.resize(length);
    if (const int error =
            spng_decode_image(ctx, png.rgba.data(), length, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) {
        fail(std::string("damaged PNG (") + spng_strerror(error) + ")");
    }
    return png;
}

} // namespace

DecodedPng decodePng(std::span<const std::uint8_t> bytes, int maxSide, int upscale) {
    const Context context = decoder();
    check(spng_set_png_buffer(context.get(), bytes.data(), bytes.size()), "not a PNG");
    return decode(context.get(), maxSide, upscale);
}

// The file stays the caller's: freeing the context does not close it.
DecodedPng decodePng(std::FILE* file, int maxSide, int upscale) {
    const Context context = decoder();
    check(spng_set_png_file(context.get(), file), "not a PNG");
    return decode(context.get(), maxSide, upscale);
}

} // namespace quildot::pic
