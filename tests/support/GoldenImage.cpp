/*
 * Compares a screen of palette indices with a stored PNG and reports differences as GoogleTest
 * failures. expectMatchesGolden reads the golden image through readIndexedPng and, when pixels
 * differ, writes the actual screen and a difference image through writeIndexedPng. Those two own
 * the FILE and throw on failure, while writePng and readPng drive libpng and return false, leaving
 * any message in a PngError. Exceptions from reading, comparing or writing end up as a test
 * failure at the caller's line.
 */
#include "support/GoldenImage.h"

#include "screen/Screen.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quildot {

namespace {

constexpr std::uint32_t pngWidth = 320;
constexpr std::uint32_t pngHeight = 200;

// Colours of the difference image: a differing pixel, and the dim greys (16 = black ... 23)
// that the rest of the screen is shown in.
constexpr std::uint8_t diffMarkColor = 12;
constexpr std::uint8_t firstGrey = 16;
constexpr int dimGreyLevels = 8;

// libpng reports errors by a long jump out of the failed call; the functions that call it hold
// only trivially destructible locals, and the message lands here.
struct PngError {
    std::array<char, 256> message{};
};

// libpng requires that an error handler does not return, hence the jump to the setjmp of writePng
// or readPng. The message is copied before the jump, cut to 255 characters if longer, so that it
// outlives the failed call.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message.data(), error->message.size(), "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

// Replaces libpng's default handler, which would print warnings to standard error.
void onPngWarning(png_structp, png_const_charp) {}

// Adding 31 before the division does the rounding in widen: 32 gives 8191 / 63 = 130, where plain
// division would cut 129.5 down to 129.
std::array<png_color, 256> pngPalette() {
    std::array<png_color, 256> colours{};
    const Palette& palette = defaultPalette();
    // Six bits widened to eight, rounded: 63 becomes 255 and 21 becomes 85.
    const auto widen = [](std::uint8_t v) { return static_cast<png_byte>((v * 255 + 31) / 63); };
    for (std::size_t i = 0; i < palette.size(); ++i) {
        colours[i] =
            png_color{widen(palette[i].red), widen(palette[i].green), widen(palette[i].blue)};
    }
    return colours;
}

bool writePng(std::FILE* file, const std::uint8_t* pixels, const png_color* palette,
              PngError& error) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 when first called and non-zero when onPngError jumps back here. png and
    // info are set before it and not changed until they are destroyed, so their values are still
    // defined after a jump. Calls that can raise a libpng error belong below this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, pngWidth, pngHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // With 256 entries, every value a pixel byte can hold is a valid palette index.
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < pngHeight; ++y)
        png_write_row(png, pixels + pngWidth * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool readPng(std::FILE* file, std::uint8_t* pixels, PngError& error) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // The size must be checked before any row is read: the caller's buffer holds exactly 320 x 200
    // bytes, and a larger image would be written past its end. This failure does not come from
    // libpng, so the message is filled in here and the structs are destroyed without a jump.
    if (colorType != PNG_COLOR_TYPE_PALETTE || width != pngWidth || height != pngHeight) {
        std::snprintf(error.message.data(), error.message.size(),
                      "not a %u x %u indexed image (colour type %d, %u x %u)", pngWidth, pngHeight,
                      colorType, static_cast<unsigned>(width), static_cast<unsigned>(height));
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // An optimiser may store few colours in fewer bits: unpack them to one index a byte.
    if (bitDepth < 8) png_set_packing(png);
    // Like the unpacking, this has to be set before png_read_update_info, which settles the row
    // format. It lets png_read_image merge the passes of an interlaced file into whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_image wants one pointer for each row; these point straight into the caller's
    // buffer, 320 bytes apart, so no copy is needed afterwards.
    std::array<png_bytep, pngHeight> rows{};
    for (std::uint32_t y = 0; y < pngHeight; ++y)
        rows[y] = pixels + pngWidth * y;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

std::runtime_error pngFailure(const char* what, const std::filesystem::path& path,
                              const PngError& error) {
    std::string text = std::string{what} + " " + path.string();
    // The message is empty when the failure did not come from a libpng error, for example when
    // only fclose failed; the text then ends with the path.
    if (error.message[0] != '\0') text += ": " + std::string{error.message.data()};
    return std::runtime_error{text};
}

// Differing pixels in bright red; the rest in a dim grey after the golden image's brightness, so
// the picture stays recognisable around the marks.
ScreenPixels differenceImage(const ScreenPixels& actual, const ScreenPixels& expected) {
    const Palette& palette = defaultPalette();
    ScreenPixels diff{};
    for (std::size_t i = 0; i < diff.size(); ++i) {
        if (actual[i] != expected[i]) {
            diff[i] = diffMarkColor;
            continue;
        }
        const PaletteEntry& c = palette[expected[i]];
        // The weights add up to 10, so components of 0 to 63 give a brightness in the same range.
        const int brightness = (3 * c.red + 6 * c.green + c.blue) / 10; // 0...63
        // Maps 0 to 63 onto the eight greys 16 to 23: brightness 30 gives 16 + 210 / 63 = 19, and
        // only 63 reaches 23.
        diff[i] = static_cast<std::uint8_t>(firstGrey + brightness * (dimGreyLevels - 1) / 63);
    }
    return diff;
}

// Keeps the directory and puts the suffix before the extension: pic.png with "-DIFF" becomes
// pic-DIFF.png.
std::filesystem::path sibling(const std::filesystem::path& golden, std::string_view suffix) {
    std::filesystem::path path = golden;
    path.replace_filename(golden.stem().string() + std::string{suffix} + ".png");
    return path;
}

} // namespace

void writeIndexedPng(const std::filesystem::path& path, const ScreenPixels& pixels) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error{"cannot create " + path.string() + ": " + std::strerror(errno)};
    }
    // Built once, on the first write, and outside writePng, so no jump passes over its
    // initialisation.
    static const std::array<png_color, 256> palette = pngPalette();
    PngError error;
    const bool written = writePng(file, pixels.data(), palette.data(), error);
    // fclose flushes what is still buffered, so a full disk may show only here; its result counts
    // as much as that of writePng.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::error_code ignored;
        // A partial file must not stay behind, or the next run would find it and take it for the
        // golden image. The error_code overload does not throw, so the caller gets the write
        // failure itself.
        std::filesystem::remove(path, ignored);
        throw pngFailure("cannot write", path, error);
    }
}

ScreenPixels readIndexedPng(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw std::runtime_error{"cannot open " + path.string() + ": " + std::strerror(errno)};
    }
    ScreenPixels pixels{};
    PngError error;
    const bool read = readPng(file, pixels.data(), error);
    // Closed before the result is looked at, so the throw below leaks no file.
    std::fclose(file);
    if (!read) throw pngFailure("cannot read", path, error);
    return pixels;
}

void expectMatchesGolden(const ScreenPixels& framebuffer, std::string_view name, CallSite where) {
    // where is passed on explicitly; the default argument would name this line instead of the
    // test's.
    expectMatchesGolden(framebuffer, name, std::filesystem::path{QUILDOT_GOLDEN_DIR}, where);
}

void expectMatchesGolden(const ScreenPixels& framebuffer, std::string_view name,
                         const std::filesystem::path& goldenDir, CallSite where) {
    const std::filesystem::path golden = goldenDir / (std::string{name} + ".png");
    const std::filesystem::path actualPath = sibling(golden, "-ACTUAL");
    const std::filesystem::path diffPath = sibling(golden, "-DIFF");
    try {
        if (!std::filesystem::exists(golden)) {
            // Needed on the first run for a new directory, also when name itself contains a
            // subdirectory.
            std::filesystem::create_directories(golden.parent_path());
            writeIndexedPng(golden, framebuffer);
            ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
                << "No golden image " << golden.string()
                << " yet: wrote the actual screen there as the candidate. Check it by eye and "
                   "commit it.";
            return;
        }
        const ScreenPixels expected = readIndexedPng(golden);
        std::size_t differing = 0;
        std::size_t first = 0;
        for (std::size_t i = 0; i < framebuffer.size(); ++i) {
            // differing++ is reached only for a differing pixel and yields the old count, so first
            // is set once. An index of 650 is later reported as x = 650 % 320 = 10, y = 650 / 320
            // = 2.
            if (framebuffer[i] != expected[i] && differing++ == 0) first = i;
        }
        if (differing == 0) {
            // Leftovers of an earlier failing run would only mislead.
            std::error_code ignored;
            std::filesystem::remove(actualPath, ignored);
            std::filesystem::remove(diffPath, ignored);
            return;
        }
        writeIndexedPng(actualPath, framebuffer);
        writeIndexedPng(diffPath, differenceImage(framebuffer, expected));
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << differing << " of 64000 pixels differ from the golden image " << golden.string()
            << "; the first at (x, y) = (" << first % pngWidth << ", " << first / pngWidth
            << ") is " << int{framebuffer[first]} << " where the golden image has "
            << int{expected[first]} << ". Wrote " << actualPath.string() << " and "
            << diffPath.string()
            << "; if the actual screen is right, check it by eye and commit it as the golden "
               "image.";
    } catch (const std::exception& e) {
        // A golden image that is broken or of another size also lands here, as a non-fatal
        // failure, so the rest of the test still runs.
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line()))
            << "Golden image " << golden.string() << ": " << e.what();
    }
}

} // namespace quildot
