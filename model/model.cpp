// The model's hooks. The switch has no start values of its own (a new
// instance's zero-filled blocks are its start) and nothing to recompute.
#include "model.h"

extern "C" {

BRIMGATE_EXPORT fmi2ValueReference vrStates = 0;

BRIMGATE_EXPORT void setStartValues(ComponentInstance*) {}

BRIMGATE_EXPORT void calculateValues(ComponentInstance*) {}

BRIMGATE_EXPORT fmi2Real getReal(ComponentInstance* comp, fmi2ValueReference vr) {
    return comp->realValues[vr];
}

BRIMGATE_EXPORT void eventUpdate(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {}

}  // extern "C"
