// A 30 x 30 picture read through gdk-pixbuf by the picture loader, against the same picture
// exported as PNG read by gdk-pixbuf's own PNG loader: from a file, the way programs open images
// (the format told by content), and from memory through a GdkPixbufLoader. The MIME database is
// one, as an installed system has it: the system's types and ours. (Beside a second database the
// system's is searched to its end for a type it does not know, which costs the picture a sniff
// of many times its read.)
#include "ReadCases.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace {

const bool environmentSet = [] {
    ::setenv("GDK_PIXBUF_MODULE_FILE", QUILDOT_PIXBUF_CACHE, 1);
    ::setenv("XDG_DATA_DIRS", QUILDOT_BENCH_MIME_SHARE, 1);
    ::setenv("XDG_DATA_HOME", "/nonexistent", 1);
    return true;
}();

void fromFile(benchmark::State& state, const char* which) {
    const quildot::bench::ReadCases& files = quildot::bench::readCases();
    const std::string& name = std::string(which) == "picture" ? files.pictureFile : files.pngFile;
    for (auto _ : state) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(name.c_str(), nullptr);
        if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != 30) state.SkipWithError("read");
        benchmark::DoNotOptimize(pixbuf);
        if (pixbuf != nullptr) g_object_unref(pixbuf);
    }
}

void fromMemory(benchmark::State& state, const char* which) {
    const quildot::bench::ReadCases& files = quildot::bench::readCases();
    const bool picture = std::string(which) == "picture";
    const std::vector<std::uint8_t>& bytes = picture ? files.picture : files.png;
    for (auto _ : state) {
        GdkPixbufLoader* loader =
            gdk_pixbuf_loader_new_with_type(picture ? "quildot" : "png", nullptr);
        gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
        gdk_pixbuf_loader_close(loader, nullptr);
        GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) != 30) state.SkipWithError("read");
        benchmark::DoNotOptimize(pixbuf);
        g_object_unref(loader);
    }
}

BENCHMARK_CAPTURE(fromFile, picture, "picture");
BENCHMARK_CAPTURE(fromFile, png, "png");
BENCHMARK_CAPTURE(fromMemory, picture, "picture");
BENCHMARK_CAPTURE(fromMemory, png, "png");

} // namespace
