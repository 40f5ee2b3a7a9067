// The FMI 2.0 floors of a run and of a sweep (run_floor.h): brimgate.so's
// functions found with dlsym and called as brimgate-run calls them.
#include <cstdlib>

#include "fmi2_types.h"
#include "library_loader.h"
#include "model_hooks.h"
#include "run_floor.h"
#include "run_floor_loops.h"

namespace {

// Binds the timed loops of CallFloor to an FMI 2.0 library. Fmi2Calls looks up its function
// pointers once, in its constructor; the loops then go through instantiate, initialize, a set,
// step and get for each point, terminate and freeInstance, with reset before each further
// initialize of a sweep. Statuses come back as ints that the loops OR together and test only after
// the clock has stopped, so a failing call does not end a run early.
void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status, fmi2String, fmi2String, ...) {}

// Only the table's address is passed on, so it lives at namespace scope and outlasts every
// instance. The nulls offer no step-finished callback and no environment, which quietLogger
// ignores anyway.
const fmi2CallbackFunctions callbacks = {quietLogger, std::calloc, std::free, nullptr, nullptr};
// Named objects rather than literals, because the set and get functions take arrays: the address
// of one reference serves as an array of length 1.
const fmi2ValueReference upper = vrUpperThreshold;
const fmi2ValueReference lower = vrLowerThreshold;
const fmi2ValueReference in = vrLevel;
const fmi2ValueReference out = vrSwitchOutput;
// What the runner asks for of brimgate's categories by default.
const fmi2String categories[] = {"logError"};

// The calls of run_floor_loops.h.
class Fmi2Calls {
public:
    using Instance = fmi2Component;
    using Boolean = fmi2Boolean;
    static constexpr const char* version = "FMI 2.0";

    explicit Fmi2Calls(const std::string& library) {
        LibraryLoader loader("run_bench", library.c_str());
        loader.find(instantiate_, "fmi2Instantiate");
        loader.find(freeInstance_, "fmi2FreeInstance");
        loader.find(setDebugLogging_, "fmi2SetDebugLogging");
        loader.find(setupExperiment_, "fmi2SetupExperiment");
        loader.find(enterInitializationMode_, "fmi2EnterInitializationMode");
        loader.find(exitInitializationMode_, "fmi2ExitInitializationMode");
        loader.find(terminate_, "fmi2Terminate");
        loader.find(reset_, "fmi2Reset");
        loader.find(setReal_, "fmi2SetReal");
        loader.find(doStep_, "fmi2DoStep");
        loader.find(getBoolean_, "fmi2GetBoolean");
        // Tested before any call is made, so that no run goes through a pointer still null.
        if (!loader.found())
            std::exit(1);
    }

    fmi2Component instantiate() const {
        return instantiate_("brimgate", fmi2CoSimulation, modelGuid, "", &callbacks, fmi2False, fmi2True);
    }

    // From the instantiated state to the first step: the calls before the
    // start time's row, as the runner makes them.
    int initialize(fmi2Component c, const FloorRun& run, double upperValue, double lowerValue) const {
        int statuses = setDebugLogging_(c, fmi2True, 1, categories);
        statuses |= setReal_(c, &upper, 1, &upperValue);
        statuses |= setReal_(c, &lower, 1, &lowerValue);
        // No tolerance is given, the start is 0 and the stop time is defined: 10 steps of 0.5 give
        // 5.0.
        statuses |= setupExperiment_(c, fmi2False, 0.0, 0.0, fmi2True, run.time(run.steps));
        statuses |= enterInitializationMode_(c);
        // Set before initialization ends, so that the output read for time 0 already follows
        // levels[0]; the loop sets the same level again before the first step.
        statuses |= setReal_(c, &in, 1, &run.levels[0]);
        statuses |= exitInitializationMode_(c);
        return statuses;
    }

    int setLevel(fmi2Component c, const double& level) const { return setReal_(c, &in, 1, &level); }

    // An FMI 2.0 step answers its status alone.
    int doStep(fmi2Component c, double time, double size, int&) const {
        // fmi2True promises that no state from before this point will be restored. The unnamed
        // flags argument stays untouched, so the loops' flag check sees 0.
        return doStep_(c, time, size, fmi2True);
    }

    int getOutput(fmi2Component c, fmi2Boolean& output) const { return getBoolean_(c, &out, 1, &output); }
    int terminate(fmi2Component c) const { return terminate_(c); }
    int reset(fmi2Component c) const { return reset_(c); }
    void freeInstance(fmi2Component c) const { freeInstance_(c); }

private:
    fmi2InstantiateTYPE* instantiate_ = nullptr;
    fmi2FreeInstanceTYPE* freeInstance_ = nullptr;
    fmi2SetDebugLoggingTYPE* setDebugLogging_ = nullptr;
    fmi2SetupExperimentTYPE* setupExperiment_ = nullptr;
    fmi2EnterInitializationModeTYPE* enterInitializationMode_ = nullptr;
    fmi2ExitInitializationModeTYPE* exitInitializationMode_ = nullptr;
    fmi2TerminateTYPE* terminate_ = nullptr;
    fmi2ResetTYPE* reset_ = nullptr;
    fmi2SetRealTYPE* setReal_ = nullptr;
    fmi2DoStepTYPE* doStep_ = nullptr;
    fmi2GetBooleanTYPE* getBoolean_ = nullptr;
};

}  // namespace

std::unique_ptr<Floor> fmi2Floor(const std::string& library) {
    return std::make_unique<CallFloor<Fmi2Calls>>(library);
}
