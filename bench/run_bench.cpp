// What a whole run and a whole sweep of brimgate-run cost, each against its
// floor, measured in one program:
//
// - the run: the program on brimgate.fmu for N steps (10^6 by default) of
//   0.001 s with one interpolated input column of M rows (10^5) and a
//   results row at every step;
// - the sweep: `--sweep` of R runs (10^4) of S steps (10^3) of 0.01 s on one
//   worker, each run with thresholds of its own from the table, the input
//   column shared by all (its rows ten steps apart), the summary only;
//
// and, in this process, the floor of each (run_floor.h): the same FMI calls
// with the same values on the same library, the run's rows formatted into
// memory, the sweep's outputs kept as its summary needs them.
//
//   run_bench [--fmi 2|3] [--steps N] [--rows M] [--runs R] [--run-steps S]
//             [--repetitions K] [--only run|sweep] [--runner brimgate-run]
//             [--fmu brimgate.fmu] [--library brimgate.so]
//
// --fmi 3 measures the FMI 3.0 archive (fmi3/brimgate.fmu) against the FMI
// 3.0 floors, on the FMI 3.0 library; --fmu and --library name others.
//
// Each figure is the least of K repetitions, the runner and the floor
// alternating. Each timed run of the runner creates its results file, and
// one more replaces the file of the run before, as a user's second run does.
// The runner is also timed with no steps at all (what it pays to start,
// unpack the FMU and read the input file), and the sweep with one run, so
// that a run of the sweep is what R - 1 more runs cost. Peak memory comes
// from wait4's ru_maxrss. The program fails when the runner's results
// differ by one byte from the floor's rows, or the sweep's summary from the
// floor's outputs.
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "run_floor.h"
#include "runner/tests/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double runStepSize = 1e-3;
constexpr double sweepStepSize = 1e-2;
constexpr size_t sweepStepsPerRow = 10;
constexpr double upperThreshold = 0.8;
constexpr double lowerThreshold = 0.2;

std::string shortest(double value) {
    char buffer[32];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// An input file of one column, `level`: a triangle wave between 0 and 1 of
// `period` rows (even), so that the level crosses both thresholds between
// rows.
struct Input {
    std::vector<double> times;
    std::vector<double> levels;
};

Input makeInput(size_t rows, size_t stepsPerRow, double stepSize, size_t period) {
    Input input;
    for (size_t i = 0; i <= rows; ++i) {
        const double phase = static_cast<double>(i % period) / static_cast<double>(period / 2);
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

FloorRun floorRun(const Input& input, size_t steps, double stepSize) {
    FloorRun run{steps, stepSize, upperThreshold, lowerThreshold, {}};
    for (size_t k = 0; k <= steps; ++k)
        run.levels.push_back(levelAt(input, run.time(k)));
    return run;
}

// The sweep's table: `runs` pairs of thresholds, upper in [0.5, 1), lower in
// [0, 0.5), from a fixed generator; as numbers, and as the file.
std::vector<double> makeThresholds(size_t runs) {
    uint64_t state = 15;
    const auto draw = [&state] {
        state = state * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(state >> 11) * 0x1p-53;
    };
    std::vector<double> thresholds;
    for (size_t r = 0; r < runs; ++r) {
        thresholds.push_back(0.5 + 0.5 * draw());
        thresholds.push_back(0.5 * draw());
    }
    return thresholds;
}

void writeTable(const std::vector<double>& thresholds, size_t runs, const fs::path& file) {
    std::string text = "upperThreshold,lowerThreshold\n";
    for (size_t r = 0; r < runs; ++r)
        text += shortest(thresholds[2 * r]) + "," + shortest(thresholds[2 * r + 1]) + "\n";
    writeText(file, text);
}

// The summary brimgate-run writes for the floor's runs.
std::string summaryOf(const std::vector<double>& thresholds, const std::vector<Extremes>& extremes) {
    std::string text = "\"run\",\"status\",\"message\",\"upperThreshold\",\"lowerThreshold\",\"switchOutput\","
                       "\"min(switchOutput)\",\"max(switchOutput)\"\n";
    for (size_t r = 0; r < extremes.size(); ++r)
        text += std::to_string(r) + ",ok,," + shortest(thresholds[2 * r]) + "," + shortest(thresholds[2 * r + 1]) +
                "," + shortest(extremes[r].last) + "," + shortest(extremes[r].least) + "," +
                shortest(extremes[r].greatest) + "\n";
    return text;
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
    int fmi = 2;
    size_t steps = 1000000;
    size_t rows = 100000;
    size_t runs = 10000;
    size_t runSteps = 1000;
    int repetitions = 5;
    bool run = true;
    bool sweep = true;
    std::string runner = BRIMGATE_RUN;
    std::string fmu;      // empty: the FMI version's archive of the build
    std::string library;  // empty: the FMI version's library of the build
};

// False for settings that cannot be measured.
bool parseArguments(int argc, char** argv, Settings& settings) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string value = argv[i + 1];
        if (std::strcmp(argv[i], "--fmi") == 0 && (value == "2" || value == "3"))
            settings.fmi = value == "2" ? 2 : 3;
        else if (std::strcmp(argv[i], "--runner") == 0)
            settings.runner = value;
        else if (std::strcmp(argv[i], "--fmu") == 0)
            settings.fmu = value;
        else if (std::strcmp(argv[i], "--library") == 0)
            settings.library = value;
        else if (std::strcmp(argv[i], "--steps") == 0)
            settings.steps = std::strtoull(value.c_str(), nullptr, 10);
        else if (std::strcmp(argv[i], "--rows") == 0)
            settings.rows = std::strtoull(value.c_str(), nullptr, 10);
        else if (std::strcmp(argv[i], "--runs") == 0)
            settings.runs = std::strtoull(value.c_str(), nullptr, 10);
        else if (std::strcmp(argv[i], "--run-steps") == 0)
            settings.runSteps = std::strtoull(value.c_str(), nullptr, 10);
        else if (std::strcmp(argv[i], "--repetitions") == 0)
            settings.repetitions = std::atoi(value.c_str());
        else if (std::strcmp(argv[i], "--only") == 0 && (value == "run" || value == "sweep")) {
            settings.run = value == "run";
            settings.sweep = value == "sweep";
        } else
            return false;
    }
    if (settings.fmu.empty())
        settings.fmu = settings.fmi == 2 ? BRIMGATE_FMU : BRIMGATE_FMI3_FMU;
    if (settings.library.empty())
        settings.library = settings.fmi == 2 ? BRIMGATE_LIBRARY : BRIMGATE_FMI3_LIBRARY;
    return settings.rows >= 1 && settings.steps >= settings.rows && settings.runs >= 2 &&
           settings.runSteps >= sweepStepsPerRow && settings.repetitions >= 1;
}

// The least of the repetitions of each case.
struct Figures {
    long runPeak = 0;
    double runFloor = 1e300;
    double runner = 1e300;
    double replacing = 1e300;
    double fixed = 1e300;
    bool sameRows = true;  // the runner's results were the floor's rows each time

    long sweepPeak = 0;
    double sweepFloor = 1e300;
    double sweep = 1e300;
    double oneRun = 1e300;
    bool sameSummary = true;  // the sweep's summary held the floor's outputs each time
};

class Bench {
public:
    Bench(const Settings& settings, const fs::path& scratch) : settings_(settings), scratch_(scratch) {}

    Figures measure() {
        const size_t sweepRows = settings_.runSteps / sweepStepsPerRow;
        const Input runInput = makeInput(settings_.rows, settings_.steps / settings_.rows, runStepSize, 64);
        const Input sweepInput = makeInput(sweepRows, sweepStepsPerRow, sweepStepSize, 20);
        const std::vector<double> thresholds = makeThresholds(settings_.runs);
        writeInput(runInput, scratch_ / "run-in.csv");
        writeInput(sweepInput, scratch_ / "sweep-in.csv");
        writeTable(thresholds, settings_.runs, scratch_ / "table.csv");
        writeTable(thresholds, 1, scratch_ / "one-run.csv");

        // A child's peak memory counts the parent's until it execs, so the
        // peaks are taken first, while this process holds next to nothing.
        Figures figures;
        if (settings_.run)
            figures.runPeak = runRunner(run(settings_.steps)).peakKilobytes;
        if (settings_.sweep)
            figures.sweepPeak = runRunner(sweep("table.csv")).peakKilobytes;

        const std::unique_ptr<Floor> floor =
            settings_.fmi == 2 ? fmi2Floor(settings_.library) : fmi3Floor(settings_.library);
        const FloorRun runCase = floorRun(runInput, settings_.steps, runStepSize);
        const FloorRun sweepCase = floorRun(sweepInput, settings_.runSteps, sweepStepSize);
        std::string floorRows;
        std::vector<Extremes> extremes;
        for (int r = 0; r < settings_.repetitions; ++r) {
            if (settings_.run) {
                figures.runFloor = std::min(figures.runFloor, floor->run(runCase, floorRows));
                // Replacing a file costs the rename more on some file systems
                // (ext4 starts writing the new file back at once), so each
                // figure has its own case rather than the state the run
                // before left.
                fs::remove(scratch_ / "out.csv");
                figures.runner = std::min(figures.runner, runRunner(run(settings_.steps)).seconds);
                figures.sameRows = figures.sameRows && readText(scratch_ / "out.csv") == floorRows;
                figures.replacing = std::min(figures.replacing, runRunner(run(settings_.steps)).seconds);
                fs::remove(scratch_ / "out.csv");
                figures.fixed = std::min(figures.fixed, runRunner(run(0)).seconds);
            }
            if (settings_.sweep) {
                figures.sweepFloor = std::min(figures.sweepFloor, floor->sweep(sweepCase, thresholds, extremes));
                figures.sweep = std::min(figures.sweep, runRunner(sweep("table.csv")).seconds);
                figures.sameSummary = figures.sameSummary &&
                                      readText(scratch_ / "summary.csv") == summaryOf(thresholds, extremes);
                figures.oneRun = std::min(figures.oneRun, runRunner(sweep("one-run.csv")).seconds);
            }
        }
        return figures;
    }

private:
    std::vector<std::string> run(size_t steps) const {
        return {settings_.runner, "--stop-time", shortest(static_cast<double>(steps) * runStepSize), "--step-size",
                shortest(runStepSize), "--start-value", "upperThreshold=" + shortest(upperThreshold),
                "--start-value", "lowerThreshold=" + shortest(lowerThreshold), "--input",
                (scratch_ / "run-in.csv").string(), "--output", (scratch_ / "out.csv").string(), settings_.fmu};
    }

    std::vector<std::string> sweep(const char* table) const {
        return {settings_.runner, "--sweep", (scratch_ / table).string(), "--jobs", "1", "--summary",
                (scratch_ / "summary.csv").string(), "--stop-time",
                shortest(static_cast<double>(settings_.runSteps) * sweepStepSize), "--step-size",
                shortest(sweepStepSize), "--input", (scratch_ / "sweep-in.csv").string(), settings_.fmu};
    }

    const Settings& settings_;
    const fs::path scratch_;
};

void report(const Settings& settings, const Figures& figures) {
    if (settings.run) {
        const double perStep = 1e9 / static_cast<double>(settings.steps);
        std::printf("run, FMI %d.0: %zu steps, %zu input rows, the least of %d runs\n", settings.fmi, settings.steps,
                    settings.rows + 1, settings.repetitions);
        std::printf("runner, the whole run      %9.1f ms  %7.1f ns/step  peak memory %ld kB\n",
                    figures.runner * 1e3, figures.runner * perStep, figures.runPeak);
        std::printf("runner, replacing results  %9.1f ms  %7.1f ns/step\n", figures.replacing * 1e3,
                    figures.replacing * perStep);
        std::printf("runner with no steps       %9.1f ms  (start, unpack, read the input)\n", figures.fixed * 1e3);
        std::printf("floor                      %9.1f ms  %7.1f ns/step\n", figures.runFloor * 1e3,
                    figures.runFloor * perStep);
        std::printf("ratio runner / floor       %9.2f  (replacing results: %.2f)\n", figures.runner / figures.runFloor,
                    figures.replacing / figures.runFloor);
        std::printf("ratio of the steps alone   %9.2f  ((runner - runner with no steps) / floor)\n",
                    (figures.runner - figures.fixed) / figures.runFloor);
    }
    if (settings.sweep) {
        const double runs = static_cast<double>(settings.runs);
        const double perRun = (figures.sweep - figures.oneRun) / (runs - 1);
        const double floorPerRun = figures.sweepFloor / runs;
        std::printf("sweep, FMI %d.0: %zu runs of %zu steps on one worker, the least of %d sweeps\n", settings.fmi,
                    settings.runs, settings.runSteps, settings.repetitions);
        std::printf("sweep, the whole sweep     %9.1f ms  %7.2f us/run  peak memory %ld kB\n", figures.sweep * 1e3,
                    figures.sweep / runs * 1e6, figures.sweepPeak);
        std::printf("sweep of one run           %9.1f ms  (start, unpack, read the table and the input)\n",
                    figures.oneRun * 1e3);
        std::printf("a run of the sweep         %9.2f us  ((whole sweep - sweep of one run) / (runs - 1))\n",
                    perRun * 1e6);
        std::printf("floor                      %9.1f ms  %7.2f us/run\n", figures.sweepFloor * 1e3,
                    floorPerRun * 1e6);
        std::printf("ratio a run / floor's run  %9.2f  (whole sweep / floor: %.2f)\n", perRun / floorPerRun,
                    figures.sweep / figures.sweepFloor);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parseArguments(argc, argv, settings)) {
        std::fputs("usage: run_bench [--fmi 2|3] [--steps N] [--rows M (1 to N)] [--runs R (2 or more)] "
                   "[--run-steps S (10 or more)] [--repetitions K] [--only run|sweep] [--runner PATH] "
                   "[--fmu PATH] [--library PATH]\n",
                   stderr);
        return 2;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/run_bench.XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("run_bench: mkdtemp");
        return 1;
    }
    const fs::path scratch = pattern;
    const Figures figures = Bench(settings, scratch).measure();
    fs::remove_all(scratch);
    report(settings, figures);
    if (!figures.sameRows)
        std::fputs("run_bench: the runner's results differ from the floor's rows\n", stderr);
    if (!figures.sameSummary)
        std::fputs("run_bench: the sweep's summary differs from the floor's outputs\n", stderr);
    return figures.sameRows && figures.sameSummary ? 0 : 1;
}
