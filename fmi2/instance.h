// The per-instance record behind every fmi2Component, its call states and the
// permitted-state mask of every exported function.
#ifndef BRIMGATE_INSTANCE_H
#define BRIMGATE_INSTANCE_H

#include <stdint.h>

#include "exports.h"
#include "fmi2_types.h"
#include "text_store.h"

BRIMGATE_HIDDEN_BEGIN

using InstanceState = uint32_t;

constexpr InstanceState stateInstantiated = 1u << 1;
constexpr InstanceState stateInitializationMode = 1u << 2;
constexpr InstanceState stateEventMode = 1u << 3;
constexpr InstanceState stateContinuousTimeMode = 1u << 4;
constexpr InstanceState stateStepComplete = 1u << 5;
constexpr InstanceState stateStepInProgress = 1u << 6;
constexpr InstanceState stateStepFailed = 1u << 7;
constexpr InstanceState stateStepCanceled = 1u << 8;
constexpr InstanceState stateTerminated = 1u << 9;
constexpr InstanceState stateError = 1u << 10;

constexpr InstanceState allStates = stateInstantiated | stateInitializationMode |
                                           stateEventMode | stateContinuousTimeMode |
                                           stateStepComplete | stateStepInProgress |
                                           stateStepFailed | stateStepCanceled |
                                           stateTerminated | stateError;

// Permitted states per exported function: a call is accepted when the
// instance's state is in its mask.
namespace permitted {
constexpr InstanceState freeInstance = allStates & ~stateStepInProgress;
constexpr InstanceState setDebugLogging = allStates;
constexpr InstanceState fmuState = allStates & ~stateStepInProgress;
constexpr InstanceState directionalDerivative =
    allStates & ~(stateInstantiated | stateStepInProgress);
constexpr InstanceState setupExperiment = stateInstantiated;
constexpr InstanceState enterInitializationMode = stateInstantiated;
constexpr InstanceState exitInitializationMode = stateInitializationMode;
constexpr InstanceState terminate =
    stateEventMode | stateContinuousTimeMode | stateStepComplete | stateStepFailed;
constexpr InstanceState reset = allStates & ~stateStepInProgress;
constexpr InstanceState get = allStates & ~(stateInstantiated | stateStepInProgress);
constexpr InstanceState setReal = stateInstantiated | stateInitializationMode |
                                         stateEventMode | stateContinuousTimeMode |
                                         stateStepComplete;
// Integers, booleans and strings cannot change in continuous-time mode.
constexpr InstanceState setDiscrete = setReal & ~stateContinuousTimeMode;
constexpr InstanceState setRealInputDerivatives =
    stateInstantiated | stateInitializationMode | stateStepComplete;
constexpr InstanceState getRealOutputDerivatives =
    stateStepComplete | stateStepFailed | stateStepCanceled | stateTerminated | stateError;
constexpr InstanceState doStep = stateStepComplete;
constexpr InstanceState cancelStep = stateStepInProgress;
constexpr InstanceState statusQuery =
    stateStepComplete | stateStepInProgress | stateStepFailed | stateTerminated;
}  // namespace permitted

// The masks are part of the documented behaviour; keep them from drifting.
static_assert(permitted::freeInstance == 1982 && permitted::setDebugLogging == 2046 &&
              permitted::directionalDerivative == 1980 && permitted::terminate == 184 &&
              permitted::get == 1980 && permitted::setReal == 62 &&
              permitted::setDiscrete == 46 && permitted::setRealInputDerivatives == 38 &&
              permitted::getRealOutputDerivatives == 1952 && permitted::statusQuery == 736,
              "a permitted-state mask changed");

constexpr int logCategoryCount = 4;

// Indices into the category table and the per-instance switches.
enum LogCategory : int { logAll = 0, logError = 1, logFmiCall = 2, logEvent = 3 };

struct ComponentInstance {
    fmi2Real* realValues;
    fmi2Integer* integerValues;
    fmi2Boolean* booleanValues;
    char** stringValues;
    fmi2Boolean* eventIndicatorFlags;
    fmi2Real time;
    char* instanceName;
    fmi2Type type;
    char* guid;
    const fmi2CallbackFunctions* functions;
    fmi2Boolean loggingOn;
    fmi2Boolean logCategories[logCategoryCount];
    fmi2ComponentEnvironment componentEnvironment;
    InstanceState state;
    fmi2EventInfo eventInfo;
    fmi2Boolean valuesDirty;
};

// The event record of a new instance: nothing requested.
constexpr fmi2EventInfo noEvents = {fmi2False, fmi2False, fmi2False,
                                           fmi2False, fmi2False, 0.0};

// The host's memory, as the text store takes it: the callback record is
// read at every use, since the host owns it.
struct HostMemory {
    const ComponentInstance* comp;
    void* obtain(size_t bytes) const { return comp->functions->allocateMemory(bytes, 1); }
    void release(void* block) const { comp->functions->freeMemory(block); }
};

// Hands a stored text back to the host; the variable then holds no text.
inline void releaseText(const ComponentInstance* comp, char*& text) {
    releaseStored(HostMemory{comp}, text);
}

BRIMGATE_HIDDEN_END

#endif
