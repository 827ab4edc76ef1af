// quildot-pic's work on one 30 x 30 picture in process: what `info` and `export` do after the
// file is read and before the output is written.
#include "pic/Commands.h"
#include "picture/PictureCodec.h"

#include <benchmark/benchmark.h>
#include <random>

namespace {

using namespace quildot;

// The generator has a fixed seed, so each benchmark here works on the same picture in every run.
// Cells drawn at random from 0 to 255 give few runs of equal neighbours for an encoder to shorten.
std::vector<std::uint8_t> randomPicture() {
    std::mt19937 random(30);
    CellGrid cells{};
    for (auto& column : cells) {
        for (std::int16_t& cell : column)
            cell = static_cast<std::int16_t>(random() % 256);
    }
    return encodePicture(30, 30, cells);
}

void PicInfo(benchmark::State& state) {
    const std::vector<std::uint8_t> file = randomPicture();
    for (auto _ : state) {
        // Decoding sits inside the loop, so the time covers it as well as building the text; only
        // making the file bytes stays outside.
        std::string text = pic::infoText("PIC", decodePicture(file));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(PicInfo)->Unit(benchmark::kMicrosecond);

void PicInfoJson(benchmark::State& state) {
    const std::vector<std::uint8_t> file = randomPicture();
    for (auto _ : state) {
        std::string text = pic::infoJson("PIC", decodePicture(file));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(PicInfoJson)->Unit(benchmark::kMicrosecond);

// Export to PNG at the scale given (1 and 8).
void PicExportPng(benchmark::State& state) {
    const std::vector<std::uint8_t> file = randomPicture();
    pic::ExportOptions options;
    options.scale = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // Each pass decodes the file again, so the figure is for decoding and export together at
        // either scale.
        std::vector<std::uint8_t> png =
            pic::exportPicture(decodePicture(file), options, pic::ImageFormat::Png);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(PicExportPng)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void PicImportPng(benchmark::State& state) {
    pic::ExportOptions options;
    // The PNG is made once, with the default options, before the loop starts, so the picture's
    // encoding, decoding and export stay out of the time and only importPng is measured.
    const std::vector<std::uint8_t> png =
        pic::exportPicture(decodePicture(randomPicture()), options, pic::ImageFormat::Png);
    for (auto _ : state) {
        std::vector<std::uint8_t> file = pic::importPng(png, {});
        benchmark::DoNotOptimize(file);
    }
}
BENCHMARK(PicImportPng)->Unit(benchmark::kMicrosecond);

} // namespace
