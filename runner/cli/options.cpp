/*
 * Turns argv into an Options, or throws a UsageError that says what is wrong. parseOptions walks
 * the options with getopt_long, passes numbers through a small converter for their kind, takes the
 * one argument left over as the FMU, and runs checkCombinations last, when it is known whether a
 * sweep was asked for. An option given twice keeps its last value, while start values and log
 * categories pile up in the order given.
 */
#include "runner/cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <cstdio>

#include "runner/cli/usage.h"
#include "runner/io/error.h"
#include "runner/io/numbers.h"

namespace {

// The whole text must be the number: from_chars takes no leading blank or sign, `stop` must reach
// the end, and too large a count comes back as an error. "8" gives 8, while "8x", "-1" and "0" are
// refused.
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
        // The first given entry in this order is the one named: --shard and --jobs without --sweep
        // complain of --jobs.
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

// Checks the form only; a caller with a range to keep, as --output-interval has, checks it
// afterwards.
double numberOption(const char* option, const char* text) {
    double value = 0.0;
    if (!parseNumber(text, value))
        throw UsageError(std::string("--") + option + ": '" + text + "' is not a number");
    return value;
}

// Zero is refused along with trailing text: "4096" passes, "4k" stops at the k.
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
    // Values start at 256, above any character code, so that they cannot collide with 'h' or with
    // the ':' and '?' that getopt_long returns for errors.
    enum { startTime = 256, stopTime, stepSize, outputInterval, startValue, input, output, plot, maxUnpackedSize,
           logCategory, logAll, quiet, version, sweep, jobs, freshInstances, summary, outputDir, shard };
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
        {"log", required_argument, nullptr, logCategory},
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
    // getopt_long prints nothing itself; the leading ':' in the option string makes a missing
    // value come back as ':' instead of '?', so it gets its own message.
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        switch (code) {
        case startTime: options.times.startTime = numberOption("start-time", optarg); break;
        case stopTime: options.times.stopTime = numberOption("stop-time", optarg); break;
        case stepSize: options.times.stepSize = numberOption("step-size", optarg); break;
        case outputInterval: {
            const double interval = numberOption("output-interval", optarg);
            // Written as !(interval > 0.0) so that a NaN, which compares false, is refused too.
            if (!(interval > 0.0) || !std::isfinite(interval))
                throw UsageError(std::string("--output-interval ") + optarg + " is not a positive finite number");
            options.outputInterval = interval;
            break;
        }
        case startValue: {
            const std::string assignment = optarg;
            // Split at the first '=', so the value may hold more of them: "a=b=c" gives the name
            // "a" and the value "b=c". "a=" gives an empty value, and "=b" is refused for lack of
            // a name.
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
        case logCategory: options.logging.categories.emplace_back(optarg); break;
        case logAll: options.logging.all = true; break;
        case quiet: options.logging.quiet = true; break;
        case sweep: options.sweep = optarg; break;
        case jobs: options.jobs = jobsOption(optarg); break;
        case freshInstances: options.freshInstances = true; break;
        case summary: options.summary = optarg; break;
        case outputDir: options.outputDir = optarg; break;
        case shard: options.shard = parseShard(optarg); break;
        // Ends the parse at once: later arguments are not read and no FMU is asked for, though a
        // fault in an earlier option has already thrown.
        case 'h': std::fputs(usage, stdout); return false;
        case version: std::puts("brimgate-run " BRIMGATE_VERSION); return false;
        case ':': throw UsageError(std::string(argv[optind - 1]) + " needs a value");
        default: throw UsageError("unknown option '" + std::string(argv[optind - 1]) + "'");
        }
    }
    // After the loop optind is the first argument that is no option, and exactly one must be left.
    if (optind + 1 != argc)
        throw UsageError(optind == argc ? "no FMU given" : "more than one FMU given");
    options.fmu = argv[optind];
    checkCombinations(options);
    return true;
}
