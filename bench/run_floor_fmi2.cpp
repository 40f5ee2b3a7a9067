// The FMI 2.0 floors of a run and of a sweep (run_floor.h): brimgate.so's
// functions found with dlsym and called as brimgate-run calls them.
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fmi2_types.h"
#include "model_hooks.h"
#include "run_floor.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Functions {
    fmi2InstantiateTYPE* instantiate;
    fmi2FreeInstanceTYPE* freeInstance;
    fmi2SetDebugLoggingTYPE* setDebugLogging;
    fmi2SetupExperimentTYPE* setupExperiment;
    fmi2EnterInitializationModeTYPE* enterInitializationMode;
    fmi2ExitInitializationModeTYPE* exitInitializationMode;
    fmi2TerminateTYPE* terminate;
    fmi2ResetTYPE* reset;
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

void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

const fmi2CallbackFunctions callbacks = {quietLogger, std::calloc, std::free, nullptr, nullptr};
const fmi2ValueReference upper = vrUpperThreshold;
const fmi2ValueReference lower = vrLowerThreshold;
const fmi2ValueReference in = vrLevel;
const fmi2ValueReference out = vrSwitchOutput;
// What the runner asks for of brimgate's categories by default.
const fmi2String categories[] = {"logError"};

char* appendRow(char* p, double time, fmi2Boolean output) {
    p = std::to_chars(p, p + 32, time).ptr;
    *p++ = ',';
    *p++ = output ? '1' : '0';
    *p++ = '\n';
    return p;
}

void check(int statuses) {
    if (statuses != fmi2OK) {
        std::fputs("run_bench: a call of the floor did not answer fmi2OK\n", stderr);
        std::exit(1);
    }
}

class Fmi2Floor : public Floor {
public:
    explicit Fmi2Floor(const std::string& library) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "run_bench: %s\n", dlerror());
            std::exit(1);
        }
        find(handle, f_.instantiate, "fmi2Instantiate");
        find(handle, f_.freeInstance, "fmi2FreeInstance");
        find(handle, f_.setDebugLogging, "fmi2SetDebugLogging");
        find(handle, f_.setupExperiment, "fmi2SetupExperiment");
        find(handle, f_.enterInitializationMode, "fmi2EnterInitializationMode");
        find(handle, f_.exitInitializationMode, "fmi2ExitInitializationMode");
        find(handle, f_.terminate, "fmi2Terminate");
        find(handle, f_.reset, "fmi2Reset");
        find(handle, f_.setReal, "fmi2SetReal");
        find(handle, f_.doStep, "fmi2DoStep");
        find(handle, f_.getBoolean, "fmi2GetBoolean");
    }

    double run(const FloorRun& run, std::string& rows) const override {
        const char header[] = "\"time\",\"switchOutput\"\n";
        std::vector<char> buffer(sizeof header + (run.steps + 1) * 32);
        int statuses = fmi2OK;

        const auto began = Clock::now();
        const fmi2Component c = instantiate();
        statuses |= initialize(c, run, run.upperThreshold, run.lowerThreshold);
        char* p = buffer.data();
        std::memcpy(p, header, sizeof header - 1);
        p += sizeof header - 1;
        fmi2Boolean output = fmi2False;
        statuses |= f_.getBoolean(c, &out, 1, &output);
        p = appendRow(p, 0.0, output);
        for (size_t k = 0; k < run.steps; ++k) {
            statuses |= f_.setReal(c, &in, 1, &run.levels[k]);
            statuses |= f_.doStep(c, run.time(k), run.stepSize, fmi2True);
            statuses |= f_.getBoolean(c, &out, 1, &output);
            p = appendRow(p, run.time(k + 1), output);
        }
        statuses |= f_.terminate(c);
        f_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses);
        rows.assign(buffer.data(), p);
        return seconds;
    }

    double sweep(const FloorRun& run, const std::vector<double>& thresholds,
                 std::vector<Extremes>& extremes) const override {
        const size_t runs = thresholds.size() / 2;
        extremes.assign(runs, Extremes{});
        int statuses = fmi2OK;

        const auto began = Clock::now();
        const fmi2Component c = instantiate();
        for (size_t r = 0; r < runs; ++r) {
            if (r > 0)
                statuses |= f_.reset(c);
            statuses |= initialize(c, run, thresholds[2 * r], thresholds[2 * r + 1]);
            fmi2Boolean output = fmi2False;
            statuses |= f_.getBoolean(c, &out, 1, &output);
            Extremes kept{};
            kept.last = kept.least = kept.greatest = output ? 1.0 : 0.0;
            for (size_t k = 0; k < run.steps; ++k) {
                statuses |= f_.setReal(c, &in, 1, &run.levels[k]);
                statuses |= f_.doStep(c, run.time(k), run.stepSize, fmi2True);
                statuses |= f_.getBoolean(c, &out, 1, &output);
                kept.last = output ? 1.0 : 0.0;
                kept.least = std::min(kept.least, kept.last);
                kept.greatest = std::max(kept.greatest, kept.last);
            }
            statuses |= f_.terminate(c);
            extremes[r] = kept;
        }
        f_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses);
        return seconds;
    }

private:
    fmi2Component instantiate() const {
        const fmi2Component c =
            f_.instantiate("brimgate", fmi2CoSimulation, modelGuid, "", &callbacks, fmi2False, fmi2True);
        if (!c) {
            std::fputs("run_bench: fmi2Instantiate failed\n", stderr);
            std::exit(1);
        }
        return c;
    }

    // From the instantiated state to the first step: the calls before the
    // start time's row, as the runner makes them.
    int initialize(fmi2Component c, const FloorRun& run, double upperValue, double lowerValue) const {
        int statuses = f_.setDebugLogging(c, fmi2True, 1, categories);
        statuses |= f_.setReal(c, &upper, 1, &upperValue);
        statuses |= f_.setReal(c, &lower, 1, &lowerValue);
        statuses |= f_.setupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, run.time(run.steps));
        statuses |= f_.enterInitializationMode(c);
        statuses |= f_.setReal(c, &in, 1, &run.levels[0]);
        statuses |= f_.exitInitializationMode(c);
        return statuses;
    }

    Functions f_{};
};

}  // namespace

std::unique_ptr<Floor> fmi2Floor(const std::string& library) { return std::make_unique<Fmi2Floor>(library); }
