// What a whole run of brimgate-run costs, against its floor: the program run
// on brimgate.fmu for N steps (10^6 by default) with one interpolated input
// column and a results row at every step, and, in the same
// process, the floor of that run: the same FMI calls with the same values on
// the same library, and the same rows formatted into memory.
//
//   run_bench [--steps N] [--rows M] [--repetitions R]
//             [--runner brimgate-run] [--fmu brimgate.fmu] [--library brimgate.so]
//
// The input column has M rows (10^5 by default) over the whole run, so that
// runs of different lengths read the same file size.
//
// Each figure is the least of R repetitions. Each timed run of the runner
// creates its results file, and one more replaces the file of the run
// before, as a user's second run does. The runner is also timed with no
// steps at all, which is what it pays to start, unpack the FMU and read the
// input file. Its peak memory comes from wait4's ru_maxrss. The program fails
// when the runner's results differ by one byte from the floor's rows.
#include <dlfcn.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fmi2_types.h"
#include "model_hooks.h"
#include "runner/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double stepSize = 1e-3;
constexpr double upperThreshold = 0.8;
constexpr double lowerThreshold = 0.2;

std::string shortest(double value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// The input file: a triangle wave between 0 and 1 of 64 rows a period, so
// that the level crosses both thresholds between rows.
struct Input {
    std::vector<double> times;
    std::vector<double> levels;
};

Input makeInput(size_t steps, size_t rows) {
    Input input;
    const size_t stepsPerRow = steps / rows;
    for (size_t i = 0; i <= rows; ++i) {
        const double phase = static_cast<double>(i % 64) / 32.0;
        input.times.push_back(static_cast<double>(i * stepsPerRow) * stepSize);
        input.levels.push_back(phase <= 1.0 ? phase : 2.0 - phase);
    }
    return input;
}

void writeInput(const Input& input, const fs::path& file) {
    std::string text = "\"time\",\"level\"\n";
    for (size_t i = 0; i < input.times.size(); ++i)
        text += shortest(input.times[i]) + "," + shortest(input.levels[i]) + "\n";
    writeText(file, text);
}

// The level at t as an interpolating master computes it.
double levelAt(const Input& input, double t) {
    const auto& times = input.times;
    const size_t lower = static_cast<size_t>(std::lower_bound(times.begin(), times.end(), t) - times.begin());
    if (lower == 0)
        return input.levels.front();
    if (lower == times.size())
        return input.levels.back();
    const double w = (times[lower] - t) / (times[lower] - times[lower - 1]);
    return w * input.levels[lower - 1] + (1 - w) * input.levels[lower];
}

double stepTime(size_t k, size_t steps) {
    return k == steps ? static_cast<double>(steps) * stepSize : static_cast<double>(k) * stepSize;
}

struct Library {
    fmi2InstantiateTYPE* instantiate;
    fmi2FreeInstanceTYPE* freeInstance;
    fmi2SetDebugLoggingTYPE* setDebugLogging;
    fmi2SetupExperimentTYPE* setupExperiment;
    fmi2EnterInitializationModeTYPE* enterInitializationMode;
    fmi2ExitInitializationModeTYPE* exitInitializationMode;
    fmi2TerminateTYPE* terminate;
    fmi2SetRealTYPE* setReal;
    fmi2DoStepTYPE* doStep;
    fmi2GetBooleanTYPE* getBoolean;
};

template <typename Function>
void find(void* handle, Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(handle, name));
    if (!function) {
        std::fprintf(stderr, "run_bench: %s not found\n", name);
        std::exit(1);
    }
}

Library load(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "run_bench: %s\n", dlerror());
        std::exit(1);
    }
    Library l{};
    find(handle, l.instantiate, "fmi2Instantiate");
    find(handle, l.freeInstance, "fmi2FreeInstance");
    find(handle, l.setDebugLogging, "fmi2SetDebugLogging");
    find(handle, l.setupExperiment, "fmi2SetupExperiment");
    find(handle, l.enterInitializationMode, "fmi2EnterInitializationMode");
    find(handle, l.exitInitializationMode, "fmi2ExitInitializationMode");
    find(handle, l.terminate, "fmi2Terminate");
    find(handle, l.setReal, "fmi2SetReal");
    find(handle, l.doStep, "fmi2DoStep");
    find(handle, l.getBoolean, "fmi2GetBoolean");
    return l;
}

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}
void* allocate(size_t count, size_t size) { return std::calloc(count ? count : 1, size ? size : 1); }

char* appendRow(char* p, double time, fmi2Boolean output) {
    p = std::to_chars(p, p + 32, time).ptr;
    *p++ = ',';
    *p++ = output ? '1' : '0';
    *p++ = '\n';
    return p;
}

// The floor: the calls the runner makes, in its order, with its values, and
// its rows formatted into `rows`. Returns the seconds it took.
double floorRun(const Library& l, const std::vector<double>& levels, size_t steps, std::string& rows) {
    const fmi2CallbackFunctions callbacks = {
        quietLogger, allocate, std::free, nullptr, nullptr};
    const fmi2ValueReference thresholds[] = {vrUpperThreshold, vrLowerThreshold};
    const fmi2Real thresholdValues[] = {upperThreshold, lowerThreshold};
    const fmi2ValueReference in = vrLevel;
    const fmi2ValueReference out = vrSwitchOutput;
    const fmi2String categories[] = {"logError"};
    const char header[] = "\"time\",\"switchOutput\"\n";
    std::vector<char> buffer(sizeof header + (steps + 1) * 32);
    int statuses = fmi2OK;

    const auto began = Clock::now();
    fmi2Component c = l.instantiate("brimgate", fmi2CoSimulation, modelGuid, "", &callbacks, fmi2False, fmi2True);
    if (!c) {
        std::fputs("run_bench: fmi2Instantiate failed\n", stderr);
        std::exit(1);
    }
    statuses |= l.setDebugLogging(c, fmi2True, 1, categories);
    statuses |= l.setReal(c, &thresholds[0], 1, &thresholdValues[0]);
    statuses |= l.setReal(c, &thresholds[1], 1, &thresholdValues[1]);
    statuses |= l.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, stepTime(steps, steps));
    statuses |= l.enterInitializationMode(c);
    statuses |= l.setReal(c, &in, 1, &levels[0]);
    statuses |= l.exitInitializationMode(c);
    char* p = buffer.data();
    std::memcpy(p, header, sizeof header - 1);
    p += sizeof header - 1;
    fmi2Boolean output = fmi2False;
    statuses |= l.getBoolean(c, &out, 1, &output);
    p = appendRow(p, 0.0, output);
    for (size_t k = 0; k < steps; ++k) {
        statuses |= l.setReal(c, &in, 1, &levels[k]);
        statuses |= l.doStep(c, stepTime(k, steps), stepSize, fmi2True);
        statuses |= l.getBoolean(c, &out, 1, &output);
        p = appendRow(p, stepTime(k + 1, steps), output);
    }
    statuses |= l.terminate(c);
    l.freeInstance(c);
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (statuses != fmi2OK) {
        std::fputs("run_bench: a call of the floor did not answer fmi2OK\n", stderr);
        std::exit(1);
    }
    rows.assign(buffer.data(), p);
    return seconds;
}

struct Spawned {
    double seconds;
    long peakKilobytes;
};

// The runner on `arguments`, its output and messages dropped; the program
// ends when it does not succeed.
Spawned runRunner(std::vector<std::string> arguments) {
    const auto began = Clock::now();
    const Exit exit = waitFor(spawn({std::move(arguments), {}, "/dev/null", "/dev/null"}));
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (exit.status != 0) {
        std::fputs("run_bench: the runner did not run to success\n", stderr);
        std::exit(1);
    }
    return {seconds, exit.peakKilobytes};
}

struct Settings {
    size_t steps = 1000000;
    size_t rows = 100000;
    int repetitions = 5;
    std::string runner = BRIMGATE_RUN;
    std::string fmu = BRIMGATE_FMU;
    std::string library = BRIMGATE_LIBRARY;
};

// False for settings that cannot be measured.
bool parseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runner") == 0)
            settings.runner = argv[i + 1];
        else if (std::strcmp(argv[i], "--fmu") == 0)
            settings.fmu = argv[i + 1];
        else if (std::strcmp(argv[i], "--library") == 0)
            settings.library = argv[i + 1];
        else if (std::strcmp(argv[i], "--steps") == 0)
            settings.steps = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rows") == 0)
            settings.rows = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            settings.repetitions = std::atoi(argv[i + 1]);
    }
    return settings.rows >= 1 && settings.steps >= settings.rows && settings.repetitions >= 1;
}

// The least of the repetitions of each case.
struct Figures {
    long peak = 0;
    double floor = 1e300;
    double runner = 1e300;
    double replacing = 1e300;
    double fixed = 1e300;
    bool same = true;  // the runner's results were the floor's rows each time
};

Figures measure(const Settings& settings, const fs::path& scratch) {
    const size_t steps = settings.steps;
    writeInput(makeInput(steps, settings.rows), scratch / "in.csv");
    const auto runner = [&](size_t n) {
        return std::vector<std::string>{settings.runner, "--stop-time", shortest(stepTime(n, n)), "--step-size",
                                        shortest(stepSize), "--start-value", "upperThreshold=" + shortest(upperThreshold),
                                        "--start-value", "lowerThreshold=" + shortest(lowerThreshold), "--input",
                                        (scratch / "in.csv").string(), "--output", (scratch / "out.csv").string(),
                                        settings.fmu};
    };
    Figures figures;
    // A child's peak memory counts the parent's until it execs, so the peak
    // is taken first, while this process holds next to nothing.
    figures.peak = runRunner(runner(steps)).peakKilobytes;

    const Input input = makeInput(steps, settings.rows);
    std::vector<double> levels;
    for (size_t k = 0; k <= steps; ++k)
        levels.push_back(levelAt(input, stepTime(k, steps)));
    const Library library = load(settings.library.c_str());
    std::string floorRows;
    for (int r = 0; r < settings.repetitions; ++r) {
        figures.floor = std::min(figures.floor, floorRun(library, levels, steps, floorRows));
        // Replacing a file costs the rename more on some file systems (ext4
        // starts writing the new file back at once), so each figure has its
        // own case rather than the state the run before left.
        fs::remove(scratch / "out.csv");
        figures.runner = std::min(figures.runner, runRunner(runner(steps)).seconds);
        figures.same = figures.same && readText(scratch / "out.csv") == floorRows;
        figures.replacing = std::min(figures.replacing, runRunner(runner(steps)).seconds);
        fs::remove(scratch / "out.csv");
        figures.fixed = std::min(figures.fixed, runRunner(runner(0)).seconds);
    }
    return figures;
}

void report(const Settings& settings, const Figures& figures) {
    const double perStep = 1e9 / static_cast<double>(settings.steps);
    std::printf("%zu steps, %zu input rows, the least of %d runs\n", settings.steps, settings.rows + 1,
                settings.repetitions);
    std::printf("runner, the whole run      %9.1f ms  %7.1f ns/step  peak memory %ld kB\n", figures.runner * 1e3,
                figures.runner * perStep, figures.peak);
    std::printf("runner, replacing results  %9.1f ms  %7.1f ns/step\n", figures.replacing * 1e3,
                figures.replacing * perStep);
    std::printf("runner with no steps       %9.1f ms  (start, unpack, read the input)\n", figures.fixed * 1e3);
    std::printf("floor                      %9.1f ms  %7.1f ns/step\n", figures.floor * 1e3, figures.floor * perStep);
    std::printf("ratio runner / floor       %9.2f  (replacing results: %.2f)\n", figures.runner / figures.floor,
                figures.replacing / figures.floor);
    std::printf("ratio of the steps alone   %9.2f  ((runner - runner with no steps) / floor)\n",
                (figures.runner - figures.fixed) / figures.floor);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fputs("usage: run_bench [--steps N] [--rows M (1 to N)] [--repetitions R]\n", stderr);
        return 2;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/run_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("run_bench: mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    const Figures figures = measure(settings, scratch);
    fs::remove_all(scratch);
    report(settings, figures);
    if (!figures.same) {
        std::fputs("run_bench: the runner's results differ from the floor's rows\n", stderr);
        return 1;
    }
    return 0;
}
