// The FMI 3.0 floors of a run and of a sweep (run_floor.h): the FMI 3.0
// brimgate.so's functions found with dlsym and called as brimgate-run calls
// them for an FMU without Event Mode that never returns early.
#include <cstdlib>

#include "fmi3_types.h"
#include "library_loader.h"
#include "model.h"
#include "run_floor.h"
#include "run_floor_loops.h"

namespace {

void quietLogger(fmi3InstanceEnvironment, fmi3Status, fmi3String, fmi3String) {}

constexpr fmi3ValueReference upper = model::variables[model::upperThreshold].fmi3Reference;
constexpr fmi3ValueReference lower = model::variables[model::lowerThreshold].fmi3Reference;
constexpr fmi3ValueReference in = model::variables[model::level].fmi3Reference;
constexpr fmi3ValueReference out = model::variables[model::switchOutput].fmi3Reference;
// What the runner asks for of the FMI 3.0 brimgate's categories by default.
const fmi3String categories[] = {"logStatusError"};

// The calls of run_floor_loops.h.
class Fmi3Calls {
public:
    using Instance = fmi3Instance;
    using Boolean = fmi3Boolean;
    static constexpr const char* version = "FMI 3.0";

    explicit Fmi3Calls(const std::string& library) {
        LibraryLoader loader("run_bench", library.c_str());
        loader.find(instantiate_, "fmi3InstantiateCoSimulation");
        loader.find(freeInstance_, "fmi3FreeInstance");
        loader.find(setDebugLogging_, "fmi3SetDebugLogging");
        loader.find(enterInitializationMode_, "fmi3EnterInitializationMode");
        loader.find(exitInitializationMode_, "fmi3ExitInitializationMode");
        loader.find(terminate_, "fmi3Terminate");
        loader.find(reset_, "fmi3Reset");
        loader.find(setFloat64_, "fmi3SetFloat64");
        loader.find(doStep_, "fmi3DoStep");
        loader.find(getBoolean_, "fmi3GetBoolean");
        if (!loader.found())
            std::exit(1);
    }

    fmi3Instance instantiate() const {
        return instantiate_("brimgate", model::fmi3InstantiationToken, nullptr, fmi3False, fmi3True, fmi3False,
                            fmi3False, nullptr, 0, nullptr, quietLogger, nullptr);
    }

    // From the instantiated state to the first step, as the runner goes:
    // every category off and the asked one on, the start values and the
    // level's left limit at the start set while instantiated.
    int initialize(fmi3Instance c, const FloorRun& run, double upperValue, double lowerValue) const {
        int statuses = setDebugLogging_(c, fmi3False, 0, nullptr);
        statuses |= setDebugLogging_(c, fmi3True, 1, categories);
        statuses |= setFloat64_(c, &upper, 1, &upperValue, 1);
        statuses |= setFloat64_(c, &lower, 1, &lowerValue, 1);
        statuses |= setFloat64_(c, &in, 1, &run.levels[0], 1);
        statuses |= enterInitializationMode_(c, fmi3False, 0.0, 0.0, fmi3True, run.time(run.steps));
        statuses |= exitInitializationMode_(c);
        return statuses;
    }

    int setLevel(fmi3Instance c, const double& level) const { return setFloat64_(c, &in, 1, &level, 1); }

    // fmi3DoStep with the answers every step gives; `flags` gathers those a
    // plain step leaves false.
    int doStep(fmi3Instance c, double time, double size, int& flags) const {
        fmi3Boolean event = false;
        fmi3Boolean terminate = false;
        fmi3Boolean early = false;
        fmi3Float64 reached = time + size;
        const int status = doStep_(c, time, size, fmi3True, &event, &terminate, &early, &reached);
        flags |= event | terminate | early;
        return status;
    }

    int getOutput(fmi3Instance c, fmi3Boolean& output) const { return getBoolean_(c, &out, 1, &output, 1); }
    int terminate(fmi3Instance c) const { return terminate_(c); }
    int reset(fmi3Instance c) const { return reset_(c); }
    void freeInstance(fmi3Instance c) const { freeInstance_(c); }

private:
    fmi3InstantiateCoSimulationTYPE* instantiate_ = nullptr;
    fmi3FreeInstanceTYPE* freeInstance_ = nullptr;
    fmi3SetDebugLoggingTYPE* setDebugLogging_ = nullptr;
    fmi3EnterInitializationModeTYPE* enterInitializationMode_ = nullptr;
    fmi3ExitInitializationModeTYPE* exitInitializationMode_ = nullptr;
    fmi3TerminateTYPE* terminate_ = nullptr;
    fmi3ResetTYPE* reset_ = nullptr;
    fmi3SetFloat64TYPE* setFloat64_ = nullptr;
    fmi3DoStepTYPE* doStep_ = nullptr;
    fmi3GetBooleanTYPE* getBoolean_ = nullptr;
};

}  // namespace

std::unique_ptr<Floor> fmi3Floor(const std::string& library) {
    return std::make_unique<CallFloor<Fmi3Calls>>(library);
}
