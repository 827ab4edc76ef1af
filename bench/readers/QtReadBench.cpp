// A 30 x 30 picture read through Qt by the picture plugin, against the same picture exported as
// PNG read by Qt's own PNG reader: from a file, the format told by content as QImage does it.
#include "ReadCases.h"

#include <QImage>
#include <QImageReader>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

const bool environmentSet = [] {
    ::setenv("QT_PLUGIN_PATH", QUILDOT_QT_PLUGINS, 1);
    return true;
}();

void fromFile(benchmark::State& state, const char* which) {
    const quildot::bench::ReadCases& files = quildot::bench::readCases();
    const QString name =
        QString::fromStdString(std::string(which) == "picture" ? files.pictureFile : files.pngFile);
    for (auto _ : state) {
        QImageReader reader(name);
        const QImage image = reader.read();
        if (image.width() != 30) state.SkipWithError("read");
        benchmark::DoNotOptimize(image.constBits());
    }
}

BENCHMARK_CAPTURE(fromFile, picture, "picture");
BENCHMARK_CAPTURE(fromFile, png, "png");

} // namespace
