// The level switch with hysteresis: on at or above the upper threshold, off
// at or below the lower one, and otherwise as it was. The output variable is
// the switch's only memory.
#include "model.h"

fmi2Status model::doStep(ComponentInstance* comp, fmi2Real, fmi2Real, fmi2Boolean) {
    const fmi2Real upper = comp->realValues[vrUpperThreshold];
    const fmi2Real lower = comp->realValues[vrLowerThreshold];
    const fmi2Real level = comp->realValues[vrLevel];
    fmi2Boolean& output = comp->booleanValues[vrSwitchOutput];
    // Plain IEEE comparisons: a NaN makes a test false. Switch-off comes last
    // so that it wins when the thresholds overlap.
    if (level >= upper)
        output = fmi2True;
    if (level <= lower)
        output = fmi2False;
    return fmi2OK;
}
