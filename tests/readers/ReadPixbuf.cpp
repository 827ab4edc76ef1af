// Reads an image through gdk-pixbuf as any GTK program does (the installed loaders, the system's
// MIME database) and writes its pixels to standard output as a PAM of RGB_ALPHA: for the install
// check, which holds them against quildot-pic's export.
#include <cstdio>
#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[1], &error);
    if (pixbuf == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error->message);
        g_error_free(error);
        return 1;
    }
    GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    const int width = gdk_pixbuf_get_width(rgba);
    const int height = gdk_pixbuf_get_height(rgba);
    std::printf("P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width,
                height);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    for (int y = 0; y < height; ++y) {
        std::fwrite(pixels + static_cast<std::size_t>(y) *
                                 static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba)),
                    4, static_cast<std::size_t>(width), stdout);
    }
    g_object_unref(rgba);
    g_object_unref(pixbuf);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
