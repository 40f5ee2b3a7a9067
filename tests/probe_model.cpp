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
#include "model_hooks.h"

namespace model {

void writeStartValues(ComponentInstance* comp) { ++comp->booleanValues[4]; }

void recalculate(ComponentInstance* comp) { ++comp->booleanValues[3]; }

fmi2Real readReal(const ComponentInstance* comp, fmi2ValueReference vr) {
    return comp->realValues[vr];
}

void updateEvent(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {}

fmi2Status doStep(ComponentInstance* comp, fmi2Real currentCommunicationPoint,
                  fmi2Real communicationStepSize, fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    comp->realValues[0] = currentCommunicationPoint;
    comp->realValues[1] = communicationStepSize;
    comp->booleanValues[1] = noSetFMUStatePriorToCurrentPoint;
    ++comp->booleanValues[2];
    comp->eventInfo.terminateSimulation = comp->booleanValues[0];
    return static_cast<fmi2Status>(comp->integerValues[0]);
}

}  // namespace model
