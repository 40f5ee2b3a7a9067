#include "runner/cli/commands.h"

#include <optional>
#include <string>
#include <vector>

#include "runner/fmu/fmu.h"
#include "runner/io/console.h"
#include "runner/io/error.h"
#include "runner/run/sampled_inputs.h"
#include "runner/run/schedule.h"
#include "runner/sweep/summary.h"
#include "runner/sweep/table.h"
#include "runner/sweep/workers.h"
#include "runner/system/destination.h"
#include "runner/system/files.h"
#include "runner/system/process.h"

namespace {

// As for a single run, where the summary goes is settled first; and it
// replaces its file at the end, so never one the sweep reads.
std::optional<Destination> summaryDestination(const Options& options) {
    if (options.summary.empty())
        return std::nullopt;
    Destination target = destinationOf(options.summary);
    for (const std::string& read : {options.sweep, options.input}) {
        bool same = false;
        try {
            same = !read.empty() && sameFile(target, destinationOf(read));
        } catch (const RunError&) {
            // Not a file a summary could be: its reading tells what is wrong with it.
        }
        if (same)
            throw UsageError("--summary '" + options.summary + "' is the file '" + read + "' that the sweep reads");
    }
    return target;
}

// At most this many numbers (4 MiB) of input values are sampled once for
// all the runs; a longer sweep samples them in each run, as a single run
// does.
constexpr size_t sampledInputsCap = size_t{1} << 19;

// The settings every run shares. Their communication points are the same in
// every run: a schedule that cannot be is refused before any. So are the
// inputs they meet, sampled once for all of them.
RunSettings commonSettings(const Options& options, const ModelDescription& description,
                           const std::atomic<int>& interruption) {
    RunSettings common = settingsFor(options, description, interruption);
    const bool variableSteps = description.canHandleVariableCommunicationStepSize;
    if (common.inputs)
        common.sampledInputs = std::make_shared<const SampledInputs>(common, variableSteps, sampledInputsCap);
    else
        Schedule(common.experiment, common.outputInterval, variableSteps, {});
    return common;
}

// A variable the table gives each run is not also given to all of them.
void checkTable(const SweepTable& table, const Options& options, const RunSettings& common) {
    for (size_t i = 0; i < common.startValues.size(); ++i)
        for (const ScalarVariable* column : table.variables)
            if (column == common.startValues[i].variable)
                throw UsageError("--start-value " + options.startValues[i].first + "=" +
                                 options.startValues[i].second + ": '" + column->name +
                                 "' is also a column of the sweep table, which gives each run its own");
}

// An FMU of one instance per process runs the sweep on that one.
void checkInstances(const Options& options, const ModelDescription& description) {
    if (!description.canBeInstantiatedOnlyOncePerProcess)
        return;
    if (options.freshInstances)
        throw UsageError("--fresh-instances: the FMU can be instantiated only once per process, so its runs "
                         "share one instance");
    console::message("brimgate-run: the FMU can be instantiated only once per process: its runs go one "
                     "after another on one instance, reset between them");
}

// Runs the sweep with its summary written to `target` (none: standard
// output), which gets its file once every run has ended.
SweepCounts runWithSummary(std::optional<Destination> target, const SweepSettings& sweep,
                           const std::atomic<int>& interruption) {
    std::optional<ResultFile> file;
    if (target)
        file.emplace(std::move(*target));
    if (!sweep.outputDir.empty())
        makeDirectory(sweep.outputDir);
    SummaryWriter summary(file ? file->descriptor() : standardOutput,
                          file ? "'" + file->path() + "'" : std::string("the summary to standard output"));
    summary.header(summaryHeader(*sweep.table, outputsOf(sweep.fmu->description())));
    const SweepCounts counts = runSweep(sweep, summary, interruption);
    if (!summary.failure().empty())
        throw RunError(summary.failure());
    if (!counts.broken.empty())
        throw RunError("the sweep stopped after " + std::to_string(counts.done) + " of " +
                       std::to_string(counts.total) + " runs: " + counts.broken);
    if (file)
        file->commit();
    return counts;
}

// 128 + the signal after an interrupt, 1 when a run failed, else 0.
int exitStatus(const SweepCounts& counts, const std::atomic<int>& interruption) {
    if (interruption.load() != 0) {
        console::message("brimgate-run: interrupted: the summary holds the " + std::to_string(counts.done) +
                         " runs that ended, of " + std::to_string(counts.total));
        return 128 + interruption.load();
    }
    if (counts.failed > 0) {
        console::message("brimgate-run: " + std::to_string(counts.failed) + " of " + std::to_string(counts.total) +
                         " runs failed; the summary says why");
        return 1;
    }
    return 0;
}

}  // namespace

int sweepCommand(Options& options, std::atomic<int>& interruption) {
    std::optional<Destination> summaryTarget = summaryDestination(options);
    options.unpacking.interrupted = &interruption;
    const LoadedFmu fmu(options.fmu, options.unpacking);
    const ModelDescription& description = fmu.description();
    checkInterruption(interruption);

    SweepSettings sweep;
    sweep.fmu = &fmu;
    sweep.common = commonSettings(options, description, interruption);
    const SweepTable table = readSweepTable(options.sweep, description);
    checkTable(table, options, sweep.common);
    checkInstances(options, description);
    noteOutputsLeftOut(description);
    sweep.table = &table;
    sweep.shard = options.shard.value_or(Shard{});
    sweep.jobs = options.jobs.value_or(availableCores());
    sweep.freshInstances = options.freshInstances;
    sweep.outputDir = options.outputDir;
    checkInterruption(interruption);

    const SweepCounts counts = runWithSummary(std::move(summaryTarget), sweep, interruption);
    return exitStatus(counts, interruption);
}
