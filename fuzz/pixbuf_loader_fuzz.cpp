// Any bytes, whole or fed in pieces of any size, make either a refusal with a message or an
// opaque RGBA pixbuf of one pixel a cell within the picture grid, the same both ways, and the
// same as the picture codec's own pixels; nothing crashes or leaks.
#include "picture/CellGrid.h"
#include "picture/PicturePixels.h"
#include "pixbuf/PixbufLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Seen {
    GdkPixbuf* pixbuf = nullptr;
};

void prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation* /*animation*/, gpointer data) {
    auto* seen = static_cast<Seen*>(data);
    if (seen->pixbuf != nullptr) std::abort(); // told once
    seen->pixbuf = GDK_PIXBUF(g_object_ref(pixbuf));
}

// The pixels without the row padding.
std::vector<std::uint8_t> rgbaOf(GdkPixbuf* pixbuf) {
    if (gdk_pixbuf_get_n_channels(pixbuf) != 4 || !gdk_pixbuf_get_has_alpha(pixbuf)) std::abort();
    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    std::vector<std::uint8_t> rgba;
    for (int y = 0; y < gdk_pixbuf_get_height(pixbuf); ++y) {
        const guchar* row = gdk_pixbuf_read_pixels(pixbuf) + static_cast<std::size_t>(y) * stride;
        rgba.insert(rgba.end(), row, row + width * 4);
    }
    return rgba;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quildot;
    GdkPixbufModule module{};
    pixbuf::fillVtable(&module);

    // In pieces whose size the first byte gives.
    Seen seen;
    GError* error = nullptr;
    gpointer context = module.begin_load(nullptr, prepared, nullptr, &seen, &error);
    const std::size_t piece = size > 0 ? data[0] % 200 + 1 : 1;
    for (std::size_t at = 0; at < size; at += piece) {
        if (!module.load_increment(context, data + at,
                                   static_cast<guint>(std::min(piece, size - at)), &error)) {
            std::abort();
        }
    }
    const bool loaded = module.stop_load(context, &error) != FALSE;
    if (loaded != (seen.pixbuf != nullptr) || loaded == (error != nullptr)) std::abort();
    if (error != nullptr) {
        if (error->message == nullptr || error->message[0] == '\0') std::abort();
        g_clear_error(&error);
    }

    // Whole, from a file in memory.
    std::FILE* file = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    GdkPixbuf* whole = size > 0 && file != nullptr ? module.load(file, &error) : nullptr;
    if (file != nullptr) std::fclose(file);
    g_clear_error(&error);

    const PicturePixels pixels = picturePixels({data, size}, static_cast<std::int64_t>(size));
    if (size > 0 && (whole != nullptr) != loaded) std::abort();
    if (loaded != pixels.refusal.empty()) std::abort();
    if (loaded) {
        const std::vector<std::uint8_t> rgba = rgbaOf(seen.pixbuf);
        if (gdk_pixbuf_get_width(seen.pixbuf) > cellGridSize ||
            gdk_pixbuf_get_height(seen.pixbuf) > cellGridSize || rgba != pixels.rgba) {
            std::abort();
        }
        for (std::size_t i = 3; i < rgba.size(); i += 4) {
            if (rgba[i] != 255) std::abort();
        }
        if (whole != nullptr && rgbaOf(whole) != rgba) std::abort();
        g_object_unref(seen.pixbuf);
    }
    if (whole != nullptr) g_object_unref(whole);
    return 0;
}
