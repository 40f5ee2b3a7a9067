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
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

extern char** environ;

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

Spawned spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto began = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run_bench: %s did not run to success\n", argv[0]);
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - began).count(), usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
    size_t steps = 1000000;
    size_t rows = 100000;
    int repetitions = 5;
    std::string runnerPath = BRIMGATE_RUN;
    std::string fmuPath = BRIMGATE_FMU;
    std::string libraryPath = BRIMGATE_LIBRARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--runner") == 0)
            runnerPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--fmu") == 0)
            fmuPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--library") == 0)
            libraryPath = argv[i + 1];
        else if (std::strcmp(argv[i], "--steps") == 0)
            steps = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--rows") == 0)
            rows = std::strtoull(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            repetitions = std::atoi(argv[i + 1]);
    }
    if (rows < 1 || steps < rows || repetitions < 1) {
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
    writeInput(makeInput(steps, rows), scratch / "in.csv");

    const auto runner = [&](size_t n) {
        return std::vector<std::string>{runnerPath, "--stop-time", shortest(stepTime(n, n)), "--step-size",
                                        shortest(stepSize), "--start-value", "upperThreshold=" + shortest(upperThreshold),
                                        "--start-value", "lowerThreshold=" + shortest(lowerThreshold), "--input",
                                        (scratch / "in.csv").string(), "--output", (scratch / "out.csv").string(),
                                        fmuPath};
    };
    // A child's peak memory counts the parent's until it execs, so the peak
    // is taken first, while this process holds next to nothing.
    const long peak = spawn(runner(steps)).peakKilobytes;

    const Input input = makeInput(steps, rows);
    std::vector<double> levels;
    for (size_t k = 0; k <= steps; ++k)
        levels.push_back(levelAt(input, stepTime(k, steps)));
    const Library library = load(libraryPath.c_str());
    double floorBest = 1e300;
    double runnerBest = 1e300;
    double replacingBest = 1e300;
    double fixedBest = 1e300;
    std::string floorRows;
    bool same = true;
    for (int r = 0; r < repetitions; ++r) {
        floorBest = std::min(floorBest, floorRun(library, levels, steps, floorRows));
        // Replacing a file costs the rename more on some file systems (ext4
        // starts writing the new file back at once), so each figure has its
        // own case rather than the state the run before left.
        fs::remove(scratch / "out.csv");
        runnerBest = std::min(runnerBest, spawn(runner(steps)).seconds);
        same = same && readText(scratch / "out.csv") == floorRows;
        replacingBest = std::min(replacingBest, spawn(runner(steps)).seconds);
        fs::remove(scratch / "out.csv");
        fixedBest = std::min(fixedBest, spawn(runner(0)).seconds);
    }
    fs::remove_all(scratch);

    const double perStep = 1e9 / static_cast<double>(steps);
    std::printf("%zu steps, %zu input rows, the least of %d runs\n", steps, input.times.size(), repetitions);
    std::printf("runner, the whole run      %9.1f ms  %7.1f ns/step  peak memory %ld kB\n", runnerBest * 1e3,
                runnerBest * perStep, peak);
    std::printf("runner, replacing results  %9.1f ms  %7.1f ns/step\n", replacingBest * 1e3,
                replacingBest * perStep);
    std::printf("runner with no steps       %9.1f ms  (start, unpack, read the input)\n", fixedBest * 1e3);
    std::printf("floor                      %9.1f ms  %7.1f ns/step\n", floorBest * 1e3, floorBest * perStep);
    std::printf("ratio runner / floor       %9.2f  (replacing results: %.2f)\n", runnerBest / floorBest,
                replacingBest / floorBest);
    std::printf("ratio of the steps alone   %9.2f  ((runner - runner with no steps) / floor)\n",
                (runnerBest - fixedBest) / floorBest);
    if (!same) {
        std::fputs("run_bench: the runner's results differ from the floor's rows\n", stderr);
        return 1;
    }
    return 0;
}
