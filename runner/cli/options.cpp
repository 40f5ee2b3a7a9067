#include "runner/cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runner/io/error.h"
#include "runner/io/numbers.h"

namespace {

const char* const usage = R"(Usage: brimgate-run [OPTION]... FMU
       brimgate-run --sweep TABLE [OPTION]... FMU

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

Sweep options:
  --sweep TABLE           run the FMU once per row of TABLE, a CSV file: a
                          header of variable names, then per run a start
                          value of each (as --start-value takes them); the
                          other options hold for every run
  --jobs N                run on N threads (default: every core)
  --fresh-instances       a new instance for every run (default: each thread
                          keeps one and resets it between its runs)
  --summary FILE          the summary to FILE (default: standard output): per
                          run its row's index, its status (ok, terminated or
                          error), a message, the table's values, and per
                          output NAME its value at the end, min(NAME) and
                          max(NAME)
  --output-dir DIR        also each run's results, as DIR/run-<row>.csv
  --shard I/N             only the rows whose index modulo N is I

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

Sweeps:
  The FMU is unpacked and loaded once. The summary's rows are in the table's
  order; a failed run keeps its row, and the others go on. An interrupt stops
  the sweep from starting runs; those in progress end, and the summary holds
  all that ended. The summaries of the N shards of a table, concatenated
  without their headers after the first and sorted by run, are the summary of
  the whole table.

Exit status: 0 on success, also when the FMU ends the run early; 1 when the
FMU or a file fails, or a run of a sweep; 2 for a wrong option, start value,
input column or sweep table; 128 + the signal's number after an interrupt.
)";

size_t jobsOption(const char* text) {
    size_t jobs = 0;
    const char* end = text + std::string_view(text).size();
    const auto [stop, error] = std::from_chars(text, end, jobs);
    if (error != std::errc() || stop != end || stop == text || jobs == 0)
        throw UsageError(std::string("--jobs '") + text + "' is not a whole number of at least 1");
    return jobs;
}

// The options that belong to one kind of run only.
void checkCombinations(const Options& options) {
    if (options.sweep.empty()) {
        const std::pair<bool, const char*> sweepOnly[] = {
            {options.jobs.has_value(), "--jobs"},       {options.freshInstances, "--fresh-instances"},
            {!options.summary.empty(), "--summary"},    {!options.outputDir.empty(), "--output-dir"},
            {options.shard.has_value(), "--shard"}};
        for (const auto& [given, name] : sweepOnly)
            if (given)
                throw UsageError(std::string(name) + " belongs to a sweep: it needs --sweep TABLE");
        return;
    }
    if (!options.output.empty())
        throw UsageError("--output does not go with --sweep: --output-dir and --summary take its place");
    if (!options.plot.empty())
        throw UsageError("--plot does not go with --sweep: --output-dir and --summary take its place");
}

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

}  // namespace

bool parseOptions(int argc, char** argv, Options& options) {
    enum { startTime = 256, stopTime, stepSize, outputInterval, startValue, input, output, plot, maxUnpackedSize,
           log, logAll, quiet, version, sweep, jobs, freshInstances, summary, outputDir, shard };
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
        {"sweep", required_argument, nullptr, sweep},
        {"jobs", required_argument, nullptr, jobs},
        {"fresh-instances", no_argument, nullptr, freshInstances},
        {"summary", required_argument, nullptr, summary},
        {"output-dir", required_argument, nullptr, outputDir},
        {"shard", required_argument, nullptr, shard},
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
        case sweep: options.sweep = optarg; break;
        case jobs: options.jobs = jobsOption(optarg); break;
        case freshInstances: options.freshInstances = true; break;
        case summary: options.summary = optarg; break;
        case outputDir: options.outputDir = optarg; break;
        case shard: options.shard = parseShard(optarg); break;
        case 'h': std::fputs(usage, stdout); return false;
        case version: std::puts("brimgate-run " BRIMGATE_VERSION); return false;
        case ':': throw UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: throw UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    if (optind + 1 != argc)
        throw UsageError(optind == argc ? "no FMU given" : "more than one FMU given");
    options.fmu = argv[optind];
    checkCombinations(options);
    return true;
}
