// The call states of an FMI 3.0 Co-Simulation instance and, for every export
// that takes an instance, the states in which it may be called: one table,
// read line by line from the standard's state machine.
#ifndef BRIMGATE_FMI3_STATES_H
#define BRIMGATE_FMI3_STATES_H

#include <stdint.h>

#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

using InstanceState = uint32_t;

// The states an instance of this FMU can be in. The others of the state
// machine are never entered: Event Mode needs eventModeUsed, which
// fmi3InstantiateCoSimulation refuses (hasEventMode="false"); Configuration
// and Reconfiguration Mode need structural parameters, of which there are
// none; Intermediate Update Mode is entered only by the FMU's own call of
// intermediateUpdate, which it never makes.
constexpr InstanceState stateInstantiated = 1u << 0;
constexpr InstanceState stateInitializationMode = 1u << 1;
constexpr InstanceState stateStepMode = 1u << 2;
// Step Mode after a value was set, until the next fmi3DoStep: a get there
// is not allowed, since it would read a value the step has not used yet.
constexpr InstanceState stateStepModeAfterSet = 1u << 3;
constexpr InstanceState stateTerminated = 1u << 4;

constexpr int stateCount = 5;

// The state's name, as refusals show it, by bit position.
constexpr const char* stateNames[stateCount] = {
    "Instantiated", "Initialization Mode", "Step Mode",
    "Step Mode after a set, before fmi3DoStep", "Terminated"};

constexpr InstanceState noState = 0;
constexpr InstanceState stepMode = stateStepMode | stateStepModeAfterSet;
// Super state FMU State Settable: every state between instantiation and
// freeing.
constexpr InstanceState everyState =
    stateInstantiated | stateInitializationMode | stepMode | stateTerminated;
// Where the gets and the sets of every type are allowed.
constexpr InstanceState getStates = stateInitializationMode | stateStepMode | stateTerminated;
constexpr InstanceState setStates = stateInstantiated | stateInitializationMode | stepMode;

// Every export that takes an instance, in the order of fmi3Functions.h.
enum Call : int {
    callSetDebugLogging,
    callFreeInstance,
    callEnterInitializationMode,
    callExitInitializationMode,
    callEnterEventMode,
    callTerminate,
    callReset,
    callGetFloat32,
    callGetFloat64,
    callGetInt8,
    callGetUInt8,
    callGetInt16,
    callGetUInt16,
    callGetInt32,
    callGetUInt32,
    callGetInt64,
    callGetUInt64,
    callGetBoolean,
    callGetString,
    callGetBinary,
    callGetClock,
    callSetFloat32,
    callSetFloat64,
    callSetInt8,
    callSetUInt8,
    callSetInt16,
    callSetUInt16,
    callSetInt32,
    callSetUInt32,
    callSetInt64,
    callSetUInt64,
    callSetBoolean,
    callSetString,
    callSetBinary,
    callSetClock,
    callGetNumberOfVariableDependencies,
    callGetVariableDependencies,
    callGetFMUState,
    callSetFMUState,
    callFreeFMUState,
    callSerializedFMUStateSize,
    callSerializeFMUState,
    callDeserializeFMUState,
    callGetDirectionalDerivative,
    callGetAdjointDerivative,
    callEnterConfigurationMode,
    callExitConfigurationMode,
    callGetIntervalDecimal,
    callGetIntervalFraction,
    callGetShiftDecimal,
    callGetShiftFraction,
    callSetIntervalDecimal,
    callSetIntervalFraction,
    callSetShiftDecimal,
    callSetShiftFraction,
    callEvaluateDiscreteStates,
    callUpdateDiscreteStates,
    callEnterContinuousTimeMode,
    callCompletedIntegratorStep,
    callSetTime,
    callSetContinuousStates,
    callGetContinuousStateDerivatives,
    callGetEventIndicators,
    callGetContinuousStates,
    callGetNominalsOfContinuousStates,
    callGetNumberOfEventIndicators,
    callGetNumberOfContinuousStates,
    callEnterStepMode,
    callGetOutputDerivatives,
    callDoStep,
    callActivateModelPartition,
    callCount
};

struct CallRow {
    Call call;
    const char* name;
    InstanceState permitted;
    // What this FMU does not offer, for a function it refuses wherever it is
    // allowed: named in the refusal, with the description's flag that says
    // so. Null for a function it carries out.
    const char* refused;
};

// What is refused, one text per capability.
namespace refused {
constexpr const char* fmuState = "getting and setting the FMU state (canGetAndSetFMUState=\"false\")";
constexpr const char* serialization = "serializing the FMU state (canSerializeFMUState=\"false\")";
constexpr const char* dependencies =
    "variable dependencies at run time (providesPerElementDependencies=\"false\")";
constexpr const char* directional =
    "directional derivatives (providesDirectionalDerivatives=\"false\")";
constexpr const char* adjoint = "adjoint derivatives (providesAdjointDerivatives=\"false\")";
constexpr const char* outputDerivatives = "output derivatives (maxOutputDerivativeOrder=\"0\")";
constexpr const char* configuration = "Configuration Mode (the FMU has no structural parameters)";
constexpr const char* clocks = "clocks (the FMU has none)";
constexpr const char* evaluateDiscreteStates =
    "evaluating discrete states (providesEvaluateDiscreteStates=\"false\")";
constexpr const char* eventMode = "Event Mode (hasEventMode=\"false\")";
constexpr const char* modelExchange = "Model Exchange (the FMU is for Co-Simulation only)";
constexpr const char* scheduledExecution =
    "Scheduled Execution (the FMU is for Co-Simulation only)";
}  // namespace refused

// Where a function is allowed, from the chapters on the common states and on
// Co-Simulation. Every state is FMU State Settable. Initialized is Step Mode
// here. The gets and sets of every type, Clock included, are one family; a
// get is allowed neither in Instantiated (its list of allowed calls has none,
// though its table of equations names getting start values) nor after a set
// in Step Mode. Functions allowed only in the states this FMU never enters,
// or only for another interface type, are allowed in none; the chapters name
// no state for the variable dependencies and say what they answer before and
// after initialisation, so they are allowed in every state.
constexpr CallRow callTable[callCount] = {
    {callSetDebugLogging, "fmi3SetDebugLogging", everyState, nullptr},
    {callFreeInstance, "fmi3FreeInstance", everyState, nullptr},
    {callEnterInitializationMode, "fmi3EnterInitializationMode", stateInstantiated, nullptr},
    {callExitInitializationMode, "fmi3ExitInitializationMode", stateInitializationMode, nullptr},
    {callEnterEventMode, "fmi3EnterEventMode", noState, refused::eventMode},
    {callTerminate, "fmi3Terminate", stepMode, nullptr},
    {callReset, "fmi3Reset", everyState, nullptr},
    {callGetFloat32, "fmi3GetFloat32", getStates, nullptr},
    {callGetFloat64, "fmi3GetFloat64", getStates, nullptr},
    {callGetInt8, "fmi3GetInt8", getStates, nullptr},
    {callGetUInt8, "fmi3GetUInt8", getStates, nullptr},
    {callGetInt16, "fmi3GetInt16", getStates, nullptr},
    {callGetUInt16, "fmi3GetUInt16", getStates, nullptr},
    {callGetInt32, "fmi3GetInt32", getStates, nullptr},
    {callGetUInt32, "fmi3GetUInt32", getStates, nullptr},
    {callGetInt64, "fmi3GetInt64", getStates, nullptr},
    {callGetUInt64, "fmi3GetUInt64", getStates, nullptr},
    {callGetBoolean, "fmi3GetBoolean", getStates, nullptr},
    {callGetString, "fmi3GetString", getStates, nullptr},
    {callGetBinary, "fmi3GetBinary", getStates, nullptr},
    {callGetClock, "fmi3GetClock", getStates, nullptr},
    {callSetFloat32, "fmi3SetFloat32", setStates, nullptr},
    {callSetFloat64, "fmi3SetFloat64", setStates, nullptr},
    {callSetInt8, "fmi3SetInt8", setStates, nullptr},
    {callSetUInt8, "fmi3SetUInt8", setStates, nullptr},
    {callSetInt16, "fmi3SetInt16", setStates, nullptr},
    {callSetUInt16, "fmi3SetUInt16", setStates, nullptr},
    {callSetInt32, "fmi3SetInt32", setStates, nullptr},
    {callSetUInt32, "fmi3SetUInt32", setStates, nullptr},
    {callSetInt64, "fmi3SetInt64", setStates, nullptr},
    {callSetUInt64, "fmi3SetUInt64", setStates, nullptr},
    {callSetBoolean, "fmi3SetBoolean", setStates, nullptr},
    {callSetString, "fmi3SetString", setStates, nullptr},
    {callSetBinary, "fmi3SetBinary", setStates, nullptr},
    {callSetClock, "fmi3SetClock", setStates, nullptr},
    {callGetNumberOfVariableDependencies, "fmi3GetNumberOfVariableDependencies", everyState,
     refused::dependencies},
    {callGetVariableDependencies, "fmi3GetVariableDependencies", everyState,
     refused::dependencies},
    {callGetFMUState, "fmi3GetFMUState", everyState, refused::fmuState},
    {callSetFMUState, "fmi3SetFMUState", everyState, refused::fmuState},
    {callFreeFMUState, "fmi3FreeFMUState", everyState, refused::fmuState},
    {callSerializedFMUStateSize, "fmi3SerializedFMUStateSize", everyState,
     refused::serialization},
    {callSerializeFMUState, "fmi3SerializeFMUState", everyState, refused::serialization},
    {callDeserializeFMUState, "fmi3DeserializeFMUState", everyState, refused::serialization},
    {callGetDirectionalDerivative, "fmi3GetDirectionalDerivative",
     stateInitializationMode | stepMode | stateTerminated, refused::directional},
    {callGetAdjointDerivative, "fmi3GetAdjointDerivative",
     stateInitializationMode | stepMode | stateTerminated, refused::adjoint},
    {callEnterConfigurationMode, "fmi3EnterConfigurationMode", noState, refused::configuration},
    {callExitConfigurationMode, "fmi3ExitConfigurationMode", noState, refused::configuration},
    {callGetIntervalDecimal, "fmi3GetIntervalDecimal", stateInitializationMode, refused::clocks},
    {callGetIntervalFraction, "fmi3GetIntervalFraction", stateInitializationMode,
     refused::clocks},
    {callGetShiftDecimal, "fmi3GetShiftDecimal", stateInitializationMode, refused::clocks},
    {callGetShiftFraction, "fmi3GetShiftFraction", stateInitializationMode, refused::clocks},
    {callSetIntervalDecimal, "fmi3SetIntervalDecimal", stateInitializationMode, refused::clocks},
    {callSetIntervalFraction, "fmi3SetIntervalFraction", stateInitializationMode,
     refused::clocks},
    {callSetShiftDecimal, "fmi3SetShiftDecimal", stateInitializationMode, refused::clocks},
    {callSetShiftFraction, "fmi3SetShiftFraction", stateInitializationMode, refused::clocks},
    {callEvaluateDiscreteStates, "fmi3EvaluateDiscreteStates", noState,
     refused::evaluateDiscreteStates},
    {callUpdateDiscreteStates, "fmi3UpdateDiscreteStates", noState, refused::eventMode},
    {callEnterContinuousTimeMode, "fmi3EnterContinuousTimeMode", noState, refused::modelExchange},
    {callCompletedIntegratorStep, "fmi3CompletedIntegratorStep", noState, refused::modelExchange},
    {callSetTime, "fmi3SetTime", noState, refused::modelExchange},
    {callSetContinuousStates, "fmi3SetContinuousStates", noState, refused::modelExchange},
    {callGetContinuousStateDerivatives, "fmi3GetContinuousStateDerivatives", noState,
     refused::modelExchange},
    {callGetEventIndicators, "fmi3GetEventIndicators", noState, refused::modelExchange},
    {callGetContinuousStates, "fmi3GetContinuousStates", noState, refused::modelExchange},
    {callGetNominalsOfContinuousStates, "fmi3GetNominalsOfContinuousStates", noState,
     refused::modelExchange},
    {callGetNumberOfEventIndicators, "fmi3GetNumberOfEventIndicators", noState,
     refused::modelExchange},
    {callGetNumberOfContinuousStates, "fmi3GetNumberOfContinuousStates", noState,
     refused::modelExchange},
    // Step Mode is entered this way from Event Mode only.
    {callEnterStepMode, "fmi3EnterStepMode", noState, refused::eventMode},
    {callGetOutputDerivatives, "fmi3GetOutputDerivatives", stepMode | stateTerminated,
     refused::outputDerivatives},
    {callDoStep, "fmi3DoStep", stepMode, nullptr},
    {callActivateModelPartition, "fmi3ActivateModelPartition", noState,
     refused::scheduledExecution},
};

constexpr bool rowsInCallOrder() {
    for (int i = 0; i < callCount; ++i)
        if (callTable[i].call != i)
            return false;
    return true;
}
static_assert(rowsInCallOrder(), "the state table's rows are not in the order of Call");

BRIMGATE_HIDDEN_END

#endif
