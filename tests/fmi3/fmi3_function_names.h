// The names of the 75 FMI 3.0 functions, for the tests to list, look up and
// declare. Needs no header: the declarations test includes it after the
// standard's headers.
#ifndef BRIMGATE_TESTS_FMI3_FUNCTION_NAMES_H
#define BRIMGATE_TESTS_FMI3_FUNCTION_NAMES_H

// The functions of fmi3Functions.h, in its order.
#define BRIMGATE_FMI3_FUNCTIONS(X) \
    X(fmi3GetVersion) X(fmi3SetDebugLogging) X(fmi3InstantiateModelExchange)                      \
    X(fmi3InstantiateCoSimulation) X(fmi3InstantiateScheduledExecution) X(fmi3FreeInstance)       \
    X(fmi3EnterInitializationMode) X(fmi3ExitInitializationMode) X(fmi3EnterEventMode)            \
    X(fmi3Terminate) X(fmi3Reset) X(fmi3GetFloat32) X(fmi3GetFloat64) X(fmi3GetInt8)              \
    X(fmi3GetUInt8) X(fmi3GetInt16) X(fmi3GetUInt16) X(fmi3GetInt32) X(fmi3GetUInt32)             \
    X(fmi3GetInt64) X(fmi3GetUInt64) X(fmi3GetBoolean) X(fmi3GetString) X(fmi3GetBinary)          \
    X(fmi3GetClock) X(fmi3SetFloat32) X(fmi3SetFloat64) X(fmi3SetInt8) X(fmi3SetUInt8)            \
    X(fmi3SetInt16) X(fmi3SetUInt16) X(fmi3SetInt32) X(fmi3SetUInt32) X(fmi3SetInt64)             \
    X(fmi3SetUInt64) X(fmi3SetBoolean) X(fmi3SetString) X(fmi3SetBinary) X(fmi3SetClock)          \
    X(fmi3GetNumberOfVariableDependencies) X(fmi3GetVariableDependencies) X(fmi3GetFMUState)      \
    X(fmi3SetFMUState) X(fmi3FreeFMUState) X(fmi3SerializedFMUStateSize)                          \
    X(fmi3SerializeFMUState) X(fmi3DeserializeFMUState) X(fmi3GetDirectionalDerivative)           \
    X(fmi3GetAdjointDerivative) X(fmi3EnterConfigurationMode) X(fmi3ExitConfigurationMode)        \
    X(fmi3GetIntervalDecimal) X(fmi3GetIntervalFraction) X(fmi3GetShiftDecimal)                   \
    X(fmi3GetShiftFraction) X(fmi3SetIntervalDecimal) X(fmi3SetIntervalFraction)                  \
    X(fmi3SetShiftDecimal) X(fmi3SetShiftFraction) X(fmi3EvaluateDiscreteStates)                  \
    X(fmi3UpdateDiscreteStates) X(fmi3EnterContinuousTimeMode) X(fmi3CompletedIntegratorStep)     \
    X(fmi3SetTime) X(fmi3SetContinuousStates) X(fmi3GetContinuousStateDerivatives)                \
    X(fmi3GetEventIndicators) X(fmi3GetContinuousStates) X(fmi3GetNominalsOfContinuousStates)     \
    X(fmi3GetNumberOfEventIndicators) X(fmi3GetNumberOfContinuousStates) X(fmi3EnterStepMode)     \
    X(fmi3GetOutputDerivatives) X(fmi3DoStep) X(fmi3ActivateModelPartition)

// Turns each listed name into +1 and ignores the name itself, so the list becomes a sum the
// compiler can work out. A list of three names would give 0 +1 +1 +1, which is 3.
#define BRIMGATE_FMI3_COUNT(name) +1
// The leading 0 keeps the expression valid for an empty list as well. Being constexpr, the count
// is known while compiling, as the static_assert below needs, and it has internal linkage, so
// several test sources can include this header without a clash at link time.
constexpr int fmi3FunctionCount = 0 BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_COUNT);
#undef BRIMGATE_FMI3_COUNT
// Stops the build when a name is added or dropped and the total moves away from 75. The number
// alone is checked here: a name listed twice in place of another still gives 75, and it is the
// exports tests that compare the names themselves with those the library defines.
static_assert(fmi3FunctionCount == 75, "fmi3Functions.h declares 75 functions");

#endif
