// The workers of a sweep: threads that take the runs in the table's order
// and run each with the single-run function, each thread keeping one
// instance that it resets between its runs.
#ifndef BRIMGATE_RUNNER_SWEEP_WORKERS_H
#define BRIMGATE_RUNNER_SWEEP_WORKERS_H

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "runner/run/settings.h"
#include "runner/sweep/shard.h"

class LoadedFmu;
class SummaryWriter;
struct SweepTable;

// What the runs of a sweep share.
struct SweepSettings {
    const LoadedFmu* fmu = nullptr;
    RunSettings common;             // each run adds its row's start values to these
    const SweepTable* table = nullptr;
    Shard shard;                    // the table's rows to run, in order
    std::string outputDir;          // where run-<row>.csv goes; empty: no per-run files
    size_t jobs = 1;                // threads; never more than there are runs
    bool freshInstances = false;    // a new instance for every run instead of a reset
};

struct SweepCounts {
    size_t total = 0;   // runs of the sweep
    size_t done = 0;    // runs ended (their rows handed to the summary)
    size_t failed = 0;  // of those, with status error
    std::string broken; // why the sweep stopped before its end, when a worker failed outside a run
};

// Runs the sweep and hands each run's row to `summary` as it ends (the
// writer puts them in order). An FMU that can be instantiated only once per
// process gets one thread and one instance; if that instance fails, the runs
// left get rows saying why they were not run. After a run that ended in
// fmi2Error or fmi2Fatal, or fmi3Fatal, a worker makes a new instance for its
// next one; after fmi3Error it resets the one it has, as FMI 3.0 allows.
//
// Once `stop` is set no run is handed out any more, and the runs in progress
// go on to their end. The FMU's messages go to standard error, each after
// the index of the run it came from, and so does the progress (runs done,
// failures, the time to go) by the rule of single runs: once the sweep has
// taken a second, then every tenth of a second on a terminal and every
// second elsewhere. The summary is flushed along with the progress.
SweepCounts runSweep(const SweepSettings& sweep, SummaryWriter& summary, const std::atomic<int>& stop);

#endif
