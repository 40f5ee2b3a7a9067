#include "floor.h"
#include "floor_opaque.h"

namespace {

BRIMGATE_FLOOR_OPAQUE fmi2Status floorSetReal(fmi2Component c, const fmi2ValueReference*,
                                               size_t, const fmi2Real value[]) {
    static_cast<FloorRecord*>(c)->level = value[0];
    return fmi2OK;
}

// The same law as the model's: on at or above the upper threshold, then off at
// or below the lower one.
BRIMGATE_FLOOR_OPAQUE fmi2Status floorDoStep(fmi2Component c, fmi2Real, fmi2Real, fmi2Boolean) {
    FloorRecord* record = static_cast<FloorRecord*>(c);
    if (record->level >= record->upperThreshold)
        record->switchOutput = fmi2True;
    if (record->level <= record->lowerThreshold)
        record->switchOutput = fmi2False;
    return fmi2OK;
}

BRIMGATE_FLOOR_OPAQUE fmi2Status floorGetBoolean(fmi2Component c, const fmi2ValueReference*,
                                                  size_t, fmi2Boolean value[]) {
    value[0] = static_cast<const FloorRecord*>(c)->switchOutput;
    return fmi2OK;
}

}  // namespace

BRIMGATE_FLOOR_OPAQUE CycleFunctions floorFunctions() {
    return {floorSetReal, floorDoStep, floorGetBoolean};
}
