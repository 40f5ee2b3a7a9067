// The floors of run_bench: what a run and a sweep of brimgate-run cost when
// nothing stands between the host and the FMU's functions but the calls
// themselves. One floor per FMI version, each making the calls the runner
// makes for its version, in its order, with its values, on the library
// loaded once into the benchmark's own process.
#ifndef BRIMGATE_BENCH_RUN_FLOOR_H
#define BRIMGATE_BENCH_RUN_FLOOR_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A run as the floor makes it: `levels[k]` is the level the runner sets for
// communication point k (k = 0 in Initialization Mode, then before the step
// from point k), worked out beforehand; a step from point k starts at
// time(k) and is `stepSize` long.
struct FloorRun {
    size_t steps;
    double stepSize;
    double upperThreshold;
    double lowerThreshold;
    std::vector<double> levels;  // steps + 1 of them

    // Point k as the runner computes it: k steps from 0, the last one the
    // stop time.
    double time(size_t k) const { return static_cast<double>(k) * stepSize; }
};

// What the sweep's summary keeps of the switch output over a run.
struct Extremes {
    double last;
    double least;
    double greatest;
};

class Floor {
public:
    virtual ~Floor() = default;

    // One run with a row at every point, the rows formatted into `rows` as
    // the runner writes its results file. Returns the seconds it took.
    virtual double run(const FloorRun& run, std::string& rows) const = 0;

    // A sweep on one instance: for each pair of thresholds in turn (upper,
    // lower, upper, lower, ...), a run as `run` has it with those thresholds
    // and no rows, the instance reset between runs; what each run leaves of
    // the output goes to `extremes`. Returns the seconds it took.
    virtual double sweep(const FloorRun& run, const std::vector<double>& thresholds,
                         std::vector<Extremes>& extremes) const = 0;
};

// The FMI 2.0 and the FMI 3.0 floor, on the brimgate.so of that version at
// `library`; the program ends with a message when it cannot be loaded.
std::unique_ptr<Floor> fmi2Floor(const std::string& library);
std::unique_ptr<Floor> fmi3Floor(const std::string& library);

#endif
