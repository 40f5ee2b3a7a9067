// Setup, initialization, termination and reset of an instance.
#include "common.h"

extern "C" {

// Leaves the state unchanged, so a host may call it again until it enters initialization mode. The
// tolerance is only logged, and the stop time is ignored.
BRIMGATE_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean toleranceDefined,
                                               fmi2Real tolerance, fmi2Real startTime,
                                               fmi2Boolean, fmi2Real) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2SetupExperiment", permitted::setupExperiment))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2SetupExperiment: toleranceDefined=%d tolerance=%g",
               toleranceDefined, tolerance);
    comp->time = startTime;
    return fmi2OK;
}

// Accepted once per creation or reset, because the mask holds only stateInstantiated. A second
// call is refused and puts the instance in stateError.
BRIMGATE_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2EnterInitializationMode", permitted::enterInitializationMode))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2EnterInitializationMode");
    comp->state = stateInitializationMode;
    return fmi2OK;
}

BRIMGATE_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2ExitInitializationMode", permitted::exitInitializationMode))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2ExitInitializationMode");
    // Done before the state changes, so values computed from those set during initialization are
    // up to date when the next mode begins.
    refreshValues(comp);
    // Model exchange continues in event mode. Any other type goes to stateStepComplete, the only
    // state whose mask lets fmi2DoStep through.
    comp->state = comp->type == fmi2ModelExchange ? stateEventMode : stateStepComplete;
    return fmi2OK;
}

// Ends the simulation but frees nothing: the get mask includes stateTerminated, so final values
// stay readable, while the set masks leave it out. Calling it during initialization is refused.
BRIMGATE_EXPORT fmi2Status fmi2Terminate(fmi2Component c) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2Terminate", permitted::terminate))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2Terminate");
    comp->state = stateTerminated;
    return fmi2OK;
}

// The way back from stateError and stateTerminated, as the mask leaves out only a step in
// progress. The instance keeps its arrays, name, GUID and type.
BRIMGATE_EXPORT fmi2Status fmi2Reset(fmi2Component c) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2Reset", permitted::reset))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2Reset");
    // As fmi2Instantiate leaves an instance, but for the log switches: they
    // are the host's settings, which a host reusing an instance makes once.
    comp->state = stateInstantiated;
    comp->time = 0.0;
    comp->eventInfo = noEvents;
    // Texts the host has set are handed back to it here, so pointers to them obtained earlier must
    // no longer be used.
    model::writeStartValues(comp);
    comp->valuesDirty = fmi2True;
    return fmi2OK;
}

}  // extern "C"
