// A model for the tests of the FMI layer's contract with its model: the same
// FMI layer as brimgate.so, with hooks that count their calls and a step hook
// that the host scripts through the variables.
//
//   integer 0    the status the step hook returns
//   boolean 0    set: the step hook requests termination
//   boolean 1    the last noSetFMUStatePriorToCurrentPoint the hook received
//   boolean 2    calls of the step hook
//   boolean 3    calls of calculateValues
//   boolean 4    calls of setStartValues
//   real 0, 1    the last currentCommunicationPoint and communicationStepSize
#include "model.h"

extern "C" {

BRIMGATE_EXPORT fmi2ValueReference vrStates = 0;

BRIMGATE_EXPORT void setStartValues(ComponentInstance* comp) { ++comp->booleanValues[4]; }

BRIMGATE_EXPORT void calculateValues(ComponentInstance* comp) { ++comp->booleanValues[3]; }

BRIMGATE_EXPORT fmi2Real getReal(ComponentInstance* comp, fmi2ValueReference vr) {
    return comp->realValues[vr];
}

BRIMGATE_EXPORT void eventUpdate(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {}

BRIMGATE_EXPORT fmi2Status fmi2DoStepInternal(ComponentInstance* comp,
                                              fmi2Real currentCommunicationPoint,
                                              fmi2Real communicationStepSize,
                                              fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    comp->realValues[0] = currentCommunicationPoint;
    comp->realValues[1] = communicationStepSize;
    comp->booleanValues[1] = noSetFMUStatePriorToCurrentPoint;
    ++comp->booleanValues[2];
    comp->eventInfo.terminateSimulation = comp->booleanValues[0];
    return static_cast<fmi2Status>(comp->integerValues[0]);
}

}  // extern "C"
