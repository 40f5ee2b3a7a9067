// The level switch: what makes this FMU this model. The generic FMI layer
// takes its variable counts, GUID and hooks from here.
#ifndef BRIMGATE_MODEL_H
#define BRIMGATE_MODEL_H

#include "instance.h"

// The build reads the GUID from this line to write modelDescription.xml,
// so the two cannot drift apart.
inline constexpr char modelGuid[] = "{ad87a002-eace-433b-ac13-eefb2e6036b4}";

inline constexpr fmi2ValueReference realCount = 4;
inline constexpr fmi2ValueReference integerCount = 1;
inline constexpr fmi2ValueReference booleanCount = 5;
inline constexpr fmi2ValueReference stringCount = 1;
inline constexpr fmi2ValueReference eventIndicatorCount = 0;

inline constexpr fmi2ValueReference vrUpperThreshold = 0;  // real
inline constexpr fmi2ValueReference vrLowerThreshold = 1;  // real
inline constexpr fmi2ValueReference vrLevel = 3;           // real
inline constexpr fmi2ValueReference vrSwitchOutput = 4;    // boolean

extern "C" {

// Exported for hosts that inspect it; nothing reads or writes it.
BRIMGATE_EXPORT extern fmi2ValueReference vrStates;

// Hooks called by the FMI layer at fixed points of an instance's life.
BRIMGATE_EXPORT void setStartValues(ComponentInstance* comp);
BRIMGATE_EXPORT void calculateValues(ComponentInstance* comp);
BRIMGATE_EXPORT fmi2Real getReal(ComponentInstance* comp, fmi2ValueReference vr);
BRIMGATE_EXPORT void eventUpdate(ComponentInstance* comp, fmi2EventInfo* eventInfo,
                                 fmi2Integer isTimeEvent);

// One communication step of the model, after fmi2DoStep has accepted it.
BRIMGATE_EXPORT fmi2Status fmi2DoStepInternal(ComponentInstance* comp,
                                              fmi2Real currentCommunicationPoint,
                                              fmi2Real communicationStepSize,
                                              fmi2Boolean noSetFMUStatePriorToCurrentPoint);
}

#endif
