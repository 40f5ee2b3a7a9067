// A small FMU binary for the runner's tests, which makes the answers that
// brimgate.so never gives. Its description is written by the test; the
// variables it knows:
//   Integer 0 "warn"           non-zero: fmi2DoStep and fmi2GetReal answer fmi2Warning
//   Integer 1 "messageLength"  non-zero: every fmi2DoStep logs one message of
//                              exactly this many characters, "<" and ">" at its ends
//   Integer 2 "failInitialization"  non-zero: fmi2ExitInitializationMode answers fmi2Error
//   Integer 3 "troubleCall"    the call that answers troubleStatus from troubleTime on:
//                              1 fmi2SetReal of u, 2 fmi2DoStep, 3 fmi2GetBoolean; 0 none
//   Integer 4 "troubleStatus"  the fmi2Status it answers then
//   Real 4 "troubleTime"       from when: the FMU's time (y), for fmi2DoStep the step's start
//   Boolean 0 "high"           output: whether u is above 0.5
//   Real 0 "y"                 output: the time at the end of the last step
//   Real 1 "u"                 input, stored and otherwise unused
//   Real 2 "numbersFrom"       parameter: where "z" turns from NaN to 1
//   Real 3 "z"                 output: NaN while y is before numbersFrom, 1 from it on
//   String 0 "debugLogging"    output: what the last fmi2SetDebugLogging asked,
//                              "on: logError, logEvents", "on:" (no list) or "off:"
// Every other call answers fmi2OK.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "fmi2/fmi2_types.h"

#define TEST_FMU_EXPORT extern "C" __attribute__((visibility("default")))

TEST_FMU_EXPORT fmi2GetTypesPlatformTYPE fmi2GetTypesPlatform;
TEST_FMU_EXPORT fmi2GetVersionTYPE fmi2GetVersion;
TEST_FMU_EXPORT fmi2SetDebugLoggingTYPE fmi2SetDebugLogging;
TEST_FMU_EXPORT fmi2InstantiateTYPE fmi2Instantiate;
TEST_FMU_EXPORT fmi2FreeInstanceTYPE fmi2FreeInstance;
TEST_FMU_EXPORT fmi2SetupExperimentTYPE fmi2SetupExperiment;
TEST_FMU_EXPORT fmi2EnterInitializationModeTYPE fmi2EnterInitializationMode;
TEST_FMU_EXPORT fmi2ExitInitializationModeTYPE fmi2ExitInitializationMode;
TEST_FMU_EXPORT fmi2TerminateTYPE fmi2Terminate;
TEST_FMU_EXPORT fmi2ResetTYPE fmi2Reset;
TEST_FMU_EXPORT fmi2GetRealTYPE fmi2GetReal;
TEST_FMU_EXPORT fmi2GetIntegerTYPE fmi2GetInteger;
TEST_FMU_EXPORT fmi2GetBooleanTYPE fmi2GetBoolean;
TEST_FMU_EXPORT fmi2GetStringTYPE fmi2GetString;
TEST_FMU_EXPORT fmi2SetRealTYPE fmi2SetReal;
TEST_FMU_EXPORT fmi2SetIntegerTYPE fmi2SetInteger;
TEST_FMU_EXPORT fmi2SetBooleanTYPE fmi2SetBoolean;
TEST_FMU_EXPORT fmi2SetStringTYPE fmi2SetString;
TEST_FMU_EXPORT fmi2DoStepTYPE fmi2DoStep;
TEST_FMU_EXPORT fmi2CancelStepTYPE fmi2CancelStep;
TEST_FMU_EXPORT fmi2GetStatusTYPE fmi2GetStatus;
TEST_FMU_EXPORT fmi2GetRealStatusTYPE fmi2GetRealStatus;
TEST_FMU_EXPORT fmi2GetIntegerStatusTYPE fmi2GetIntegerStatus;
TEST_FMU_EXPORT fmi2GetBooleanStatusTYPE fmi2GetBooleanStatus;
TEST_FMU_EXPORT fmi2GetStringStatusTYPE fmi2GetStringStatus;

namespace {

struct Instance {
    fmi2CallbackFunctions callbacks;
    std::string name;
    fmi2Integer integers[5] = {0, 0, 0, 0, 0};
    fmi2Real reals[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
    bool logging = false;
    std::string debugLogging;
};

Instance* of(fmi2Component c) { return static_cast<Instance*>(c); }

fmi2Status warnIf(const Instance* instance) { return instance->integers[0] ? fmi2Warning : fmi2OK; }

enum TroubleCall { SetReal = 1, DoStep = 2, GetBoolean = 3 };
// What `call` answers at `time` where it would answer fmi2OK.
fmi2Status answerOf(const Instance* instance, TroubleCall call, fmi2Real time) {
    const bool due = instance->integers[3] == call && time >= instance->reals[4];
    return due ? static_cast<fmi2Status>(instance->integers[4]) : fmi2OK;
}

template <typename T, size_t N>
fmi2Status copyOut(const T (&values)[N], const fmi2ValueReference vr[], size_t nvr, T out[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] >= N)
            return fmi2Error;
        out[i] = values[vr[i]];
    }
    return fmi2OK;
}

template <typename T, size_t N>
fmi2Status copyIn(T (&values)[N], const fmi2ValueReference vr[], size_t nvr, const T in[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] >= N)
            return fmi2Error;
        values[vr[i]] = in[i];
    }
    return fmi2OK;
}

}  // namespace

const char* fmi2GetTypesPlatform() { return "default"; }
const char* fmi2GetVersion() { return "2.0"; }

fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[]) {
    Instance* instance = of(c);
    instance->logging = loggingOn != fmi2False;
    instance->debugLogging = instance->logging ? "on:" : "off:";
    for (size_t i = 0; i < nCategories; ++i)
        instance->debugLogging += std::string(i ? ", " : " ") + (categories[i] ? categories[i] : "(null)");
    return fmi2OK;
}

fmi2Component fmi2Instantiate(fmi2String name, fmi2Type, fmi2String, fmi2String,
                              const fmi2CallbackFunctions* callbacks, fmi2Boolean, fmi2Boolean loggingOn) {
    if (!callbacks || !callbacks->logger)
        return nullptr;
    Instance* instance = new Instance;
    instance->callbacks = *callbacks;
    instance->name = name ? name : "";
    instance->logging = loggingOn != fmi2False;
    return instance;
}

void fmi2FreeInstance(fmi2Component c) { delete of(c); }

fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real startTime, fmi2Boolean,
                               fmi2Real) {
    of(c)->reals[0] = startTime;
    return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component) { return fmi2OK; }
fmi2Status fmi2ExitInitializationMode(fmi2Component c) { return of(c)->integers[2] ? fmi2Error : fmi2OK; }
fmi2Status fmi2Terminate(fmi2Component) { return fmi2OK; }
fmi2Status fmi2Reset(fmi2Component) { return fmi2OK; }

fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]) {
    fmi2Real* reals = of(c)->reals;
    reals[3] = reals[0] < reals[2] ? std::numeric_limits<fmi2Real>::quiet_NaN() : 1.0;
    const fmi2Status status = copyOut(of(c)->reals, vr, nvr, value);
    return status == fmi2OK ? warnIf(of(c)) : status;
}
fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Integer value[]) {
    return copyOut(of(c)->integers, vr, nvr, value);
}
fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Boolean value[]) {
    const Instance* instance = of(c);
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] != 0)
            return fmi2Error;
        value[i] = instance->reals[1] > 0.5 ? fmi2True : fmi2False;
    }
    return answerOf(instance, GetBoolean, instance->reals[0]);
}
fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vr[i] != 0)
            return fmi2Error;
        value[i] = of(c)->debugLogging.c_str();
    }
    return fmi2OK;
}
fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[]) {
    Instance* instance = of(c);
    const fmi2Status status = copyIn(instance->reals, vr, nvr, value);
    const bool ofU = std::find(vr, vr + nvr, fmi2ValueReference{1}) != vr + nvr;
    return status == fmi2OK && ofU ? answerOf(instance, SetReal, instance->reals[0]) : status;
}
fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, const fmi2Integer value[]) {
    return copyIn(of(c)->integers, vr, nvr, value);
}
fmi2Status fmi2SetBoolean(fmi2Component, const fmi2ValueReference[], size_t nvr, const fmi2Boolean[]) {
    return nvr == 0 ? fmi2OK : fmi2Error;
}
fmi2Status fmi2SetString(fmi2Component, const fmi2ValueReference[], size_t nvr, const fmi2String[]) {
    return nvr == 0 ? fmi2OK : fmi2Error;
}

fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint, fmi2Real communicationStepSize,
                      fmi2Boolean) {
    Instance* instance = of(c);
    // A step that fails goes nowhere.
    const fmi2Status trouble = answerOf(instance, DoStep, currentCommunicationPoint);
    if (trouble != fmi2OK && trouble != fmi2Warning)
        return trouble;
    instance->reals[0] = currentCommunicationPoint + communicationStepSize;
    if (const fmi2Integer length = instance->integers[1]; length >= 2) {
        const std::string message = "<" + std::string(static_cast<size_t>(length) - 2, 'x') + ">";
        instance->callbacks.logger(instance->callbacks.componentEnvironment, instance->name.c_str(), fmi2OK,
                                   "logEvents", "%s", message.c_str());
    }
    return trouble != fmi2OK ? trouble : warnIf(instance);
}

fmi2Status fmi2CancelStep(fmi2Component) { return fmi2OK; }
fmi2Status fmi2GetStatus(fmi2Component, const fmi2StatusKind, fmi2Status* value) {
    *value = fmi2OK;
    return fmi2OK;
}
fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind, fmi2Real* value) {
    *value = of(c)->reals[0];
    return fmi2OK;
}
fmi2Status fmi2GetIntegerStatus(fmi2Component, const fmi2StatusKind, fmi2Integer*) { return fmi2Discard; }
fmi2Status fmi2GetBooleanStatus(fmi2Component, const fmi2StatusKind, fmi2Boolean* value) {
    *value = fmi2False;
    return fmi2OK;
}
fmi2Status fmi2GetStringStatus(fmi2Component, const fmi2StatusKind, fmi2String*) { return fmi2Discard; }
