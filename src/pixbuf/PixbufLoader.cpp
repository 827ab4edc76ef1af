// The gdk-pixbuf loader of picture files: image viewers, file managers' thumbnails and every
// other program that reads images through gdk-pixbuf show a picture as quildot-pic's plain export
// shows it. gdk-pixbuf knows the file by its MIME type (the shared MIME database's rule for it)
// and loads it whole or in pieces; either way the picture is made only once all of the file that
// Load reads is in.
#include "pixbuf/PixbufLoader.h"

#include "picture/PictureCodec.h"
#include "picture/PicturePixels.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace quildot::pixbuf {

namespace {

void setError(GError** error, GdkPixbufError code, const std::string& message) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
}

void setOutOfMemory(GError** error) {
    setError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "No memory for the picture");
}

// The pixbuf of a file's pixels, or nullptr with the error set.
GdkPixbuf* pixbufOf(const PicturePixels& pixels, GError** error) {
    if (!pixels.refusal.empty()) {
        setError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE,
                 "Not a picture that can be shown: " + pixels.refusal);
        return nullptr;
    }
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, pixels.width, pixels.height);
    if (pixbuf == nullptr) {
        setOutOfMemory(error);
        return nullptr;
    }
    guchar* to = gdk_pixbuf_get_pixels(pixbuf);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const auto row = static_cast<std::size_t>(pixels.width) * 4;
    for (std::size_t y = 0; y < static_cast<std::size_t>(pixels.height); ++y)
        std::memcpy(to + y * stride, pixels.rgba.data() + y * row, row);
    return pixbuf;
}

// The pixels of the rest of a file, read at once when it is a regular one whose size tells how
// much of it Load reads, and piece by piece otherwise.
PicturePixels pixelsOfRest(FILE* f) {
    struct stat info {};
    const off_t start = ::ftello(f);
    if (start >= 0 && ::fstat(::fileno(f), &info) == 0 && S_ISREG(info.st_mode)) {
        const std::int64_t size = std::max<std::int64_t>(info.st_size - start, 0);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(size, pictureReachBytes));
        const auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
        const std::size_t n = std::fread(bytes.get(), 1, wanted, f);
        if (std::ferror(f) != 0) throw std::runtime_error("The picture file could not be read");
        return picturePixels({bytes.get(), n}, std::max(size, static_cast<std::int64_t>(n)));
    }
    PictureBytes file;
    std::vector<std::uint8_t> buffer(65536);
    for (std::size_t n = buffer.size(); n == buffer.size();) {
        n = std::fread(buffer.data(), 1, buffer.size(), f);
        file.append({buffer.data(), n});
    }
    if (std::ferror(f) != 0) throw std::runtime_error("The picture file could not be read");
    return file.pixels();
}

GdkPixbuf* loadWhole(FILE* f, GError** error) {
    try {
        return pixbufOf(pixelsOfRest(f), error);
    } catch (const std::bad_alloc&) {
        setOutOfMemory(error);
    } catch (const std::exception& failure) {
        setError(error, GDK_PIXBUF_ERROR_FAILED, failure.what());
    }
    return nullptr;
}

// A load in pieces: the bytes so far and whom to tell when the picture is there.
struct Progress {
    GdkPixbufModuleSizeFunc sizeFunc;
    GdkPixbufModulePreparedFunc preparedFunc;
    GdkPixbufModuleUpdatedFunc updatedFunc;
    gpointer userData;
    PictureBytes file;
};

gpointer beginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    try {
        return new Progress{sizeFunc, preparedFunc, updatedFunc, userData, {}};
    } catch (const std::bad_alloc&) {
        setOutOfMemory(error);
        return nullptr;
    }
}

gboolean loadIncrement(gpointer context, const guchar* buffer, guint size, GError** error) {
    try {
        static_cast<Progress*>(context)->file.append({buffer, size});
        return TRUE;
    } catch (const std::bad_alloc&) {
        setOutOfMemory(error);
        return FALSE;
    }
}

// The whole file is in: the picture is made, its size told (a caller that only asks for the
// size answers 0 and gets no pixels), and then the picture, complete.
gboolean stopLoad(gpointer context, GError** error) {
    const std::unique_ptr<Progress> progress(static_cast<Progress*>(context));
    GdkPixbuf* pixbuf = nullptr;
    try {
        pixbuf = pixbufOf(progress->file.pixels(), error);
    } catch (const std::bad_alloc&) {
        setOutOfMemory(error);
    }
    if (pixbuf == nullptr) return FALSE;
    int width = gdk_pixbuf_get_width(pixbuf);
    int height = gdk_pixbuf_get_height(pixbuf);
    if (progress->sizeFunc != nullptr) progress->sizeFunc(&width, &height, progress->userData);
    if (width > 0 && height > 0) {
        if (progress->preparedFunc != nullptr)
            progress->preparedFunc(pixbuf, nullptr, progress->userData);
        if (progress->updatedFunc != nullptr) {
            progress->updatedFunc(pixbuf, 0, 0, gdk_pixbuf_get_width(pixbuf),
                                  gdk_pixbuf_get_height(pixbuf), progress->userData);
        }
    }
    g_object_unref(pixbuf);
    return TRUE;
}

// Any byte 1 to 31 (a prefix byte the mask lets through as nonzero), then 127 zeros, twice: the
// start of a picture as a Save writes it, for a gdk-pixbuf that tells formats apart by their
// first bytes rather than by the MIME database.
std::string signatureMask() {
    std::string record = "n" + std::string(127, 'z');
    return record + record;
}

} // namespace

void fillVtable(GdkPixbufModule* module) {
    module->load = loadWhole;
    module->begin_load = beginLoad;
    module->stop_load = stopLoad;
    module->load_increment = loadIncrement;
}

void fillInfo(GdkPixbufFormat* info) {
    static const std::string prefix(256, 'x');
    static const std::string mask = signatureMask();
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>(prefix.c_str()), const_cast<char*>(mask.c_str()), 80},
        {nullptr, nullptr, 0}};
    static const gchar* mimeTypes[] = {"image/x-quildot-picture", nullptr};
    static const gchar* extensions[] = {"pic", nullptr};
    info->name = const_cast<gchar*>("quildot");
    info->signature = signature;
    info->domain = nullptr;
    info->description = const_cast<gchar*>("QUILDOT picture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

} // namespace quildot::pixbuf
