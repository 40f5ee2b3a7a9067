// What a host pays for the FMI 3.0 library: one co-simulation cycle
// (fmi3SetFloat64 of the level, fmi3DoStep, fmi3GetBoolean of the switch
// output) with logging off and with every category on, the creation and
// freeing of an instance, and the floor of the cycle, the same three calls
// into functions that do nothing but the switch's own work.
//
//   fmi3_bench [benchmark flags] [path/to/fmi3/brimgate.so]
//
// After the run it prints each case in nanoseconds and the ratio of the cycle
// with logging off to the floor (on stderr when the format is not console).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fmi3_floor.h"
#include "model.h"

namespace {

struct Library {
    fmi3InstantiateCoSimulationTYPE* instantiate = nullptr;
    fmi3FreeInstanceTYPE* freeInstance = nullptr;
    fmi3EnterInitializationModeTYPE* enterInitializationMode = nullptr;
    fmi3ExitInitializationModeTYPE* exitInitializationMode = nullptr;
    Fmi3CycleFunctions cycle{};
};

Library library;

template <typename Function>
bool find(void* handle, Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(handle, name));
    if (!function)
        std::fprintf(stderr, "fmi3_bench: %s not found\n", name);
    return function != nullptr;
}

bool load(const char* path) {
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "fmi3_bench: %s\n", dlerror());
        return false;
    }
    Library& l = library;
    // Every lookup is made, so that all missing names are told at once.
    bool found = find(handle, l.instantiate, "fmi3InstantiateCoSimulation");
    found &= find(handle, l.freeInstance, "fmi3FreeInstance");
    found &= find(handle, l.enterInitializationMode, "fmi3EnterInitializationMode");
    found &= find(handle, l.exitInitializationMode, "fmi3ExitInitializationMode");
    found &= find(handle, l.cycle.setFloat64, "fmi3SetFloat64");
    found &= find(handle, l.cycle.doStep, "fmi3DoStep");
    found &= find(handle, l.cycle.getBoolean, "fmi3GetBoolean");
    return found;
}

void quietLogger(fmi3InstanceEnvironment, fmi3Status, fmi3String, fmi3String) {}

constexpr fmi3ValueReference vrUpperThreshold =
    model::variables[model::upperThreshold].fmi3Reference;
constexpr fmi3ValueReference vrLowerThreshold =
    model::variables[model::lowerThreshold].fmi3Reference;
constexpr fmi3ValueReference vrLevel = model::variables[model::level].fmi3Reference;
constexpr fmi3ValueReference vrSwitchOutput = model::variables[model::switchOutput].fmi3Reference;

constexpr fmi3Float64 upperThreshold = 0.8;
constexpr fmi3Float64 lowerThreshold = 0.2;

// A triangle wave between 0 and 1: the level changes at every cycle, so no
// call can be folded, and the switch turns on and off once a period.
constexpr size_t levelCount = 256;
constexpr std::array<fmi3Float64, levelCount> levels = [] {
    std::array<fmi3Float64, levelCount> wave{};
    for (size_t i = 0; i < levelCount; ++i) {
        const fmi3Float64 phase = 2.0 * static_cast<fmi3Float64>(i) / levelCount;
        wave[i] = phase <= 1.0 ? phase : 2.0 - phase;
    }
    return wave;
}();

fmi3Instance instantiate(bool loggingOn) {
    return library.instantiate("bench", model::fmi3InstantiationToken, nullptr, false, loggingOn,
                               false, false, nullptr, 0, nullptr, quietLogger, nullptr);
}

// An instance in Step Mode with the thresholds set, or null.
fmi3Instance steppingInstance(bool loggingOn) {
    fmi3Instance c = instantiate(loggingOn);
    if (!c)
        return nullptr;
    const fmi3ValueReference thresholds[] = {vrUpperThreshold, vrLowerThreshold};
    const fmi3Float64 values[] = {upperThreshold, lowerThreshold};
    if (library.enterInitializationMode(c, false, 0.0, 0.0, false, 0.0) != fmi3OK ||
        library.cycle.setFloat64(c, thresholds, 2, values, 2) != fmi3OK ||
        library.exitInitializationMode(c) != fmi3OK) {
        library.freeInstance(c);
        return nullptr;
    }
    return c;
}

// One cycle by hand, so that a benchmark never times calls that do not
// switch.
bool outputAfter(const Fmi3CycleFunctions& f, fmi3Instance c, fmi3Float64 level,
                 fmi3Float64 time) {
    fmi3Boolean output = false, event, terminate, early;
    fmi3Float64 reached;
    f.setFloat64(c, &vrLevel, 1, &level, 1);
    f.doStep(c, time, 1.0, true, &event, &terminate, &early, &reached);
    f.getBoolean(c, &vrSwitchOutput, 1, &output, 1);
    return output;
}

bool switches(const Fmi3CycleFunctions& f, fmi3Instance c) {
    return outputAfter(f, c, 1.0, 0.0) && outputAfter(f, c, 0.5, 1.0) &&
           !outputAfter(f, c, 0.0, 2.0) && !outputAfter(f, c, 0.5, 3.0);
}

// The timed loop shared by the library's cycles and the floor: the same
// three indirect calls, arguments and loads in each. The time is computed
// from the count, and the statuses and outputs are summed in registers, so
// that no chain through memory runs from one cycle to the next and the floor
// is the calls' cost rather than the loop's.
void runCycles(benchmark::State& state, const Fmi3CycleFunctions& f, fmi3Instance c) {
    if (!switches(f, c)) {
        state.SkipWithError("the cycle does not switch as the law says");
        return;
    }
    constexpr fmi3Float64 stepSize = 1e-3;
    size_t i = 0;
    int statuses = fmi3OK;
    int64_t on = 0;
    for (auto _ : state) {
        const fmi3Float64 level = levels[i % levelCount];
        const fmi3Float64 time = 4.0 + static_cast<fmi3Float64>(i) * stepSize;
        fmi3Boolean output, event, terminate, early;
        fmi3Float64 reached;
        statuses |= f.setFloat64(c, &vrLevel, 1, &level, 1);
        statuses |= f.doStep(c, time, stepSize, true, &event, &terminate, &early, &reached);
        statuses |= f.getBoolean(c, &vrSwitchOutput, 1, &output, 1);
        on += output;
        ++i;
    }
    state.counters["switch_on"] =
        static_cast<double>(on) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    if (statuses != fmi3OK)
        state.SkipWithError("a call of the cycle did not answer fmi3OK");
}

void libraryCycle(benchmark::State& state, bool loggingOn) {
    fmi3Instance c = steppingInstance(loggingOn);
    if (!c) {
        state.SkipWithError("no instance in Step Mode");
        return;
    }
    runCycles(state, library.cycle, c);
    library.freeInstance(c);
}

void cycleLoggingOff(benchmark::State& state) { libraryCycle(state, false); }

// Every category is on and every message reaches the logger, which returns
// at once: the cost of the library's side of logging, formatting included.
void cycleLoggingAll(benchmark::State& state) { libraryCycle(state, true); }

void instantiateFree(benchmark::State& state) {
    for (auto _ : state) {
        fmi3Instance c = instantiate(false);
        if (!c) {
            state.SkipWithError("fmi3InstantiateCoSimulation gave null");
            break;
        }
        library.freeInstance(c);
    }
}

void floorCycle(benchmark::State& state) {
    Fmi3FloorRecord record{upperThreshold, lowerThreshold, 0.0, false};
    Fmi3CycleFunctions f = fmi3FloorFunctions();
    benchmark::DoNotOptimize(f);
    runCycles(state, f, &record);
}

struct Case {
    const char* name;
    const char* title;
    void (*function)(benchmark::State&);
};

constexpr Case cases[] = {
    {"fmi3_cycle_logging_off", "(a) cycle, logging off", cycleLoggingOff},
    {"fmi3_cycle_logging_all", "(b) cycle, every category on", cycleLoggingAll},
    {"fmi3_instantiate_free", "(c) instantiate + fmi3FreeInstance", instantiateFree},
    {"fmi3_floor_cycle", "(d) floor of the cycle", floorCycle},
};

// Passes everything to the display reporter of --benchmark_format and keeps
// the least time per iteration of each case over its repetitions, or their
// median when only aggregates are reported.
class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    explicit SummaryReporter(benchmark::BenchmarkReporter* display) : display_(display) {}

    bool ReportContext(const Context& context) override {
        return display_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            const double ns = run.GetAdjustedRealTime();
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    median_[name] = ns;
                continue;
            }
            auto [entry, added] = least_.try_emplace(name, ns);
            if (!added && ns < entry->second)
                entry->second = ns;
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override {
        display_->Finalize();
        least_.merge(median_);
        // Keeps the display's own output parseable when it is not a table.
        FILE* out = dynamic_cast<benchmark::ConsoleReporter*>(display_) ? stdout : stderr;
        std::fflush(stdout);
        std::fprintf(out, "\n");
        for (const Case& c : cases) {
            if (auto it = least_.find(c.name); it != least_.end())
                std::fprintf(out, "%-42s %8.2f ns\n", c.title, it->second);
        }
        const auto a = least_.find(cases[0].name);
        const auto d = least_.find(cases[3].name);
        if (a != least_.end() && d != least_.end())
            std::fprintf(out, "%-42s %8.2f\n", "(a)/(d)", a->second / d->second);
        std::fflush(out);
    }

    bool failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter* display_;  // owned by the benchmark library
    std::map<std::string, double> least_;
    std::map<std::string, double> median_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        benchmark::ReportUnrecognizedArguments(argc, argv);
        return 2;
    }
    const char* path = argc == 2 ? argv[1] : BRIMGATE_FMI3_LIBRARY;
    if (!load(path))
        return 1;
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, c.function)->Unit(benchmark::kNanosecond);
    SummaryReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
