// The level switch: what makes this FMU this model. The generic FMI layer
// takes its variable counts, GUID and hooks from here.
#ifndef BRIMGATE_MODEL_H
#define BRIMGATE_MODEL_H

#include "instance.h"

BRIMGATE_HIDDEN_BEGIN

// The build reads the GUID from this line to write modelDescription.xml,
// so the two cannot drift apart.
constexpr char modelGuid[] = "{ad87a002-eace-433b-ac13-eefb2e6036b4}";

constexpr fmi2ValueReference realCount = 4;
constexpr fmi2ValueReference integerCount = 1;
constexpr fmi2ValueReference booleanCount = 5;
constexpr fmi2ValueReference stringCount = 1;
constexpr fmi2ValueReference eventIndicatorCount = 0;

constexpr fmi2ValueReference vrUpperThreshold = 0;  // real
constexpr fmi2ValueReference vrLowerThreshold = 1;  // real
constexpr fmi2ValueReference vrLevel = 3;           // real
constexpr fmi2ValueReference vrSwitchOutput = 4;    // boolean

// The hooks the FMI layer calls at fixed points of an instance's life. It
// calls them here, never through the names hooks.cpp exports them under
// (setStartValues, calculateValues, getReal, eventUpdate,
// fmi2DoStepInternal), so that no host's function of such a name can stand
// in for them.
namespace model {

// At creation and at every reset: every variable to its start value.
void writeStartValues(ComponentInstance* comp);

// Before a read after values were written, and at the end of
// initialization: whatever the model computes from the other values.
void recalculate(ComponentInstance* comp);

// A real variable's value, for a reference already checked.
fmi2Real readReal(const ComponentInstance* comp, fmi2ValueReference vr);

// Called by nobody: this model has no events.
void updateEvent(ComponentInstance* comp, fmi2EventInfo* eventInfo, fmi2Integer isTimeEvent);

// One communication step, after fmi2DoStep has accepted it.
fmi2Status doStep(ComponentInstance* comp, fmi2Real currentCommunicationPoint,
                  fmi2Real communicationStepSize, fmi2Boolean noSetFMUStatePriorToCurrentPoint);

}  // namespace model

BRIMGATE_HIDDEN_END

#endif
