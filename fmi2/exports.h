// The 42 names the library exports, and nothing else: the FMI 2.0
// co-simulation functions, the model's hooks, two helpers and one data
// object. A host that compiles the sources itself may define
// FMI2_FUNCTION_PREFIX (to the model identifier and an underscore, say) to
// give every one of them that prefix, so that several FMUs link into one
// program, as the standard lets source FMUs do; without it they keep their
// plain names.
#ifndef BRIMGATE_EXPORTS_H
#define BRIMGATE_EXPORTS_H

#include "fmi2_types.h"
#include "platform.h"

#ifdef FMI2_FUNCTION_PREFIX
// Two steps, so that the prefix macro is expanded before it is pasted.
#define BRIMGATE_JOIN(prefix, name) prefix##name
#define BRIMGATE_PASTE(prefix, name) BRIMGATE_JOIN(prefix, name)
#define BRIMGATE_PREFIXED(name) BRIMGATE_PASTE(FMI2_FUNCTION_PREFIX, name)
#define fmi2GetTypesPlatform         BRIMGATE_PREFIXED(fmi2GetTypesPlatform)
#define fmi2GetVersion               BRIMGATE_PREFIXED(fmi2GetVersion)
#define fmi2SetDebugLogging          BRIMGATE_PREFIXED(fmi2SetDebugLogging)
#define fmi2Instantiate              BRIMGATE_PREFIXED(fmi2Instantiate)
#define fmi2FreeInstance             BRIMGATE_PREFIXED(fmi2FreeInstance)
#define fmi2SetupExperiment          BRIMGATE_PREFIXED(fmi2SetupExperiment)
#define fmi2EnterInitializationMode  BRIMGATE_PREFIXED(fmi2EnterInitializationMode)
#define fmi2ExitInitializationMode   BRIMGATE_PREFIXED(fmi2ExitInitializationMode)
#define fmi2Terminate                BRIMGATE_PREFIXED(fmi2Terminate)
#define fmi2Reset                    BRIMGATE_PREFIXED(fmi2Reset)
#define fmi2GetReal                  BRIMGATE_PREFIXED(fmi2GetReal)
#define fmi2GetInteger               BRIMGATE_PREFIXED(fmi2GetInteger)
#define fmi2GetBoolean               BRIMGATE_PREFIXED(fmi2GetBoolean)
#define fmi2GetString                BRIMGATE_PREFIXED(fmi2GetString)
#define fmi2SetReal                  BRIMGATE_PREFIXED(fmi2SetReal)
#define fmi2SetInteger               BRIMGATE_PREFIXED(fmi2SetInteger)
#define fmi2SetBoolean               BRIMGATE_PREFIXED(fmi2SetBoolean)
#define fmi2SetString                BRIMGATE_PREFIXED(fmi2SetString)
#define fmi2GetFMUstate              BRIMGATE_PREFIXED(fmi2GetFMUstate)
#define fmi2SetFMUstate              BRIMGATE_PREFIXED(fmi2SetFMUstate)
#define fmi2FreeFMUstate             BRIMGATE_PREFIXED(fmi2FreeFMUstate)
#define fmi2SerializedFMUstateSize   BRIMGATE_PREFIXED(fmi2SerializedFMUstateSize)
#define fmi2SerializeFMUstate        BRIMGATE_PREFIXED(fmi2SerializeFMUstate)
#define fmi2DeSerializeFMUstate      BRIMGATE_PREFIXED(fmi2DeSerializeFMUstate)
#define fmi2GetDirectionalDerivative BRIMGATE_PREFIXED(fmi2GetDirectionalDerivative)
#define fmi2SetRealInputDerivatives  BRIMGATE_PREFIXED(fmi2SetRealInputDerivatives)
#define fmi2GetRealOutputDerivatives BRIMGATE_PREFIXED(fmi2GetRealOutputDerivatives)
#define fmi2DoStep                   BRIMGATE_PREFIXED(fmi2DoStep)
#define fmi2CancelStep               BRIMGATE_PREFIXED(fmi2CancelStep)
#define fmi2GetStatus                BRIMGATE_PREFIXED(fmi2GetStatus)
#define fmi2GetRealStatus            BRIMGATE_PREFIXED(fmi2GetRealStatus)
#define fmi2GetIntegerStatus         BRIMGATE_PREFIXED(fmi2GetIntegerStatus)
#define fmi2GetBooleanStatus         BRIMGATE_PREFIXED(fmi2GetBooleanStatus)
#define fmi2GetStringStatus          BRIMGATE_PREFIXED(fmi2GetStringStatus)
#define isCategoryLogged             BRIMGATE_PREFIXED(isCategoryLogged)
#define setString                    BRIMGATE_PREFIXED(setString)
#define setStartValues               BRIMGATE_PREFIXED(setStartValues)
#define calculateValues              BRIMGATE_PREFIXED(calculateValues)
#define getReal                      BRIMGATE_PREFIXED(getReal)
#define eventUpdate                  BRIMGATE_PREFIXED(eventUpdate)
#define fmi2DoStepInternal           BRIMGATE_PREFIXED(fmi2DoStepInternal)
#define vrStates                     BRIMGATE_PREFIXED(vrStates)
#endif

struct ComponentInstance;

extern "C" {

BRIMGATE_EXPORT fmi2GetTypesPlatformTYPE fmi2GetTypesPlatform;
BRIMGATE_EXPORT fmi2GetVersionTYPE fmi2GetVersion;
BRIMGATE_EXPORT fmi2SetDebugLoggingTYPE fmi2SetDebugLogging;
BRIMGATE_EXPORT fmi2InstantiateTYPE fmi2Instantiate;
BRIMGATE_EXPORT fmi2FreeInstanceTYPE fmi2FreeInstance;
BRIMGATE_EXPORT fmi2SetupExperimentTYPE fmi2SetupExperiment;
BRIMGATE_EXPORT fmi2EnterInitializationModeTYPE fmi2EnterInitializationMode;
BRIMGATE_EXPORT fmi2ExitInitializationModeTYPE fmi2ExitInitializationMode;
BRIMGATE_EXPORT fmi2TerminateTYPE fmi2Terminate;
BRIMGATE_EXPORT fmi2ResetTYPE fmi2Reset;
BRIMGATE_EXPORT fmi2GetRealTYPE fmi2GetReal;
BRIMGATE_EXPORT fmi2GetIntegerTYPE fmi2GetInteger;
BRIMGATE_EXPORT fmi2GetBooleanTYPE fmi2GetBoolean;
BRIMGATE_EXPORT fmi2GetStringTYPE fmi2GetString;
BRIMGATE_EXPORT fmi2SetRealTYPE fmi2SetReal;
BRIMGATE_EXPORT fmi2SetIntegerTYPE fmi2SetInteger;
BRIMGATE_EXPORT fmi2SetBooleanTYPE fmi2SetBoolean;
BRIMGATE_EXPORT fmi2SetStringTYPE fmi2SetString;
BRIMGATE_EXPORT fmi2GetFMUstateTYPE fmi2GetFMUstate;
BRIMGATE_EXPORT fmi2SetFMUstateTYPE fmi2SetFMUstate;
BRIMGATE_EXPORT fmi2FreeFMUstateTYPE fmi2FreeFMUstate;
BRIMGATE_EXPORT fmi2SerializedFMUstateSizeTYPE fmi2SerializedFMUstateSize;
BRIMGATE_EXPORT fmi2SerializeFMUstateTYPE fmi2SerializeFMUstate;
BRIMGATE_EXPORT fmi2DeSerializeFMUstateTYPE fmi2DeSerializeFMUstate;
BRIMGATE_EXPORT fmi2GetDirectionalDerivativeTYPE fmi2GetDirectionalDerivative;
BRIMGATE_EXPORT fmi2SetRealInputDerivativesTYPE fmi2SetRealInputDerivatives;
BRIMGATE_EXPORT fmi2GetRealOutputDerivativesTYPE fmi2GetRealOutputDerivatives;
BRIMGATE_EXPORT fmi2DoStepTYPE fmi2DoStep;
BRIMGATE_EXPORT fmi2CancelStepTYPE fmi2CancelStep;
BRIMGATE_EXPORT fmi2GetStatusTYPE fmi2GetStatus;
BRIMGATE_EXPORT fmi2GetRealStatusTYPE fmi2GetRealStatus;
BRIMGATE_EXPORT fmi2GetIntegerStatusTYPE fmi2GetIntegerStatus;
BRIMGATE_EXPORT fmi2GetBooleanStatusTYPE fmi2GetBooleanStatus;
BRIMGATE_EXPORT fmi2GetStringStatusTYPE fmi2GetStringStatus;

// Called by nobody but a host that wants to. The layer calls what lies
// behind them instead (the model's functions, isLogged, the string set), so
// that no host's function of the same name can stand in for them.
BRIMGATE_EXPORT int isCategoryLogged(const ComponentInstance* comp, int categoryIndex);
BRIMGATE_EXPORT fmi2Status setString(fmi2Component c, fmi2ValueReference vr, fmi2String value);
BRIMGATE_EXPORT void setStartValues(ComponentInstance* comp);
BRIMGATE_EXPORT void calculateValues(ComponentInstance* comp);
BRIMGATE_EXPORT fmi2Real getReal(ComponentInstance* comp, fmi2ValueReference vr);
BRIMGATE_EXPORT void eventUpdate(ComponentInstance* comp, fmi2EventInfo* eventInfo,
                                 fmi2Integer isTimeEvent);
BRIMGATE_EXPORT fmi2Status fmi2DoStepInternal(ComponentInstance* comp,
                                              fmi2Real currentCommunicationPoint,
                                              fmi2Real communicationStepSize,
                                              fmi2Boolean noSetFMUStatePriorToCurrentPoint);

// Exported for hosts that inspect it; nothing reads or writes it.
BRIMGATE_EXPORT extern fmi2ValueReference vrStates;
}

#endif
