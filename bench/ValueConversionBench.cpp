/*
 * Times the conversion of typed lines to integers, with one benchmark for lines that convert and
 * one for lines that throw. Both hand their table to the same loop, which goes through the whole
 * table in each iteration. The counter ns_per_line brings the two tables, of different lengths, to
 * a cost per line that can be compared.
 */
#include "input/ValueConversion.h"
#include "runtime/RuntimeError.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <string_view>

namespace {

// Lines of every shape the integer item takes: plain, blank-filled, rounded, long, with exponents,
// hexadecimal and octal, with suffixes.
constexpr std::array<std::string_view, 20> acceptedLines{
    "12",         "  12  ",  "1 2",      "-32768",   "32767",
    "2.5",        "32766.5", "-32768.5", "1E2",      "1D4",
    "1e-400",     "&HFF",    "&hffff",   "&O177777", "&17",
    "&HFFFFFFFF", "12%",     "&HFFFF%",  "13.5#",    "0.5000000000000000001",
};

// Lines the conversion refuses with Overflow or Type mismatch: each costs a thrown RuntimeError.
constexpr std::array<std::string_view, 5> raisingLines{
    "32768", "1e400", "12.5%", "&HFFFF&", "12345678901234567890",
};

template <std::size_t N>
void convertLines(benchmark::State& state, const std::array<std::string_view, N>& lines) {
    for (auto _ : state) {
        for (const std::string_view line : lines) {
            // Starts at zero for every line, because both calls below share it.
            std::size_t position = 0;
            try {
                // A throw here skips restIsBlank, so a refused line costs the conversion, the
                // throw and the catch.
                benchmark::DoNotOptimize(quildot::convertIntegerItem(line, position));
                benchmark::DoNotOptimize(quildot::restIsBlank(line, position));
            } catch (const quildot::RuntimeError& error) {
                benchmark::DoNotOptimize(error.code());
            }
        }
    }
    const auto perIteration = static_cast<double>(N);
    // kIsRate divides the line count by the measured time and kInvert turns that over, giving
    // seconds per line: 1,000 iterations of 20 lines in 0.002 s come out as 100 ns.
    state.counters["ns_per_line"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * perIteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void integerItemAccepted(benchmark::State& state) {
    convertLines(state, acceptedLines);
}
void integerItemRaising(benchmark::State& state) {
    convertLines(state, raisingLines);
}
BENCHMARK(integerItemAccepted);
BENCHMARK(integerItemRaising);

} // namespace
