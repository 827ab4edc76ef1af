// The record layer under Save and Load of a 30 x 30 picture: 902 records (height, width and 900
// cells) written one put each, then read one get each, in a file of a fresh temporary directory.

#include "platform/posix/PosixFileServices.h"
#include "runtime/RecordFile.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace quildot;

constexpr std::int32_t pictureRecords = 902;

// A fresh directory, made the working directory while it lives (names are relative to it).
class WorkingDirectory {
public:
    WorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "quildot-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;
    ~WorkingDirectory() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

void savePicture(RecordFileTable& files) {
    files.open("pic", 1, -1);
    for (std::int32_t record = 1; record <= pictureRecords; ++record) {
        files.putInt16(1, record, static_cast<std::int16_t>(record & 0xFF));
    }
    files.close(1);
}

std::int32_t loadPicture(RecordFileTable& files) {
    files.open("pic", 1, -1);
    std::int32_t sum = 0;
    for (std::int32_t record = 1; record <= pictureRecords; ++record) {
        sum += files.getInt16(1, record);
    }
    files.close(1);
    return sum;
}

void put902Records(benchmark::State& state) {
    WorkingDirectory directory;
    posix::PosixFileServices services;
    RecordFileTable files(services);
    for (auto _ : state)
        savePicture(files);
    state.SetItemsProcessed(state.iterations() * pictureRecords);
}
BENCHMARK(put902Records)->Unit(benchmark::kMicrosecond);

void get902Records(benchmark::State& state) {
    WorkingDirectory directory;
    posix::PosixFileServices services;
    RecordFileTable files(services);
    savePicture(files);
    for (auto _ : state)
        benchmark::DoNotOptimize(loadPicture(files));
    state.SetItemsProcessed(state.iterations() * pictureRecords);
}
BENCHMARK(get902Records)->Unit(benchmark::kMicrosecond);

// Exactly one Save and one Load, for counting system calls with bench/record_file_syscalls.sh:
// one pwrite64 per put and one pread64 per get on the picture file.
void oneSaveAndLoad(benchmark::State& state) {
    WorkingDirectory directory;
    posix::PosixFileServices services;
    RecordFileTable files(services);
    for (auto _ : state) {
        savePicture(files);
        benchmark::DoNotOptimize(loadPicture(files));
    }
}
BENCHMARK(oneSaveAndLoad)->Iterations(1)->Unit(benchmark::kMicrosecond);

} // namespace
