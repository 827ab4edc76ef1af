// The gdk-pixbuf loader, through gdk-pixbuf itself: the build's loaders cache and MIME database,
// the ways programs read images (a file whole, a loader fed in pieces, by content or by the
// format's name), against the pixels of quildot-pic's plain export.
#include "ReaderCases.h"
#include "support/ScratchDirectory.h"

#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <memory>

namespace quildot::testing {
namespace {

// gdk-pixbuf and GIO read these when they are first used.
const bool environmentSet = [] {
    ::setenv("GDK_PIXBUF_MODULE_FILE", QUILDOT_PIXBUF_CACHE, 1);
    ::setenv("XDG_DATA_DIRS", QUILDOT_MIME_SHARE ":/usr/share", 1);
    ::setenv("XDG_DATA_HOME", "/nonexistent", 1);
    return true;
}();

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

struct Read {
    Pixbuf pixbuf;
    std::string error;
};

Read finish(GdkPixbuf* pixbuf, GError* error) {
    Read read{Pixbuf(pixbuf), error != nullptr ? error->message : ""};
    if (error != nullptr) g_error_free(error);
    return read;
}

// Through a GdkPixbufLoader fed `piece` bytes at a time; by content, or as the format named.
Read loadInPieces(const std::vector<std::uint8_t>& bytes, std::size_t piece, bool named) {
    GError* error = nullptr;
    const std::unique_ptr<GdkPixbufLoader, Unref> loader(
        named ? gdk_pixbuf_loader_new_with_type("quildot", &error) : gdk_pixbuf_loader_new());
    if (loader == nullptr) return finish(nullptr, error);
    for (std::size_t at = 0; at < bytes.size() && error == nullptr; at += piece) {
        gdk_pixbuf_loader_write(loader.get(), bytes.data() + at, std::min(piece, bytes.size() - at),
                                &error);
    }
    const gboolean closed =
        gdk_pixbuf_loader_close(loader.get(), error == nullptr ? &error : nullptr);
    GdkPixbuf* pixbuf = closed ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
    if (pixbuf != nullptr) g_object_ref(pixbuf);
    return finish(pixbuf, error);
}

Read loadFile(const std::string& name) {
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(name.c_str(), &error);
    return finish(pixbuf, error);
}

// The pixbuf's pixels, 4 bytes each without the row padding; empty unless it is 8-bit RGBA.
std::vector<std::uint8_t> rgbaOf(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_n_channels(pixbuf) != 4 || gdk_pixbuf_get_has_alpha(pixbuf) == FALSE ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
        return {};
    }
    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
        const guchar* row = pixels + static_cast<std::size_t>(y) * stride;
        rgba.insert(rgba.end(), row, row + width * 4);
    }
    return rgba;
}

void expectExported(const Read& read, const ReaderCase& c, const std::string& how) {
    ASSERT_NE(read.pixbuf, nullptr) << c.name << " " << how << ": " << read.error;
    EXPECT_EQ(gdk_pixbuf_get_width(read.pixbuf.get()), c.width) << c.name << " " << how;
    EXPECT_EQ(gdk_pixbuf_get_height(read.pixbuf.get()), c.height) << c.name << " " << how;
    EXPECT_EQ(rgbaOf(read.pixbuf.get()), exportedRgba(c.bytes)) << c.name << " " << how;
}

// Every picture reads as its export shows it, opaque: from the file (named PIC, as the editor
// names them, or anyhow) and in pieces of any size, by content wherever a Save wrote it.
TEST(PixbufLoader, ReadsEveryPictureAsItsExportShowsIt) {
    const ScratchDirectory dir;
    for (const ReaderCase& c : shownCases()) {
        writeBytes(dir.path() / "PIC", c.bytes);
        writeBytes(dir.path() / "a picture.pic", c.bytes);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{129}, std::size_t{1} << 20})
            expectExported(loadInPieces(c.bytes, piece, true), c, "named, in pieces");
        if (!c.known) continue;
        expectExported(loadFile("PIC"), c, "from PIC");
        expectExported(loadFile("a picture.pic"), c, "from a picture.pic");
        expectExported(loadInPieces(c.bytes, 100, false), c, "by content, in pieces");
    }
}

// A file that gives no picture is an error of a corrupt image, never a pixbuf; one that is no
// picture at all is not taken for one by content, whatever its name.
TEST(PixbufLoader, RefusesWhatGivesNoPicture) {
    const ScratchDirectory dir;
    for (const ReaderCase& c : refusedCases()) {
        const Read read = loadInPieces(c.bytes, 64, true);
        EXPECT_EQ(read.pixbuf, nullptr) << c.name;
        EXPECT_FALSE(read.error.empty()) << c.name;
        writeBytes(dir.path() / "notes.pic", c.bytes);
        EXPECT_EQ(loadFile("notes.pic").pixbuf, nullptr) << c.name;
    }
    EXPECT_EQ(
        loadInPieces(refusedCases()[1].bytes, 64, true)
            .error.rfind(
                "Not a picture that can be shown: a stored height of 0, so Load gives an empty "
                "picture",
                0),
        0U);
}

// gdk-pixbuf tells the format and the size of a picture file by name and content.
TEST(PixbufLoader, IsTheFormatOfPictureFiles) {
    const ScratchDirectory dir;
    writeBytes(dir.path() / "PIC", shownCases()[2].bytes);
    int width = 0;
    int height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info("PIC", &width, &height);
    ASSERT_NE(format, nullptr);
    const std::unique_ptr<gchar, decltype(&g_free)> name(gdk_pixbuf_format_get_name(format),
                                                         g_free);
    EXPECT_STREQ(name.get(), "quildot");
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);
    gchar** types = gdk_pixbuf_format_get_mime_types(format);
    ASSERT_NE(types, nullptr);
    EXPECT_STREQ(types[0], "image/x-quildot-picture");
    g_strfreev(types);
}

} // namespace
} // namespace quildot::testing
