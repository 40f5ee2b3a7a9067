// The model's hooks and its data object, exported under the names hosts may
// look for. Each only passes the call on: the layer itself calls the model's
// own functions (model.h), so a host's function of one of these names never
// stands in for them, whatever the link flags.
#include "common.h"

extern "C" {

BRIMGATE_EXPORT fmi2ValueReference vrStates = 0;

BRIMGATE_EXPORT void setStartValues(ComponentInstance* comp) { model::writeStartValues(comp); }

BRIMGATE_EXPORT void calculateValues(ComponentInstance* comp) { model::recalculate(comp); }

BRIMGATE_EXPORT fmi2Real getReal(ComponentInstance* comp, fmi2ValueReference vr) {
    return model::readReal(comp, vr);
}

BRIMGATE_EXPORT void eventUpdate(ComponentInstance* comp, fmi2EventInfo* eventInfo,
                                 fmi2Integer isTimeEvent) {
    model::updateEvent(comp, eventInfo, isTimeEvent);
}

BRIMGATE_EXPORT fmi2Status fmi2DoStepInternal(ComponentInstance* comp,
                                              fmi2Real currentCommunicationPoint,
                                              fmi2Real communicationStepSize,
                                              fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    return model::doStep(comp, currentCommunicationPoint, communicationStepSize,
                         noSetFMUStatePriorToCurrentPoint);
}

}  // extern "C"
