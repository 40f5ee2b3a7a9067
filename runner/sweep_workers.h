// The workers of a sweep: threads that take the runs in the table's order,
// each keeping one instance that it resets between its runs.
#ifndef BRIMGATE_RUNNER_SWEEP_WORKERS_H
#define BRIMGATE_RUNNER_SWEEP_WORKERS_H

#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "fmu.h"
#include "sweep_summary.h"

struct WorkerSettings {
    size_t jobs = 1;              // threads; never more than there are runs
    bool freshInstances = false;  // a new instance for every run instead of a reset
    bool onlyOneInstance = false; // canBeInstantiatedOnlyOncePerProcess: one thread, one instance
};

// One run's end as the workers need it: its summary row, whether it counts
// as a failure, and whether its instance may serve another run.
struct RunRecord {
    std::string row;
    bool failed = false;
    bool instanceLost = false;  // it answered fmi2Error or fmi2Fatal
};

// What the workers ask of the runs; the sweep answers with the single-run
// code. Called from several threads at once, each with its own instance.
class SweepRuns {
public:
    virtual ~SweepRuns() = default;
    // RunError when the FMU refuses.
    virtual std::unique_ptr<Instance> instantiate() = 0;
    // Brings an instance that has run back to the instantiated state; RunError
    // when the FMU refuses.
    virtual void reset(Instance& instance) = 0;
    // The run of slot `slot` on a new or reset instance; never throws.
    virtual RunRecord run(size_t slot, Instance& instance) = 0;
    // The row of a run that could not be made, for `why`.
    virtual std::string notRun(size_t slot, const std::string& why) = 0;
};

struct SweepCounts {
    size_t total = 0;
    size_t done = 0;
    size_t failed = 0;
};

// The cores this process may run on: the default number of workers.
size_t availableCores();

// Runs slots 0 to total - 1 and hands each row to `rows` in the order of the
// slots (under a lock, so its writer must not throw). Once `stop` is set no run is handed out any more; the runs in
// progress end as they would. `progress` is called on this thread about ten
// times a second while the workers are busy. Answers the counts of the runs
// that ended.
SweepCounts runWorkers(size_t total, const WorkerSettings& settings, SweepRuns& runs, OrderedRows& rows,
                       const volatile std::sig_atomic_t& stop,
                       const std::function<void(const SweepCounts&)>& progress);

#endif
