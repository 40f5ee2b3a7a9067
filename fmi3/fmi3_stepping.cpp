// Communication steps: the switching law over one step.
#include <float.h>

#include "fmi3_logging.h"

namespace {

// A host's times may differ from the FMU's by rounding: a few units in the
// last place of the larger magnitude, and no less than at 1.
constexpr double roundingTolerance = 8 * DBL_EPSILON;

double magnitude(double time) {
    const double size = time < 0 ? -time : time;
    return size > 1 ? size : 1;
}

// Written so that a NaN is never the same time and always past the stop.
bool sameTime(double a, double b) {
    const double difference = a < b ? b - a : a - b;
    const double larger = magnitude(a) > magnitude(b) ? magnitude(a) : magnitude(b);
    return difference <= roundingTolerance * larger;
}

bool pastStop(double end, double stop) {
    return !(end <= stop + roundingTolerance * magnitude(stop));
}

// Infinities and NaNs: their difference with themselves is not 0.
bool finite(double time) { return time - time == 0; }

}  // namespace

extern "C" {

BRIMGATE_EXPORT fmi3Status fmi3DoStep(fmi3Instance i, fmi3Float64 currentCommunicationPoint,
                                      fmi3Float64 communicationStepSize,
                                      fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                      fmi3Boolean* eventHandlingNeeded,
                                      fmi3Boolean* terminateSimulation, fmi3Boolean* earlyReturn,
                                      fmi3Float64* lastSuccessfulTime) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callDoStep) ||
        nullPointer(instance, callDoStep, "eventHandlingNeeded", eventHandlingNeeded) ||
        nullPointer(instance, callDoStep, "terminateSimulation", terminateSimulation) ||
        nullPointer(instance, callDoStep, "earlyReturn", earlyReturn) ||
        nullPointer(instance, callDoStep, "lastSuccessfulTime", lastSuccessfulTime))
        return fmi3Error;
    const fmi3Float64 end = currentCommunicationPoint + communicationStepSize;
    // Written as "not positive" so that a NaN size is refused too.
    if (!(communicationStepSize > 0.0))
        return refuse(instance,
                      "fmi3DoStep: Invalid argument communicationStepSize = %g: must be > 0.",
                      communicationStepSize);
    if (!finite(end))
        return refuse(instance,
                      "fmi3DoStep: Invalid arguments: a step of %g from %g does not end at a "
                      "finite time.",
                      communicationStepSize, currentCommunicationPoint);
    if (!instance->stepped && !sameTime(currentCommunicationPoint, instance->startTime))
        return refuse(instance,
                      "fmi3DoStep: Invalid argument currentCommunicationPoint = %.16g: the first "
                      "step must start at the start time, %.16g.",
                      currentCommunicationPoint, instance->startTime);
    if (instance->stopTimeDefined && pastStop(end, instance->stopTime))
        return refuse(instance, "fmi3DoStep: The step would end at %.16g, past the stop time %.16g.",
                      end, instance->stopTime);
    logMessage(instance, logFmiCall, fmi3OK,
               "fmi3DoStep: currentCommunicationPoint = %.16g, communicationStepSize = %.16g, "
               "noSetFMUStatePriorToCurrentPoint = %s",
               currentCommunicationPoint, communicationStepSize,
               booleanWord(noSetFMUStatePriorToCurrentPoint));

    // The law, on the level held over the step; the output is written only
    // when the law switches it: a host may have set it to any value before
    // the steps, which a held step keeps.
    const fmi3Float64* reals = instance->float64Values;
    fmi3Boolean& output = instance->booleanValues[switchOutputSlot];
    const fmi3Boolean before = output;
    switch (model::switching(reals[levelSlot], reals[upperThresholdSlot],
                             reals[lowerThresholdSlot])) {
    case model::Switching::turnOn:
        output = true;
        break;
    case model::Switching::turnOff:
        output = false;
        break;
    case model::Switching::hold:
        break;
    }
    if (output != before)
        logMessage(instance, logEvents, fmi3OK, "fmi3DoStep: switchOutput turned %s at t = %.16g",
                   FlagWord{output, "on", "off"}, end);

    instance->float64Values[timeSlot] = end;
    instance->stepped = true;
    instance->state = stateStepMode;
    // No events without Event Mode, no early return, and the switch never
    // asks to end.
    *eventHandlingNeeded = false;
    *terminateSimulation = false;
    *earlyReturn = false;
    *lastSuccessfulTime = end;
    return fmi3OK;
}

}  // extern "C"
