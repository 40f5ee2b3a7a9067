// What a host pays for brimgate: one co-simulation cycle (set the level, step,
// get the switch output) with logging off and with every category on, the
// creation and freeing of an instance, and the floor of the cycle, the same
// three calls into functions that do nothing but the switch's own work.
//
//   brimgate_bench [benchmark flags] [path/to/brimgate.so]
//
// After the run it prints each case in nanoseconds and the ratio of the cycle
// with logging off to the floor (on stderr when the format is not console).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "cycle_bench.h"
#include "floor.h"
#include "library_loader.h"
#include "model_hooks.h"

namespace {

struct Library {
    fmi2InstantiateTYPE* instantiate = nullptr;
    fmi2FreeInstanceTYPE* freeInstance = nullptr;
    fmi2SetupExperimentTYPE* setupExperiment = nullptr;
    fmi2EnterInitializationModeTYPE* enterInitializationMode = nullptr;
    fmi2ExitInitializationModeTYPE* exitInitializationMode = nullptr;
    CycleFunctions cycle{};
};

Library library;

bool load(const char* path) {
    LibraryLoader loader("brimgate_bench", path);
    Library& l = library;
    loader.find(l.instantiate, "fmi2Instantiate");
    loader.find(l.freeInstance, "fmi2FreeInstance");
    loader.find(l.setupExperiment, "fmi2SetupExperiment");
    loader.find(l.enterInitializationMode, "fmi2EnterInitializationMode");
    loader.find(l.exitInitializationMode, "fmi2ExitInitializationMode");
    loader.find(l.cycle.setReal, "fmi2SetReal");
    loader.find(l.cycle.doStep, "fmi2DoStep");
    loader.find(l.cycle.getBoolean, "fmi2GetBoolean");
    return loader.found();
}

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String,
                 ...) {}

const fmi2CallbackFunctions callocHost = {quietLogger, std::calloc, std::free, nullptr, nullptr};

// An instance in stateStepComplete with the thresholds set, or null.
fmi2Component steppingInstance(fmi2Boolean loggingOn) {
    fmi2Component c = library.instantiate("bench", fmi2CoSimulation, modelGuid, "", &callocHost,
                                          fmi2False, loggingOn);
    if (!c)
        return nullptr;
    const fmi2ValueReference thresholds[] = {vrUpperThreshold, vrLowerThreshold};
    const fmi2Real values[] = {upperThreshold, lowerThreshold};
    if (library.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
        library.enterInitializationMode(c) != fmi2OK ||
        library.cycle.setReal(c, thresholds, 2, values) != fmi2OK ||
        library.exitInitializationMode(c) != fmi2OK) {
        library.freeInstance(c);
        return nullptr;
    }
    return c;
}

// One cycle by hand, so that a benchmark never times calls that do not
// switch.
fmi2Boolean outputAfter(const CycleFunctions& f, fmi2Component c, fmi2Real level) {
    const fmi2ValueReference vrIn = vrLevel;
    const fmi2ValueReference vrOut = vrSwitchOutput;
    fmi2Boolean output = -1;
    f.setReal(c, &vrIn, 1, &level);
    f.doStep(c, 0.0, 1.0, fmi2True);
    f.getBoolean(c, &vrOut, 1, &output);
    return output;
}

bool switches(const CycleFunctions& f, fmi2Component c) {
    return outputAfter(f, c, 1.0) == fmi2True && outputAfter(f, c, 0.5) == fmi2True &&
           outputAfter(f, c, 0.0) == fmi2False && outputAfter(f, c, 0.5) == fmi2False;
}

// The timed loop shared by the library's cycles and the floor: the same
// three indirect calls, arguments and loads in each. The time is computed
// from the count, and the statuses and outputs are summed in registers, so
// that no chain through memory runs from one cycle to the next and the floor
// is the calls' cost rather than the loop's. The outputs are summed
// (and shown as the share of cycles with the switch on, a half for both)
// rather than passed to benchmark::DoNotOptimize: with GCC 12, its "+m,r"
// operand lost the value it was given in the sanitizer build.
void runCycles(benchmark::State& state, const CycleFunctions& f, fmi2Component c) {
    if (!switches(f, c)) {
        state.SkipWithError("the cycle does not switch as the law says");
        return;
    }
    const fmi2ValueReference vrIn = vrLevel;
    const fmi2ValueReference vrOut = vrSwitchOutput;
    constexpr fmi2Real stepSize = 1e-3;
    size_t i = 0;
    int statuses = fmi2OK;
    int64_t on = 0;
    for (auto _ : state) {
        const fmi2Real level = levels[i % levelCount];
        const fmi2Real time = static_cast<fmi2Real>(i) * stepSize;
        fmi2Boolean output;
        statuses |= f.setReal(c, &vrIn, 1, &level);
        statuses |= f.doStep(c, time, stepSize, fmi2True);
        statuses |= f.getBoolean(c, &vrOut, 1, &output);
        on += output;
        ++i;
    }
    state.counters["switch_on"] =
        static_cast<double>(on) / static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    if (statuses != fmi2OK)
        state.SkipWithError("a call of the cycle did not answer fmi2OK");
}

void libraryCycle(benchmark::State& state, fmi2Boolean loggingOn) {
    fmi2Component c = steppingInstance(loggingOn);
    if (!c) {
        state.SkipWithError("no instance in stateStepComplete");
        return;
    }
    runCycles(state, library.cycle, c);
    library.freeInstance(c);
}

void cycleLoggingOff(benchmark::State& state) { libraryCycle(state, fmi2False); }

// Every category is on and every message reaches the logger, which returns
// at once: the cost of the library's side of logging.
void cycleLoggingAll(benchmark::State& state) { libraryCycle(state, fmi2True); }

void instantiateFree(benchmark::State& state) {
    for (auto _ : state) {
        fmi2Component c = library.instantiate("bench", fmi2CoSimulation, modelGuid, "",
                                              &callocHost, fmi2False, fmi2False);
        if (!c) {
            state.SkipWithError("fmi2Instantiate gave null");
            break;
        }
        library.freeInstance(c);
    }
}

void floorCycle(benchmark::State& state) {
    FloorRecord record{upperThreshold, lowerThreshold, 0.0, fmi2False};
    CycleFunctions f = floorFunctions();
    benchmark::DoNotOptimize(f);
    runCycles(state, f, &record);
}

constexpr Cases cases = {{
    {"cycle_logging_off", "(a) cycle, logging off", cycleLoggingOff},
    {"cycle_logging_all", "(b) cycle, every category on", cycleLoggingAll},
    {"instantiate_free", "(c) fmi2Instantiate + fmi2FreeInstance", instantiateFree},
    {"floor_cycle", "(d) floor of the cycle", floorCycle},
}};

}  // namespace

int main(int argc, char** argv) {
    return runCycleBench(argc, argv, BRIMGATE_LIBRARY, load, cases);
}
