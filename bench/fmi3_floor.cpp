#include "fmi3_floor.h"
#include "floor_opaque.h"

namespace {

BRIMGATE_FLOOR_OPAQUE fmi3Status floorSetFloat64(fmi3Instance c, const fmi3ValueReference*,
                                                  size_t, const fmi3Float64 values[], size_t) {
    static_cast<Fmi3FloorRecord*>(c)->level = values[0];
    return fmi3OK;
}

// The same law as the model's: on at or above the upper threshold, then off
// at or below the lower one; and the step's four outputs, which every FMI 3.0
// step must give.
BRIMGATE_FLOOR_OPAQUE fmi3Status floorDoStep(fmi3Instance c, fmi3Float64 t, fmi3Float64 h,
                                              fmi3Boolean, fmi3Boolean* eventHandlingNeeded,
                                              fmi3Boolean* terminateSimulation,
                                              fmi3Boolean* earlyReturn,
                                              fmi3Float64* lastSuccessfulTime) {
    Fmi3FloorRecord* record = static_cast<Fmi3FloorRecord*>(c);
    if (record->level >= record->upperThreshold)
        record->switchOutput = true;
    if (record->level <= record->lowerThreshold)
        record->switchOutput = false;
    *eventHandlingNeeded = false;
    *terminateSimulation = false;
    *earlyReturn = false;
    *lastSuccessfulTime = t + h;
    return fmi3OK;
}

BRIMGATE_FLOOR_OPAQUE fmi3Status floorGetBoolean(fmi3Instance c, const fmi3ValueReference*,
                                                  size_t, fmi3Boolean values[], size_t) {
    values[0] = static_cast<const Fmi3FloorRecord*>(c)->switchOutput;
    return fmi3OK;
}

}  // namespace

BRIMGATE_FLOOR_OPAQUE Fmi3CycleFunctions fmi3FloorFunctions() {
    return {floorSetFloat64, floorDoStep, floorGetBoolean};
}
