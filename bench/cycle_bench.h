// What brimgate_bench and fmi3_bench share: the thresholds and the levels
// their cycles are timed with, their four cases, and the program around them
// (Google Benchmark's run, then the summary of each case and the ratio of
// the cycle with logging off to the floor). Each FMI version keeps its own
// calls, timed loop and floor.
#ifndef BRIMGATE_BENCH_CYCLE_BENCH_H
#define BRIMGATE_BENCH_CYCLE_BENCH_H

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

// fmi2Real and fmi3Float64 are both double.
constexpr double upperThreshold = 0.8;
constexpr double lowerThreshold = 0.2;

// A triangle wave between 0 and 1: the level changes at every cycle, so no
// call can be folded, and the switch turns on and off once a period.
constexpr size_t levelCount = 256;
constexpr std::array<double, levelCount> levels = [] {
    std::array<double, levelCount> wave{};
    for (size_t i = 0; i < levelCount; ++i) {
        const double phase = 2.0 * static_cast<double>(i) / levelCount;
        wave[i] = phase <= 1.0 ? phase : 2.0 - phase;
    }
    return wave;
}();

struct Case {
    const char* name;
    const char* title;
    void (*function)(benchmark::State&);
};

// In this order: (a) the cycle with logging off, (b) with every category on,
// (c) instantiate and free, (d) the floor of the cycle.
using Cases = std::array<Case, 4>;

// The program: benchmark flags and at most one argument, the library's path
// (`defaultLibrary` without it), which `load` opens; then every case run and
// summed up. Returns main's status.
int runCycleBench(int argc, char** argv, const char* defaultLibrary, bool (*load)(const char* path),
                  const Cases& cases);

#endif
