// The FMI 3.0 floors of a run and of a sweep (run_floor.h): the FMI 3.0
// brimgate.so's functions found with dlsym and called as brimgate-run calls
// them for an FMU without Event Mode that never returns early.
#include <dlfcn.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fmi3_types.h"
#include "model.h"
#include "run_floor.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Functions {
    fmi3InstantiateCoSimulationTYPE* instantiate;
    fmi3FreeInstanceTYPE* freeInstance;
    fmi3SetDebugLoggingTYPE* setDebugLogging;
    fmi3EnterInitializationModeTYPE* enterInitializationMode;
    fmi3ExitInitializationModeTYPE* exitInitializationMode;
    fmi3TerminateTYPE* terminate;
    fmi3ResetTYPE* reset;
    fmi3SetFloat64TYPE* setFloat64;
    fmi3DoStepTYPE* doStep;
    fmi3GetBooleanTYPE* getBoolean;
};

template <typename Function>
void find(void* handle, Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(dlsym(handle, name));
    if (!function) {
        std::fprintf(stderr, "run_bench: %s not found\n", name);
        std::exit(1);
    }
}

void quietLogger(fmi3InstanceEnvironment, fmi3Status, fmi3String, fmi3String) {}

constexpr fmi3ValueReference upper = model::variables[model::upperThreshold].fmi3Reference;
constexpr fmi3ValueReference lower = model::variables[model::lowerThreshold].fmi3Reference;
constexpr fmi3ValueReference in = model::variables[model::level].fmi3Reference;
constexpr fmi3ValueReference out = model::variables[model::switchOutput].fmi3Reference;
// What the runner asks for of the FMI 3.0 brimgate's categories by default.
const fmi3String categories[] = {"logStatusError"};

char* appendRow(char* p, double time, fmi3Boolean output) {
    p = std::to_chars(p, p + 32, time).ptr;
    *p++ = ',';
    *p++ = output ? '1' : '0';
    *p++ = '\n';
    return p;
}

void check(int statuses, int flags) {
    if (statuses != fmi3OK) {
        std::fputs("run_bench: a call of the FMI 3.0 floor did not answer fmi3OK\n", stderr);
        std::exit(1);
    }
    if (flags != 0) {
        std::fputs("run_bench: an FMI 3.0 step asked for an event, an end or returned early\n", stderr);
        std::exit(1);
    }
}

class Fmi3Floor : public Floor {
public:
    explicit Fmi3Floor(const std::string& library) {
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "run_bench: %s\n", dlerror());
            std::exit(1);
        }
        find(handle, f_.instantiate, "fmi3InstantiateCoSimulation");
        find(handle, f_.freeInstance, "fmi3FreeInstance");
        find(handle, f_.setDebugLogging, "fmi3SetDebugLogging");
        find(handle, f_.enterInitializationMode, "fmi3EnterInitializationMode");
        find(handle, f_.exitInitializationMode, "fmi3ExitInitializationMode");
        find(handle, f_.terminate, "fmi3Terminate");
        find(handle, f_.reset, "fmi3Reset");
        find(handle, f_.setFloat64, "fmi3SetFloat64");
        find(handle, f_.doStep, "fmi3DoStep");
        find(handle, f_.getBoolean, "fmi3GetBoolean");
    }

    double run(const FloorRun& run, std::string& rows) const override {
        const char header[] = "\"time\",\"switchOutput\"\n";
        std::vector<char> buffer(sizeof header + (run.steps + 1) * 32);
        int statuses = fmi3OK;
        int flags = 0;

        const auto began = Clock::now();
        const fmi3Instance c = instantiate();
        statuses |= initialize(c, run, run.upperThreshold, run.lowerThreshold);
        char* p = buffer.data();
        std::memcpy(p, header, sizeof header - 1);
        p += sizeof header - 1;
        fmi3Boolean output = false;
        statuses |= f_.getBoolean(c, &out, 1, &output, 1);
        p = appendRow(p, 0.0, output);
        for (size_t k = 0; k < run.steps; ++k) {
            statuses |= f_.setFloat64(c, &in, 1, &run.levels[k], 1);
            statuses |= step(c, run.time(k), run.stepSize, flags);
            statuses |= f_.getBoolean(c, &out, 1, &output, 1);
            p = appendRow(p, run.time(k + 1), output);
        }
        statuses |= f_.terminate(c);
        f_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses, flags);
        rows.assign(buffer.data(), p);
        return seconds;
    }

    double sweep(const FloorRun& run, const std::vector<double>& thresholds,
                 std::vector<Extremes>& extremes) const override {
        const size_t runs = thresholds.size() / 2;
        extremes.assign(runs, Extremes{});
        int statuses = fmi3OK;
        int flags = 0;

        const auto began = Clock::now();
        const fmi3Instance c = instantiate();
        for (size_t r = 0; r < runs; ++r) {
            if (r > 0)
                statuses |= f_.reset(c);
            statuses |= initialize(c, run, thresholds[2 * r], thresholds[2 * r + 1]);
            fmi3Boolean output = false;
            statuses |= f_.getBoolean(c, &out, 1, &output, 1);
            Extremes kept{};
            kept.last = kept.least = kept.greatest = output ? 1.0 : 0.0;
            for (size_t k = 0; k < run.steps; ++k) {
                statuses |= f_.setFloat64(c, &in, 1, &run.levels[k], 1);
                statuses |= step(c, run.time(k), run.stepSize, flags);
                statuses |= f_.getBoolean(c, &out, 1, &output, 1);
                kept.last = output ? 1.0 : 0.0;
                kept.least = std::min(kept.least, kept.last);
                kept.greatest = std::max(kept.greatest, kept.last);
            }
            statuses |= f_.terminate(c);
            extremes[r] = kept;
        }
        f_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses, flags);
        return seconds;
    }

private:
    fmi3Instance instantiate() const {
        const fmi3Instance c = f_.instantiate("brimgate", model::fmi3InstantiationToken, nullptr, fmi3False,
                                              fmi3True, fmi3False, fmi3False, nullptr, 0, nullptr, quietLogger,
                                              nullptr);
        if (!c) {
            std::fputs("run_bench: fmi3InstantiateCoSimulation failed\n", stderr);
            std::exit(1);
        }
        return c;
    }

    // From the instantiated state to the first step, as the runner goes:
    // every category off and the asked one on, the start values and the
    // level's left limit at the start set while instantiated.
    int initialize(fmi3Instance c, const FloorRun& run, double upperValue, double lowerValue) const {
        int statuses = f_.setDebugLogging(c, fmi3False, 0, nullptr);
        statuses |= f_.setDebugLogging(c, fmi3True, 1, categories);
        statuses |= f_.setFloat64(c, &upper, 1, &upperValue, 1);
        statuses |= f_.setFloat64(c, &lower, 1, &lowerValue, 1);
        statuses |= f_.setFloat64(c, &in, 1, &run.levels[0], 1);
        statuses |= f_.enterInitializationMode(c, fmi3False, 0.0, 0.0, fmi3True, run.time(run.steps));
        statuses |= f_.exitInitializationMode(c);
        return statuses;
    }

    // fmi3DoStep with the answers every step gives; `flags` gathers those a
    // plain step leaves false.
    int step(fmi3Instance c, double time, double size, int& flags) const {
        fmi3Boolean event = false;
        fmi3Boolean terminate = false;
        fmi3Boolean early = false;
        fmi3Float64 reached = time + size;
        const int status = f_.doStep(c, time, size, fmi3True, &event, &terminate, &early, &reached);
        flags |= event | terminate | early;
        return status;
    }

    Functions f_{};
};

}  // namespace

std::unique_ptr<Floor> fmi3Floor(const std::string& library) { return std::make_unique<Fmi3Floor>(library); }
