// The 75 functions the library exports, the FMI 3.0 functions the standard
// declares, and nothing else. A host that compiles the sources itself may
// define FMI3_FUNCTION_PREFIX (to the model identifier and an underscore,
// say) to give every one of them that prefix, so that several FMUs link into
// one program, as the standard lets source FMUs do; without it, or defined
// empty, they keep their plain names.
//
// The declarations use type names only: a test compiles them once more after
// the standard's headers (then in place of ours), where each must agree with
// the standard's declaration of that function or the test does not compile.
#ifndef BRIMGATE_FMI3_EXPORTS_H
#define BRIMGATE_FMI3_EXPORTS_H

#include "platform.h"

// The standard's headers, where a test has included them, stand in for ours.
#ifndef fmi3FunctionTypes_h
#include "fmi3_types.h"
#endif

#ifdef FMI3_FUNCTION_PREFIX
// Two steps, so that the prefix macro is expanded before it is pasted.
#define BRIMGATE_FMI3_JOIN(prefix, name) prefix##name
// Has no ## of its own, which is what lets its arguments expand first. Pasting here directly would
// give the literal name FMI3_FUNCTION_PREFIXfmi3DoStep for each model.
#define BRIMGATE_FMI3_PASTE(prefix, name) BRIMGATE_FMI3_JOIN(prefix, name)
// With the prefix defined as Pump_, fmi3DoStep passes through PASTE and JOIN and comes out as
// Pump_fmi3DoStep. With the prefix defined empty, the paste has nothing on its left and yields
// plain fmi3DoStep.
#define BRIMGATE_FMI3_PREFIXED(name) BRIMGATE_FMI3_PASTE(FMI3_FUNCTION_PREFIX, name)
// Each name is a macro that mentions itself, which does not recurse: the preprocessor leaves a
// name alone inside its own expansion. From here on, declarations, definitions and calls are
// renamed together, so a source must include this header before it defines any of these functions.
// Text in string literals keeps the plain name.
#define fmi3GetVersion                         BRIMGATE_FMI3_PREFIXED(fmi3GetVersion)
#define fmi3SetDebugLogging                    BRIMGATE_FMI3_PREFIXED(fmi3SetDebugLogging)
#define fmi3InstantiateModelExchange           BRIMGATE_FMI3_PREFIXED(fmi3InstantiateModelExchange)
#define fmi3InstantiateCoSimulation            BRIMGATE_FMI3_PREFIXED(fmi3InstantiateCoSimulation)
#define fmi3InstantiateScheduledExecution      BRIMGATE_FMI3_PREFIXED(fmi3InstantiateScheduledExecution)
#define fmi3FreeInstance                       BRIMGATE_FMI3_PREFIXED(fmi3FreeInstance)
#define fmi3EnterInitializationMode            BRIMGATE_FMI3_PREFIXED(fmi3EnterInitializationMode)
#define fmi3ExitInitializationMode             BRIMGATE_FMI3_PREFIXED(fmi3ExitInitializationMode)
#define fmi3EnterEventMode                     BRIMGATE_FMI3_PREFIXED(fmi3EnterEventMode)
#define fmi3Terminate                          BRIMGATE_FMI3_PREFIXED(fmi3Terminate)
#define fmi3Reset                              BRIMGATE_FMI3_PREFIXED(fmi3Reset)
// Only whole tokens are replaced, so the type fmi3GetFloat32TYPE in the declaration below stays as
// it is while the function name beside it gets the prefix.
#define fmi3GetFloat32                         BRIMGATE_FMI3_PREFIXED(fmi3GetFloat32)
#define fmi3GetFloat64                         BRIMGATE_FMI3_PREFIXED(fmi3GetFloat64)
#define fmi3GetInt8                            BRIMGATE_FMI3_PREFIXED(fmi3GetInt8)
#define fmi3GetUInt8                           BRIMGATE_FMI3_PREFIXED(fmi3GetUInt8)
#define fmi3GetInt16                           BRIMGATE_FMI3_PREFIXED(fmi3GetInt16)
#define fmi3GetUInt16                          BRIMGATE_FMI3_PREFIXED(fmi3GetUInt16)
#define fmi3GetInt32                           BRIMGATE_FMI3_PREFIXED(fmi3GetInt32)
#define fmi3GetUInt32                          BRIMGATE_FMI3_PREFIXED(fmi3GetUInt32)
#define fmi3GetInt64                           BRIMGATE_FMI3_PREFIXED(fmi3GetInt64)
#define fmi3GetUInt64                          BRIMGATE_FMI3_PREFIXED(fmi3GetUInt64)
#define fmi3GetBoolean                         BRIMGATE_FMI3_PREFIXED(fmi3GetBoolean)
#define fmi3GetString                          BRIMGATE_FMI3_PREFIXED(fmi3GetString)
#define fmi3GetBinary                          BRIMGATE_FMI3_PREFIXED(fmi3GetBinary)
#define fmi3GetClock                           BRIMGATE_FMI3_PREFIXED(fmi3GetClock)
#define fmi3SetFloat32                         BRIMGATE_FMI3_PREFIXED(fmi3SetFloat32)
#define fmi3SetFloat64                         BRIMGATE_FMI3_PREFIXED(fmi3SetFloat64)
#define fmi3SetInt8                            BRIMGATE_FMI3_PREFIXED(fmi3SetInt8)
#define fmi3SetUInt8                           BRIMGATE_FMI3_PREFIXED(fmi3SetUInt8)
#define fmi3SetInt16                           BRIMGATE_FMI3_PREFIXED(fmi3SetInt16)
#define fmi3SetUInt16                          BRIMGATE_FMI3_PREFIXED(fmi3SetUInt16)
#define fmi3SetInt32                           BRIMGATE_FMI3_PREFIXED(fmi3SetInt32)
#define fmi3SetUInt32                          BRIMGATE_FMI3_PREFIXED(fmi3SetUInt32)
#define fmi3SetInt64                           BRIMGATE_FMI3_PREFIXED(fmi3SetInt64)
#define fmi3SetUInt64                          BRIMGATE_FMI3_PREFIXED(fmi3SetUInt64)
#define fmi3SetBoolean                         BRIMGATE_FMI3_PREFIXED(fmi3SetBoolean)
#define fmi3SetString                          BRIMGATE_FMI3_PREFIXED(fmi3SetString)
#define fmi3SetBinary                          BRIMGATE_FMI3_PREFIXED(fmi3SetBinary)
#define fmi3SetClock                           BRIMGATE_FMI3_PREFIXED(fmi3SetClock)
// The list follows the order of the declarations below, one line for each. A function declared
// there but left out here would still compile, yet keep its plain name and clash when two prefixed
// FMUs are linked into one program.
#define fmi3GetNumberOfVariableDependencies    BRIMGATE_FMI3_PREFIXED(fmi3GetNumberOfVariableDependencies)
#define fmi3GetVariableDependencies            BRIMGATE_FMI3_PREFIXED(fmi3GetVariableDependencies)
#define fmi3GetFMUState                        BRIMGATE_FMI3_PREFIXED(fmi3GetFMUState)
#define fmi3SetFMUState                        BRIMGATE_FMI3_PREFIXED(fmi3SetFMUState)
#define fmi3FreeFMUState                       BRIMGATE_FMI3_PREFIXED(fmi3FreeFMUState)
#define fmi3SerializedFMUStateSize             BRIMGATE_FMI3_PREFIXED(fmi3SerializedFMUStateSize)
#define fmi3SerializeFMUState                  BRIMGATE_FMI3_PREFIXED(fmi3SerializeFMUState)
#define fmi3DeserializeFMUState                BRIMGATE_FMI3_PREFIXED(fmi3DeserializeFMUState)
#define fmi3GetDirectionalDerivative           BRIMGATE_FMI3_PREFIXED(fmi3GetDirectionalDerivative)
#define fmi3GetAdjointDerivative               BRIMGATE_FMI3_PREFIXED(fmi3GetAdjointDerivative)
#define fmi3EnterConfigurationMode             BRIMGATE_FMI3_PREFIXED(fmi3EnterConfigurationMode)
#define fmi3ExitConfigurationMode              BRIMGATE_FMI3_PREFIXED(fmi3ExitConfigurationMode)
#define fmi3GetIntervalDecimal                 BRIMGATE_FMI3_PREFIXED(fmi3GetIntervalDecimal)
#define fmi3GetIntervalFraction                BRIMGATE_FMI3_PREFIXED(fmi3GetIntervalFraction)
#define fmi3GetShiftDecimal                    BRIMGATE_FMI3_PREFIXED(fmi3GetShiftDecimal)
#define fmi3GetShiftFraction                   BRIMGATE_FMI3_PREFIXED(fmi3GetShiftFraction)
#define fmi3SetIntervalDecimal                 BRIMGATE_FMI3_PREFIXED(fmi3SetIntervalDecimal)
#define fmi3SetIntervalFraction                BRIMGATE_FMI3_PREFIXED(fmi3SetIntervalFraction)
#define fmi3SetShiftDecimal                    BRIMGATE_FMI3_PREFIXED(fmi3SetShiftDecimal)
#define fmi3SetShiftFraction                   BRIMGATE_FMI3_PREFIXED(fmi3SetShiftFraction)
#define fmi3EvaluateDiscreteStates             BRIMGATE_FMI3_PREFIXED(fmi3EvaluateDiscreteStates)
#define fmi3UpdateDiscreteStates               BRIMGATE_FMI3_PREFIXED(fmi3UpdateDiscreteStates)
#define fmi3EnterContinuousTimeMode            BRIMGATE_FMI3_PREFIXED(fmi3EnterContinuousTimeMode)
#define fmi3CompletedIntegratorStep            BRIMGATE_FMI3_PREFIXED(fmi3CompletedIntegratorStep)
#define fmi3SetTime                            BRIMGATE_FMI3_PREFIXED(fmi3SetTime)
#define fmi3SetContinuousStates                BRIMGATE_FMI3_PREFIXED(fmi3SetContinuousStates)
#define fmi3GetContinuousStateDerivatives      BRIMGATE_FMI3_PREFIXED(fmi3GetContinuousStateDerivatives)
#define fmi3GetEventIndicators                 BRIMGATE_FMI3_PREFIXED(fmi3GetEventIndicators)
#define fmi3GetContinuousStates                BRIMGATE_FMI3_PREFIXED(fmi3GetContinuousStates)
#define fmi3GetNominalsOfContinuousStates      BRIMGATE_FMI3_PREFIXED(fmi3GetNominalsOfContinuousStates)
#define fmi3GetNumberOfEventIndicators         BRIMGATE_FMI3_PREFIXED(fmi3GetNumberOfEventIndicators)
#define fmi3GetNumberOfContinuousStates        BRIMGATE_FMI3_PREFIXED(fmi3GetNumberOfContinuousStates)
#define fmi3EnterStepMode                      BRIMGATE_FMI3_PREFIXED(fmi3EnterStepMode)
#define fmi3GetOutputDerivatives               BRIMGATE_FMI3_PREFIXED(fmi3GetOutputDerivatives)
#define fmi3DoStep                             BRIMGATE_FMI3_PREFIXED(fmi3DoStep)
#define fmi3ActivateModelPartition             BRIMGATE_FMI3_PREFIXED(fmi3ActivateModelPartition)
#endif

extern "C" {

// The TYPE names are function types, so each line declares a function and not a variable. A
// definition cannot be written this way and has to spell out its parameters; since these have C
// linkage, one whose parameters differ is a compile error where this header is seen, not a silent
// overload.
BRIMGATE_EXPORT fmi3GetVersionTYPE fmi3GetVersion;
BRIMGATE_EXPORT fmi3SetDebugLoggingTYPE fmi3SetDebugLogging;
// The three instantiate functions differ in the interface they open, but each returns an instance,
// or null on failure, that the host later gives to fmi3FreeInstance.
BRIMGATE_EXPORT fmi3InstantiateModelExchangeTYPE fmi3InstantiateModelExchange;
BRIMGATE_EXPORT fmi3InstantiateCoSimulationTYPE fmi3InstantiateCoSimulation;
BRIMGATE_EXPORT fmi3InstantiateScheduledExecutionTYPE fmi3InstantiateScheduledExecution;
BRIMGATE_EXPORT fmi3FreeInstanceTYPE fmi3FreeInstance;
BRIMGATE_EXPORT fmi3EnterInitializationModeTYPE fmi3EnterInitializationMode;
BRIMGATE_EXPORT fmi3ExitInitializationModeTYPE fmi3ExitInitializationMode;
BRIMGATE_EXPORT fmi3EnterEventModeTYPE fmi3EnterEventMode;
BRIMGATE_EXPORT fmi3TerminateTYPE fmi3Terminate;
BRIMGATE_EXPORT fmi3ResetTYPE fmi3Reset;
// The numeric gets and sets take two counts, one of references and one of values, because a
// variable may be an array. A scalar and an array of three read together make 2 references and 4
// values.
BRIMGATE_EXPORT fmi3GetFloat32TYPE fmi3GetFloat32;
BRIMGATE_EXPORT fmi3GetFloat64TYPE fmi3GetFloat64;
BRIMGATE_EXPORT fmi3GetInt8TYPE fmi3GetInt8;
BRIMGATE_EXPORT fmi3GetUInt8TYPE fmi3GetUInt8;
BRIMGATE_EXPORT fmi3GetInt16TYPE fmi3GetInt16;
BRIMGATE_EXPORT fmi3GetUInt16TYPE fmi3GetUInt16;
BRIMGATE_EXPORT fmi3GetInt32TYPE fmi3GetInt32;
BRIMGATE_EXPORT fmi3GetUInt32TYPE fmi3GetUInt32;
BRIMGATE_EXPORT fmi3GetInt64TYPE fmi3GetInt64;
BRIMGATE_EXPORT fmi3GetUInt64TYPE fmi3GetUInt64;
BRIMGATE_EXPORT fmi3GetBooleanTYPE fmi3GetBoolean;
// The host receives pointers to memory the FMU owns, so it must copy a text it wants to keep
// before it calls the FMU again. The same holds for fmi3GetBinary, which also reports a size for
// each value since the bytes have no terminator.
BRIMGATE_EXPORT fmi3GetStringTYPE fmi3GetString;
BRIMGATE_EXPORT fmi3GetBinaryTYPE fmi3GetBinary;
// Clocks are scalar, so this and fmi3SetClock take no separate count of values: there is one for
// each reference.
BRIMGATE_EXPORT fmi3GetClockTYPE fmi3GetClock;
BRIMGATE_EXPORT fmi3SetFloat32TYPE fmi3SetFloat32;
BRIMGATE_EXPORT fmi3SetFloat64TYPE fmi3SetFloat64;
BRIMGATE_EXPORT fmi3SetInt8TYPE fmi3SetInt8;
BRIMGATE_EXPORT fmi3SetUInt8TYPE fmi3SetUInt8;
BRIMGATE_EXPORT fmi3SetInt16TYPE fmi3SetInt16;
BRIMGATE_EXPORT fmi3SetUInt16TYPE fmi3SetUInt16;
BRIMGATE_EXPORT fmi3SetInt32TYPE fmi3SetInt32;
BRIMGATE_EXPORT fmi3SetUInt32TYPE fmi3SetUInt32;
BRIMGATE_EXPORT fmi3SetInt64TYPE fmi3SetInt64;
BRIMGATE_EXPORT fmi3SetUInt64TYPE fmi3SetUInt64;
BRIMGATE_EXPORT fmi3SetBooleanTYPE fmi3SetBoolean;
BRIMGATE_EXPORT fmi3SetStringTYPE fmi3SetString;
BRIMGATE_EXPORT fmi3SetBinaryTYPE fmi3SetBinary;
BRIMGATE_EXPORT fmi3SetClockTYPE fmi3SetClock;
// Called first to learn how many entries the arrays given to fmi3GetVariableDependencies must
// hold.
BRIMGATE_EXPORT fmi3GetNumberOfVariableDependenciesTYPE fmi3GetNumberOfVariableDependencies;
BRIMGATE_EXPORT fmi3GetVariableDependenciesTYPE fmi3GetVariableDependencies;
// The saved state belongs to the FMU that made it: the host holds only a handle and returns it
// through fmi3FreeFMUState.
BRIMGATE_EXPORT fmi3GetFMUStateTYPE fmi3GetFMUState;
BRIMGATE_EXPORT fmi3SetFMUStateTYPE fmi3SetFMUState;
BRIMGATE_EXPORT fmi3FreeFMUStateTYPE fmi3FreeFMUState;
// Gives the byte count for the buffer that fmi3SerializeFMUState fills. fmi3DeserializeFMUState
// turns such bytes back into a state handle, which needs freeing like any other.
BRIMGATE_EXPORT fmi3SerializedFMUStateSizeTYPE fmi3SerializedFMUStateSize;
BRIMGATE_EXPORT fmi3SerializeFMUStateTYPE fmi3SerializeFMUState;
BRIMGATE_EXPORT fmi3DeserializeFMUStateTYPE fmi3DeserializeFMUState;
// Multiplies the Jacobian by a seed on the knowns, where fmi3GetAdjointDerivative multiplies its
// transpose by a seed on the unknowns, so the array lengths swap. With 2 scalar unknowns and 3
// scalar knowns, this one takes 3 seeds and gives 2 sensitivities; the adjoint takes 2 and gives
// 3.
BRIMGATE_EXPORT fmi3GetDirectionalDerivativeTYPE fmi3GetDirectionalDerivative;
BRIMGATE_EXPORT fmi3GetAdjointDerivativeTYPE fmi3GetAdjointDerivative;
BRIMGATE_EXPORT fmi3EnterConfigurationModeTYPE fmi3EnterConfigurationMode;
BRIMGATE_EXPORT fmi3ExitConfigurationModeTYPE fmi3ExitConfigurationMode;
// Clock intervals and shifts come in two forms: decimal as a floating-point number of seconds,
// fraction as a counter over a resolution. A quarter second is 0.25 in one and 1 over 4 in the
// other; the fraction also keeps values such as 1 over 3 exact.
BRIMGATE_EXPORT fmi3GetIntervalDecimalTYPE fmi3GetIntervalDecimal;
BRIMGATE_EXPORT fmi3GetIntervalFractionTYPE fmi3GetIntervalFraction;
BRIMGATE_EXPORT fmi3GetShiftDecimalTYPE fmi3GetShiftDecimal;
BRIMGATE_EXPORT fmi3GetShiftFractionTYPE fmi3GetShiftFraction;
BRIMGATE_EXPORT fmi3SetIntervalDecimalTYPE fmi3SetIntervalDecimal;
BRIMGATE_EXPORT fmi3SetIntervalFractionTYPE fmi3SetIntervalFraction;
BRIMGATE_EXPORT fmi3SetShiftDecimalTYPE fmi3SetShiftDecimal;
BRIMGATE_EXPORT fmi3SetShiftFractionTYPE fmi3SetShiftFraction;
BRIMGATE_EXPORT fmi3EvaluateDiscreteStatesTYPE fmi3EvaluateDiscreteStates;
// One call may not settle an event: the host repeats it while the function reports that the
// discrete states still need an update, and only then leaves event mode.
BRIMGATE_EXPORT fmi3UpdateDiscreteStatesTYPE fmi3UpdateDiscreteStates;
BRIMGATE_EXPORT fmi3EnterContinuousTimeModeTYPE fmi3EnterContinuousTimeMode;
BRIMGATE_EXPORT fmi3CompletedIntegratorStepTYPE fmi3CompletedIntegratorStep;
BRIMGATE_EXPORT fmi3SetTimeTYPE fmi3SetTime;
BRIMGATE_EXPORT fmi3SetContinuousStatesTYPE fmi3SetContinuousStates;
// This and the calls around it exchange whole vectors without value references, so position alone
// identifies a state or an indicator. The lengths come from fmi3GetNumberOfContinuousStates and
// fmi3GetNumberOfEventIndicators.
BRIMGATE_EXPORT fmi3GetContinuousStateDerivativesTYPE fmi3GetContinuousStateDerivatives;
BRIMGATE_EXPORT fmi3GetEventIndicatorsTYPE fmi3GetEventIndicators;
BRIMGATE_EXPORT fmi3GetContinuousStatesTYPE fmi3GetContinuousStates;
BRIMGATE_EXPORT fmi3GetNominalsOfContinuousStatesTYPE fmi3GetNominalsOfContinuousStates;
BRIMGATE_EXPORT fmi3GetNumberOfEventIndicatorsTYPE fmi3GetNumberOfEventIndicators;
BRIMGATE_EXPORT fmi3GetNumberOfContinuousStatesTYPE fmi3GetNumberOfContinuousStates;
BRIMGATE_EXPORT fmi3EnterStepModeTYPE fmi3EnterStepMode;
BRIMGATE_EXPORT fmi3GetOutputDerivativesTYPE fmi3GetOutputDerivatives;
// Unlike its FMI 2 counterpart, it reports through output arguments whether an event needs
// handling, whether the simulation should end, whether it returned early and the time it reached,
// so no separate status queries are declared here.
BRIMGATE_EXPORT fmi3DoStepTYPE fmi3DoStep;
// Used by scheduled execution in place of fmi3DoStep: the host names a clock and an activation
// time, and the partition tied to that clock runs.
BRIMGATE_EXPORT fmi3ActivateModelPartitionTYPE fmi3ActivateModelPartition;

}

#endif
