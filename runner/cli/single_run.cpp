/*
 * Runs one FMU once and turns the outcome into files, messages and an exit status. The
 * destinations are settled, then the FMU is loaded and the settings made, and only then are the
 * result files opened and the run started, its rows going to the CSV and, if a plot is asked for,
 * to the plot's recorder as well. The files are committed only after a run that completed or
 * terminated; the other outcomes leave by a throw or a return before that.
 */
#include "runner/cli/commands.h"

#include <optional>
#include <string>

#include "runner/fmu/fmu.h"
#include "runner/io/console.h"
#include "runner/io/error.h"
#include "runner/io/results_writer.h"
#include "runner/plot/plot.h"
#include "runner/run/run.h"
#include "runner/system/destination.h"
#include "runner/system/files.h"

int singleRunCommand(Options& options, std::atomic<int>& interruption) {
    // Where the results go is settled first: a refused destination costs
    // no unpacking and no run.
    std::optional<Destination> csvTarget;
    std::optional<Destination> svgTarget;
    if (!options.output.empty())
        csvTarget = destinationOf(options.output);
    if (!options.plot.empty())
        svgTarget = destinationOf(options.plot);
    // With one name for both, the plot committed last would replace the CSV.
    if (csvTarget && svgTarget && sameFile(*csvTarget, *svgTarget))
        throw UsageError("--output " + options.output + " and --plot " + options.plot + " name the same file");

    options.unpacking.interrupted = &interruption;
    const LoadedFmu fmu(options.fmu, options.unpacking);
    const ModelDescription& description = fmu.description();
    checkInterruption(interruption);
    const RunSettings settings = settingsFor(options, description, interruption);
    noteOutputsLeftOut(description);

    std::optional<ResultFile> csvFile;
    std::optional<ResultFile> svgFile;
    if (csvTarget)
        csvFile.emplace(std::move(*csvTarget));
    if (svgTarget)
        svgFile.emplace(std::move(*svgTarget));
    CsvWriter csv(csvFile ? csvFile->descriptor() : standardOutput,
                  csvFile ? "'" + csvFile->path() + "'" : std::string("the results to standard output"));
    PlotRecorder plot(settings.experiment.startTime, settings.experiment.stopTime);
    RowSinks both({&csv, &plot});
    // Without --plot the rows go straight to the CSV writer and nothing is recorded.
    RowSink& rows = svgFile ? static_cast<RowSink&>(both) : csv;

    ConsoleLogger logger;
    RunOutcome outcome;
    fmu.withBinding([&]<class Library>(const Library& library) {
        typename Library::Instance instance(library, logger);
        outcome = run(fmu, instance, settings, rows, interruption);
    });  // terminated and freed before the outcome is told
    switch (outcome.kind) {
    case RunOutcome::Kind::Completed: break;
    // Counts as success: the files below are still committed and the status is 0.
    case RunOutcome::Kind::Terminated: logger.message("brimgate-run: " + outcome.message); break;
    case RunOutcome::Kind::Refused: throw UsageError(outcome.message);
    case RunOutcome::Kind::Failed:
    case RunOutcome::Kind::Interrupted:
        // Standard output keeps what the run wrote, as a filter's would.
        if (!csvFile) {
            // A flush that fails here is dropped, so that the run's own outcome is the one told.
            try {
                csv.flush();
            } catch (const RunError&) {
            }
        }
        if (outcome.kind == RunOutcome::Kind::Interrupted) {
            logger.message("brimgate-run: " + outcome.message);
            // SIGINT, number 2, gives 130.
            return 128 + interruption.load();
        }
        throw RunError(outcome.message);
    }
    // The CSV is in place before the plot is drawn, so a failing plot does not cost it.
    if (csvFile)
        csvFile->commit();
    if (svgFile) {
        writeAll(svgFile->descriptor(),
                 plot.svg(description.modelName, settings.inputs.get(), settings.experiment.stepSize,
                          outcome.endTime),
                 "'" + svgFile->path() + "'");
        svgFile->commit();
    }
    return 0;
}
