// brimgate-run: runs an FMI 2.0 co-simulation FMU with a fixed communication
// step and writes its outputs as CSV and as an SVG plot.
#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "archive.h"
#include "console.h"
#include "csv.h"
#include "error.h"
#include "files.h"
#include "fmu.h"
#include "model_description.h"
#include "simulation.h"
#include "svg.h"

namespace {

const char* const usage = R"(Usage: brimgate-run [OPTION]... FMU

Runs an FMI 2.0 co-simulation FMU from the start to the stop time with a fixed
communication step size and writes the time and every output as CSV.

Options:
  --start-time T          start time (default: the DefaultExperiment's, else 0)
  --stop-time T           stop time (default: the DefaultExperiment's)
  --step-size H           communication step size (default: the DefaultExperiment's)
  --start-value NAME=VALUE
                          set a variable before initialization: an input, a
                          parameter, or any variable with initial="exact" or
                          "approx"; repeatable; booleans as true, false, 1 or 0
  --input FILE            input CSV: a header line with "time" first and then
                          names of inputs or tunable parameters, then rows of
                          numbers with non-decreasing times
  --output FILE           write the results CSV to FILE (default: standard output)
  --plot FILE             write an SVG plot of the inputs and outputs to FILE
  --log CATEGORY          send the FMU's messages of CATEGORY; repeatable
  --log-all               send the FMU's messages of every category
  -h, --help              show this help and exit
  --version               show the version and exit

Timing:
  Communication points are start + k*H for k = 0, 1, ...; when the interval is
  not a whole number of steps, a last, shorter step ends at the stop time. A
  step size that is not positive is passed on for the FMU to refuse, with at
  most one step.
  An input column's value at time t is that of the last row whose time is not
  after t (values are held, not interpolated; times are matched to within
  1e-9 steps). It is set during initialization for the start time and before
  each step for the time the step starts at. Before the first row's time
  nothing is set.
  The results hold one row at the start time, read after initialization, and
  one row at the end of each step.

Output:
  The CSV header names each column in double quotes; booleans are 0 and 1;
  times and reals are written in the shortest form that reads back as the
  same double. Files appear only when the run has succeeded. The FMU's
  messages go to standard error as "[status] instance (category): message";
  a run longer than a second shows its progress there.

Exit status: 0 on success, 1 when the run fails, 2 for a wrong command line.
)";

volatile std::sig_atomic_t interrupted = 0;

void onSignal(int) { interrupted = 1; }

class UsageError : public RunError {
public:
    using RunError::RunError;
};

struct Options {
    std::string fmu;
    std::optional<double> startTime;
    std::optional<double> stopTime;
    std::optional<double> stepSize;
    std::vector<std::pair<std::string, std::string>> startValues;  // name, value as given
    std::string input;
    std::string output;
    std::string plot;
    std::vector<std::string> logCategories;
    bool logAll = false;
};

double numberOption(const char* option, const char* text, bool finite) {
    double value = 0.0;
    if (!parseNumber(text, value) || (finite && !std::isfinite(value)))
        throw UsageError(std::string("--") + option + ": '" + text + "' is not a" +
                         (finite ? " finite" : "") + " number");
    return value;
}

// Answers false when the program is to end at once with success.
bool parseOptions(int argc, char** argv, Options& options) {
    enum { startTime = 256, stopTime, stepSize, startValue, input, output, plot, log, logAll, version };
    static const option longOptions[] = {
        {"start-time", required_argument, nullptr, startTime},
        {"stop-time", required_argument, nullptr, stopTime},
        {"step-size", required_argument, nullptr, stepSize},
        {"start-value", required_argument, nullptr, startValue},
        {"input", required_argument, nullptr, input},
        {"output", required_argument, nullptr, output},
        {"plot", required_argument, nullptr, plot},
        {"log", required_argument, nullptr, log},
        {"log-all", no_argument, nullptr, logAll},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0}};
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, argv, ":h", longOptions, nullptr)) != -1) {
        switch (code) {
        case startTime: options.startTime = numberOption("start-time", optarg, true); break;
        case stopTime: options.stopTime = numberOption("stop-time", optarg, true); break;
        case stepSize: options.stepSize = numberOption("step-size", optarg, false); break;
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
        case log: options.logCategories.emplace_back(optarg); break;
        case logAll: options.logAll = true; break;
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

Experiment experimentFor(const Options& options, const ModelDescription& description) {
    const DefaultExperiment& defaults = description.defaultExperiment;
    Experiment experiment;
    experiment.startTime = options.startTime.value_or(defaults.startTime.value_or(0.0));
    if (!options.stopTime && !defaults.stopTime)
        throw RunError("no stop time: the FMU's DefaultExperiment gives none, so pass --stop-time");
    experiment.stopTime = options.stopTime.value_or(defaults.stopTime.value_or(0.0));
    if (!options.stepSize && !defaults.stepSize)
        throw RunError("no step size: the FMU's DefaultExperiment gives none, so pass --step-size");
    experiment.stepSize = options.stepSize.value_or(defaults.stepSize.value_or(0.0));
    experiment.tolerance = defaults.tolerance;
    if (experiment.stopTime < experiment.startTime)
        throw RunError("the stop time " + formatNumber(experiment.stopTime) + " is before the start time " +
                       formatNumber(experiment.startTime));
    return experiment;
}

// Why a number cannot be given to a variable of this type, or empty.
std::string unfit(VariableType type, double value) {
    if (type == VariableType::Boolean && value != 0.0 && value != 1.0)
        return "is not 0 or 1";
    if ((type == VariableType::Integer || type == VariableType::Enumeration) &&
        (value != std::floor(value) || value < INT_MIN || value > INT_MAX))
        return "is not an integer";
    return {};
}

StartValue startValue(const ModelDescription& description, const std::string& name, const std::string& text) {
    const std::string given = "--start-value " + name + "=" + text;
    const ScalarVariable* variable = description.find(name);
    if (!variable)
        throw RunError(given + ": the FMU has no variable '" + name + "'");
    if (!settableAtStart(*variable))
        throw RunError(given + ": '" + name + "' cannot be set before initialization");
    StartValue start{variable, 0.0, {}};
    if (variable->type == VariableType::String) {
        start.text = text;
        return start;
    }
    if (variable->type == VariableType::Boolean && (text == "true" || text == "false")) {
        start.number = text == "true" ? 1.0 : 0.0;
        return start;
    }
    if (!parseNumber(text, start.number))
        throw RunError(given + ": '" + text + "' is not a number");
    const std::string why = unfit(variable->type, start.number);
    if (!why.empty())
        throw RunError(given + ": '" + text + "' " + why);
    return start;
}

std::vector<const ScalarVariable*> inputVariables(const ModelDescription& description, const InputTable& table,
                                                  const std::string& path) {
    std::vector<const ScalarVariable*> variables;
    for (size_t j = 0; j < table.columns.size(); ++j) {
        const std::string& name = table.columns[j];
        const ScalarVariable* variable = description.find(name);
        if (!variable)
            throw RunError(path + ": the column '" + name + "' names no variable of the FMU");
        if (!settableWhileStepping(*variable))
            throw RunError(path + ": the column '" + name + "' is neither an input nor a tunable parameter");
        if (variable->type == VariableType::String)
            throw RunError(path + ": the column '" + name + "' is a String variable; the file holds numbers");
        for (size_t i = 0; i < table.rows.size(); ++i) {
            const std::string why = unfit(variable->type, table.rows[i][j]);
            if (!why.empty())
                throw RunError(path + " line " + std::to_string(table.lines[i]) + ", column '" + name + "': '" +
                               formatNumber(table.rows[i][j]) + "' " + why);
        }
        variables.push_back(variable);
    }
    return variables;
}

void checkLogCategories(const ModelDescription& description, const std::vector<std::string>& categories) {
    if (description.logCategories.empty())
        return;
    for (const std::string& category : categories) {
        bool known = false;
        for (const std::string& declared : description.logCategories)
            known = known || declared == category;
        if (known)
            continue;
        std::string list;
        for (const std::string& declared : description.logCategories)
            list += (list.empty() ? "" : ", ") + declared;
        throw RunError("--log " + category + ": the FMU declares no such category (it has " + list + ")");
    }
}

std::string fileUri(const std::filesystem::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Inputs as the FMU saw them, held from row to row; then the outputs.
std::vector<Trace> plotTraces(const RunSetup& setup, const Results& results) {
    std::vector<Trace> traces;
    if (const InputTable* table = setup.inputs) {
        const double start = setup.experiment.startTime;
        const double stop = setup.experiment.stopTime;
        for (size_t j = 0; j < table->columns.size(); ++j) {
            Trace trace{table->columns[j], {}, {}, setup.inputVariables[j]->type == VariableType::Boolean, true};
            for (size_t i = 0; i < table->times.size(); ++i) {
                const double time = table->times[i];
                const bool heldAtStart = time <= start && (i + 1 == table->times.size() || table->times[i + 1] > start);
                if (time > stop || (time <= start && !heldAtStart))
                    continue;
                trace.time.push_back(std::max(time, start));
                trace.value.push_back(table->rows[i][j]);
            }
            traces.push_back(std::move(trace));
        }
    }
    for (const OutputSeries& series : results.outputs) {
        const VariableType type = series.variable->type;
        if (type == VariableType::String)
            continue;
        traces.push_back({series.variable->name, results.time, series.values, type == VariableType::Boolean,
                          type != VariableType::Real});
    }
    return traces;
}

int run(const Options& options) {
    const ExtractedArchive fmu(options.fmu);
    const ModelDescription description = readModelDescription(fmu.directory() / "modelDescription.xml");

    RunSetup setup;
    setup.description = &description;
    setup.experiment = experimentFor(options, description);
    for (const auto& [name, text] : options.startValues)
        setup.startValues.push_back(startValue(description, name, text));
    std::optional<InputTable> table;
    if (!options.input.empty()) {
        table = readInputTable(options.input);
        setup.inputs = &*table;
        setup.inputVariables = inputVariables(description, *table, options.input);
    }
    checkLogCategories(description, options.logCategories);
    setup.logCategories = options.logCategories;
    setup.logAll = options.logAll;

    std::optional<ResultFile> csvFile;
    std::optional<ResultFile> svgFile;
    if (!options.output.empty())
        csvFile.emplace(options.output);
    if (!options.plot.empty())
        svgFile.emplace(options.plot);

    Results results;
    {
        const FmuLibrary library(binaryPath(fmu.directory(), description.modelIdentifier));
        results = simulate(library.functions(), setup, fileUri(fmu.directory() / "resources"), interrupted);
    }

    const std::string csv = resultsCsv(results);
    const std::string svg = svgFile ? plotSvg(description.modelName, setup.experiment.startTime,
                                              setup.experiment.stopTime, plotTraces(setup, results))
                                    : std::string();
    if (csvFile)
        csvFile->commit(csv);
    else if (std::fwrite(csv.data(), 1, csv.size(), stdout) != csv.size() || std::fflush(stdout) != 0)
        throw RunError("cannot write the results to standard output: " + systemError());
    if (svgFile)
        svgFile->commit(svg);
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
    // A signal ends the run through the same path as an error, so the
    // instance is freed and no temporary file or directory stays behind.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    try {
        return run(options);
    } catch (const std::exception& error) {
        console::message(std::string("brimgate-run: error: ") + error.what());
        return 1;
    }
}
