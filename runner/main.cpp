// brimgate-run: runs an FMI 2.0 co-simulation FMU with a fixed communication
// step and writes its outputs as CSV and as an SVG plot.
#include <getopt.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console.h"
#include "csv.h"
#include "destination.h"
#include "error.h"
#include "files.h"
#include "fmu.h"
#include "plan.h"
#include "plot.h"
#include "results_writer.h"
#include "simulation.h"

namespace {

const char* const usage = R"(Usage: brimgate-run [OPTION]... FMU

Runs an FMI 2.0 co-simulation FMU from the start to the stop time with a fixed
communication step size and writes the time and every output as CSV.

Options:
  --start-time T          start time (default: the DefaultExperiment's, else 0)
  --stop-time T           stop time (default: the DefaultExperiment's)
  --step-size H           communication step size (default: the
                          DefaultExperiment's)
  --output-interval T     a results row at the start, at every multiple of T
                          and at the stop time, T being a whole multiple of
                          the step size (default: a row at every
                          communication point)
  --start-value NAME=VALUE
                          start value of a parameter, an input or any variable
                          with initial="exact" or "approx"; repeatable; booleans
                          as true, false, 1 or 0
  --input FILE            input CSV: a header line with "time" first and then
                          names of inputs or tunable parameters, then rows of
                          numbers with non-decreasing times
  --output FILE           write the results CSV to FILE (default: standard
                          output)
  --plot FILE             write an SVG plot of the inputs and outputs to FILE
  --log CATEGORY          also ask for the FMU's messages of CATEGORY;
                          repeatable
  --log-all               ask for the FMU's messages of every category
  --quiet                 do not ask for the FMU's error messages by default
  -h, --help              show this help and exit
  --version               show the version and exit

Timing:
  Communication points are start + k*H for k = 0, 1, ..., and the last one is
  the stop time exactly. An FMU that declares
  canHandleVariableCommunicationStepSize also gets a communication point (and a
  results row) at every input event between two of them, and a shorter last
  step where the stop time is off the grid; for any other FMU a stop time off
  the grid is an error. An FMU that discards a step and asks to terminate ends
  the run at its last successful time, with the results written.

Inputs:
  A column of a Real variable with variability "continuous" is interpolated
  linearly between the rows around t; every other column holds the value of
  the last row whose time is not after t. A time written twice is a jump: up
  to it the value approaches the first of those rows, from it on the last
  holds. Before the first row the first row's values hold, after the last row
  the last row's. An input event is a time written twice or a row where a held
  column changes its value.
  Start values of inputs are set in Initialization Mode, the others before it.
  Initialization Mode also gets the input file's values just before the start
  time; then each step gets the values from its start on.

Output:
  The results hold a row at the start time, read after initialization, and
  one after each step (with --output-interval, one at each multiple of it and
  at the stop time). The CSV header names each column in double quotes;
  booleans are 0 and 1; times and reals are written in the shortest form that
  reads back as the same double. Rows are written as they come; files appear
  under their names only when the run has succeeded, except that a FIFO or a
  character device (such as /dev/stdout) is written in place. A link counts
  as its target; a directory, a block device or a socket is refused, and so
  are --output and --plot naming one file. The FMU's messages go to
  standard error as "[status] instance (category): message"; by default the
  runner asks for those of the categories logStatusError, logStatusFatal and
  logError that the FMU declares (if it declares none: every category, and
  only the messages of status fmi2Error or worse are shown). A run longer
  than a second shows its progress there.

Exit status: 0 on success, also when the FMU ends the run early; 1 when the
FMU or a file fails; 2 for a wrong option, start value or input column;
128 + the signal's number after an interrupt.
)";

// The number of the signal that asks the run to stop, or 0.
std::atomic<int> interruption{0};

extern "C" void onSignal(int signal) { interruption.store(signal); }

struct Options {
    std::string fmu;
    TimesAsked times;
    std::optional<double> outputInterval;
    std::vector<std::pair<std::string, std::string>> startValues;  // name, value as given
    std::string input;
    std::string output;
    std::string plot;
    UnpackLimits unpacking;
    LogSettings logging;
};

double numberOption(const char* option, const char* text) {
    double value = 0.0;
    if (!parseNumber(text, value))
        throw UsageError(std::string("--") + option + ": '" + text + "' is not a number");
    return value;
}

uint64_t byteCount(const char* option, const char* text) {
    const std::string_view digits = text;
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value == 0)
        throw UsageError(std::string("--") + option + ": '" + text + "' is not a positive whole number of bytes");
    return value;
}

// Answers false when the program is to end at once with success.
bool parseOptions(int argc, char** argv, Options& options) {
    enum { startTime = 256, stopTime, stepSize, outputInterval, startValue, input, output, plot, maxUnpackedSize,
           log, logAll, quiet, version };
    static const option longOptions[] = {
        {"start-time", required_argument, nullptr, startTime},
        {"stop-time", required_argument, nullptr, stopTime},
        {"step-size", required_argument, nullptr, stepSize},
        {"output-interval", required_argument, nullptr, outputInterval},
        {"start-value", required_argument, nullptr, startValue},
        {"input", required_argument, nullptr, input},
        {"output", required_argument, nullptr, output},
        {"plot", required_argument, nullptr, plot},
        {"max-unpacked-size", required_argument, nullptr, maxUnpackedSize},
        {"log", required_argument, nullptr, log},
        {"log-all", no_argument, nullptr, logAll},
        {"quiet", no_argument, nullptr, quiet},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        switch (code) {
        case startTime: options.times.startTime = numberOption("start-time", optarg); break;
        case stopTime: options.times.stopTime = numberOption("stop-time", optarg); break;
        case stepSize: options.times.stepSize = numberOption("step-size", optarg); break;
        case outputInterval: {
            const double interval = numberOption("output-interval", optarg);
            if (!(interval > 0.0) || !std::isfinite(interval))
                throw UsageError(std::string("--output-interval ") + optarg + " is not a positive finite number");
            options.outputInterval = interval;
            break;
        }
        case startValue: {
            const std::string assignment = optarg;
            const size_t equals = assignment.find('=');
            if (equals == 0 || equals == std::string::npos)
                throw UsageError("--start-value '" + assignment + "' is not NAME=VALUE");
            options.startValues.emplace_back(assignment.substr(0, equals), assignment.substr(equals + 1));
            break;
        }
        case input: options.input = optarg; break;
        case output: options.output = optarg; break;
        case plot: options.plot = optarg; break;
        case maxUnpackedSize: options.unpacking.maxUnpackedSize = byteCount("max-unpacked-size", optarg); break;
        case log: options.logging.categories.emplace_back(optarg); break;
        case logAll: options.logging.all = true; break;
        case quiet: options.logging.quiet = true; break;
        case 'h': std::fputs(usage, stdout); return false;
        case version: std::puts("brimgate-run " BRIMGATE_VERSION); return false;
        case ':': throw UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: throw UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (optind + 1 != argc)
        throw UsageError(optind == argc ? "no FMU given" : "more than one FMU given");
    options.fmu = argv[optind];
    return true;
}

// Raised by a signal during the parts before the run, which check for it.
struct Interrupted {};

void checkInterruption() {
    if (interruption.load() != 0)
        throw Interrupted{};
}

int runOnce(Options& options) {
    // Where the results go is settled first: a refused destination costs
    // no unpacking and no run.
    std::optional<Destination> csvTarget;
    std::optional<Destination> svgTarget;
    if (!options.output.empty())
        csvTarget = destinationOf(options.output);
    if (!options.plot.empty())
        svgTarget = destinationOf(options.plot);
    if (csvTarget && svgTarget && sameFile(*csvTarget, *svgTarget))
        throw UsageError("--output " + options.output + " and --plot " + options.plot + " name the same file");

    options.unpacking.interrupted = &interruption;
    const LoadedFmu fmu(options.fmu, options.unpacking);
    const ModelDescription& description = fmu.description();
    checkInterruption();

    RunSettings settings;
    settings.experiment = experimentFor(description, options.times);
    settings.outputInterval = options.outputInterval.value_or(0.0);
    for (const auto& [name, text] : options.startValues)
        settings.startValues.push_back(startValue(description, name, text));
    if (!options.input.empty())
        settings.inputs = inputSignals(description, readInputTable(options.input), options.input);
    checkLogCategories(description, options.logging.categories);
    settings.logging = options.logging;
    checkInterruption();

    std::optional<ResultFile> csvFile;
    std::optional<ResultFile> svgFile;
    if (csvTarget)
        csvFile.emplace(std::move(*csvTarget));
    if (svgTarget)
        svgFile.emplace(std::move(*svgTarget));
    CsvWriter csv(csvFile ? csvFile->descriptor() : STDOUT_FILENO,
                  csvFile ? "'" + csvFile->path() + "'" : std::string("the results to standard output"));
    PlotRecorder plot(settings.experiment.startTime, settings.experiment.stopTime);
    RowSinks both({&csv, &plot});
    RowSink& rows = svgFile ? static_cast<RowSink&>(both) : csv;

    ConsoleLogger logger;
    RunOutcome outcome;
    {
        Instance instance(fmu, logger);
        outcome = run(fmu, instance, settings, rows, interruption);
    }  // terminated and freed before the outcome is told
    switch (outcome.kind) {
    case RunOutcome::Kind::Completed: break;
    case RunOutcome::Kind::Terminated: logger.message("brimgate-run: " + outcome.message); break;
    case RunOutcome::Kind::Refused: throw UsageError(outcome.message);
    case RunOutcome::Kind::Failed:
    case RunOutcome::Kind::Interrupted:
        // Standard output keeps what the run wrote, as a filter's would.
        if (!csvFile) {
            try {
                csv.flush();
            } catch (const RunError&) {
            }
        }
        if (outcome.kind == RunOutcome::Kind::Interrupted) {
            logger.message("brimgate-run: " + outcome.message);
            return 128 + interruption.load();
        }
        throw RunError(outcome.message);
    }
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

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (!parseOptions(argc, argv, options))
            return 0;
    } catch (const UsageError& error) {
        console::message(std::string("brimgate-run: error: ") + error.what() + " (see brimgate-run --help)");
        return 2;
    }
    // A signal ends the run at the next step, through the same path as an
    // error, so that the instance is freed and no temporary file or
    // directory stays behind; a second one ends the program at once.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    // A closed standard output is a failed write, told and cleaned up like
    // any other, rather than a death that leaves the unpacked FMU behind.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return runOnce(options);
    } catch (const Interrupted&) {
        console::message("brimgate-run: interrupted before the run");
        return 128 + interruption.load();
    } catch (const std::exception& error) {
        // What a signal cut short (unpacking, the wait for a pipe's reader)
        // is told as the interrupt it is.
        if (const int signal = interruption.load()) {
            console::message(std::string("brimgate-run: ") + error.what());
            return 128 + signal;
        }
        console::message(std::string("brimgate-run: error: ") + error.what());
        return dynamic_cast<const UsageError*>(&error) ? 2 : 1;
    }
}
