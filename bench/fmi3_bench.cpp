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
#include <algorithm>
#include <cstdint>

#include "cycle_bench.h"
#include "fmi3_floor.h"
#include "library_loader.h"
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

bool load(const char* path) {
    LibraryLoader loader("fmi3_bench", path);
    Library& l = library;
    loader.find(l.instantiate, "fmi3InstantiateCoSimulation");
    loader.find(l.freeInstance, "fmi3FreeInstance");
    loader.find(l.enterInitializationMode, "fmi3EnterInitializationMode");
    loader.find(l.exitInitializationMode, "fmi3ExitInitializationMode");
    loader.find(l.cycle.setFloat64, "fmi3SetFloat64");
    loader.find(l.cycle.doStep, "fmi3DoStep");
    loader.find(l.cycle.getBoolean, "fmi3GetBoolean");
    return loader.found();
}

void quietLogger(fmi3InstanceEnvironment, fmi3Status, fmi3String, fmi3String) {}

constexpr fmi3ValueReference vrUpperThreshold =
    model::variables[model::upperThreshold].fmi3Reference;
constexpr fmi3ValueReference vrLowerThreshold =
    model::variables[model::lowerThreshold].fmi3Reference;
constexpr fmi3ValueReference vrLevel = model::variables[model::level].fmi3Reference;
constexpr fmi3ValueReference vrSwitchOutput = model::variables[model::switchOutput].fmi3Reference;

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

constexpr Cases cases = {{
    {"fmi3_cycle_logging_off", "(a) cycle, logging off", cycleLoggingOff},
    {"fmi3_cycle_logging_all", "(b) cycle, every category on", cycleLoggingAll},
    {"fmi3_instantiate_free", "(c) instantiate + fmi3FreeInstance", instantiateFree},
    {"fmi3_floor_cycle", "(d) floor of the cycle", floorCycle},
}};

}  // namespace

int main(int argc, char** argv) {
    return runCycleBench(argc, argv, BRIMGATE_FMI3_LIBRARY, load, cases);
}
