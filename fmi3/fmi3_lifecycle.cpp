// Initialisation, termination and reset of an instance.
#include "fmi3_logging.h"

extern "C" {

BRIMGATE_EXPORT fmi3Status fmi3EnterInitializationMode(fmi3Instance i,
                                                       fmi3Boolean toleranceDefined,
                                                       fmi3Float64 tolerance,
                                                       fmi3Float64 startTime,
                                                       fmi3Boolean stopTimeDefined,
                                                       fmi3Float64 stopTime) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callEnterInitializationMode))
        return fmi3Error;
    // Written so that a NaN is refused too.
    if (stopTimeDefined && !(stopTime >= startTime))
        return refuse(instance,
                      "fmi3EnterInitializationMode: Invalid argument stopTime = %.16g: before "
                      "startTime = %.16g.",
                      stopTime, startTime);
    logMessage(instance, logFmiCall, fmi3OK,
               "fmi3EnterInitializationMode: toleranceDefined = %s, tolerance = %g, "
               "startTime = %.16g, stopTimeDefined = %s, stopTime = %.16g",
               booleanWord(toleranceDefined), tolerance, startTime, booleanWord(stopTimeDefined),
               stopTime);
    // The switch has no error control, so the tolerance is not used.
    instance->startTime = startTime;
    instance->stopTimeDefined = stopTimeDefined;
    instance->stopTime = stopTime;
    instance->float64Values[timeSlot] = startTime;
    instance->state = stateInitializationMode;
    return fmi3OK;
}

BRIMGATE_EXPORT fmi3Status fmi3ExitInitializationMode(fmi3Instance i) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callExitInitializationMode))
        return fmi3Error;
    logMessage(instance, logFmiCall, fmi3OK, "fmi3ExitInitializationMode");
    // Without Event Mode, straight to Step Mode.
    instance->stepped = false;
    instance->state = stateStepMode;
    return fmi3OK;
}

BRIMGATE_EXPORT fmi3Status fmi3Terminate(fmi3Instance i) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callTerminate))
        return fmi3Error;
    logMessage(instance, logFmiCall, fmi3OK, "fmi3Terminate");
    instance->state = stateTerminated;
    return fmi3OK;
}

BRIMGATE_EXPORT fmi3Status fmi3Reset(fmi3Instance i) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callReset))
        return fmi3Error;
    logMessage(instance, logFmiCall, fmi3OK, "fmi3Reset");
    // As fmi3InstantiateCoSimulation leaves an instance, but for the log
    // switches: they are the host's settings, which a host reusing an
    // instance makes once.
    instance->state = stateInstantiated;
    instance->startTime = 0.0;
    instance->stopTimeDefined = false;
    instance->stopTime = 0.0;
    instance->stepped = false;
    writeStartValues(instance);
    return fmi3OK;
}

}  // extern "C"
