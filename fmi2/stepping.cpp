// Communication steps, status queries and the derivative exchange that this
// model does not offer.
#include "common.h"

namespace {

// Indexed by the numeric value of the status kind, which the standard numbers from 0 in this
// order, so kind 2 picks "fmi2LastSuccessfulTime". statusKindRefusals is read with the same index,
// while knownStatusKind takes its bound from this table alone, so the two must keep the same
// length and order.
constexpr const char* statusKindNames[] = {"fmi2DoStepStatus", "fmi2PendingStatus",
                                           "fmi2LastSuccessfulTime", "fmi2Terminated"};

// Why each kind cannot be answered: steps never pend or end early here.
constexpr const char* statusKindRefusals[] = {
    "%s: Can be called with fmi2DoStepStatus when fmi2DoStep returned fmi2Pending. "
    "This is not the case.",
    "%s: Can be called with fmi2PendingStatus when fmi2DoStep returned fmi2Pending. "
    "This is not the case.",
    "%s: Can be called with fmi2LastSuccessfulTime when fmi2DoStep returned fmi2Discard. "
    "This is not the case.",
    "%s: Can be called with fmi2Terminated when fmi2DoStep returned fmi2Discard. "
    "This is not the case."};

// The kind arrives from a C host and can hold a number outside the enumeration, so this has to
// pass before either table is indexed.
bool knownStatusKind(fmi2StatusKind s) {
    // The cast makes one comparison cover both ends: 4 is too large, and -1 wraps to the largest
    // unsigned value and fails as well.
    return static_cast<unsigned>(s) < sizeof statusKindNames / sizeof *statusKindNames;
}

// Common path of the queries that have no value to give. It takes no value pointer, so the host's
// output is left as it was; fmi2Error means the call was refused for its state, and fmi2Discard
// covers known and unknown kinds alike.
fmi2Status getStatus(const char* query, fmi2Component c, fmi2StatusKind s) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, query, permitted::statusQuery))
        return fmi2Error;
    const bool known = knownStatusKind(s);
    logMessage(comp, logFmiCall, fmi2OK, "%s: fmi2StatusKind = %s", query,
               known ? statusKindNames[s] : "unknown");
    // The chosen text is itself the format, and its single %s takes the query name, so an added
    // text needs exactly one such placeholder. An unknown kind has no entry and is only named in
    // the call log.
    if (known)
        logMessage(comp, logError, fmi2Error, statusKindRefusals[s], query);
    return fmi2Discard;
}

// The two kinds a query answers itself: the value is written only through a
// pointer that is there.
template <typename T, typename Answer>
fmi2Status answerStatus(const char* query, fmi2Component c, T* value, Answer answer) {
    ComponentInstance* comp = instanceOf(c);
    // The state is tested before the pointer, so a call that fails both is refused for its state,
    // and answer runs only after both have passed.
    if (invalidState(comp, query, permitted::statusQuery) ||
        nullPointer(comp, query, "value", value))
        return fmi2Error;
    *value = answer(comp);
    return fmi2OK;
}

}  // namespace

extern "C" {

BRIMGATE_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real currentCommunicationPoint,
                                      fmi2Real communicationStepSize,
                                      fmi2Boolean noSetFMUStatePriorToCurrentPoint) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2DoStep", permitted::doStep))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK,
               "fmi2DoStep: currentCommunicationPoint = %g, communicationStepSize = %g, "
               "noSetFMUStatePriorToCurrentPoint = fmi2%s",
               currentCommunicationPoint, communicationStepSize,
               FlagWord{noSetFMUStatePriorToCurrentPoint, "True", "False"});
    // Written as "not positive" so that a NaN size is refused too.
    if (!(communicationStepSize > 0.0)) {
        // Unlike the other refusals, the message comes before the state.
        logMessage(comp, logError, fmi2Error,
                   "fmi2DoStep: communication step size must be > 0. Fount %g.",
                   communicationStepSize);
        comp->state = stateError;
        return fmi2Error;
    }
    const fmi2Status status = model::doStep(comp, currentCommunicationPoint,
                                            communicationStepSize,
                                            noSetFMUStatePriorToCurrentPoint);
    // Any status but fmi2OK goes to the host unchanged, skipping both the termination test and the
    // time update below.
    if (status != fmi2OK)
        return status;
    // Read after the model has run, since the step itself can raise it. The flag is not cleared
    // here, so fmi2GetBooleanStatus can still report it for fmi2Terminated.
    if (comp->eventInfo.terminateSimulation) {
        logMessage(comp, logAll, fmi2Discard, "fmi2DoStep: model requested termination at t=%g",
                   comp->time);
        comp->state = stateStepFailed;
        return fmi2Discard;
    }
    // What fmi2LastSuccessfulTime answers: the end of the last step that
    // completed.
    comp->time = currentCommunicationPoint + communicationStepSize;
    return fmi2OK;
}

BRIMGATE_EXPORT fmi2Status fmi2CancelStep(fmi2Component c) {
    // Steps complete inside fmi2DoStep, so there is never one to cancel and
    // the state test always refuses.
    if (invalidState(instanceOf(c), "fmi2CancelStep", permitted::cancelStep))
        return fmi2Error;
    return fmi2OK;
}

// The status pointer is unnamed because no kind has an answer of this type: nothing is written
// through it, and a null one is not noticed.
BRIMGATE_EXPORT fmi2Status fmi2GetStatus(fmi2Component c, const fmi2StatusKind s,
                                         fmi2Status*) {
    return getStatus("fmi2GetStatus", c, s);
}

BRIMGATE_EXPORT fmi2Status fmi2GetRealStatus(fmi2Component c, const fmi2StatusKind s,
                                             fmi2Real* value) {
    // The one kind with a real answer; the others fall through to getStatus, which leaves value
    // untouched.
    if (s == fmi2LastSuccessfulTime)
        return answerStatus("fmi2GetRealStatus", c, value,
                            [](const ComponentInstance* comp) { return comp->time; });
    return getStatus("fmi2GetRealStatus", c, s);
}

BRIMGATE_EXPORT fmi2Status fmi2GetIntegerStatus(fmi2Component c, const fmi2StatusKind s,
                                                fmi2Integer*) {
    return getStatus("fmi2GetIntegerStatus", c, s);
}

BRIMGATE_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s,
                                                fmi2Boolean* value) {
    if (s == fmi2Terminated)
        return answerStatus("fmi2GetBooleanStatus", c, value, [](const ComponentInstance* comp) {
            // The same flag that makes fmi2DoStep return fmi2Discard, so both tell the host the
            // same thing.
            return comp->eventInfo.terminateSimulation;
        });
    return getStatus("fmi2GetBooleanStatus", c, s);
}

BRIMGATE_EXPORT fmi2Status fmi2GetStringStatus(fmi2Component c, const fmi2StatusKind s,
                                               fmi2String*) {
    return getStatus("fmi2GetStringStatus", c, s);
}

// Refuses even in a permitted state. The arrays are unnamed because they are never read; nvr
// serves the call log alone.
BRIMGATE_EXPORT fmi2Status fmi2SetRealInputDerivatives(fmi2Component c,
                                                       const fmi2ValueReference[], size_t nvr,
                                                       const fmi2Integer[], const fmi2Real[]) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2SetRealInputDerivatives", permitted::setRealInputDerivatives))
        return fmi2Error;
    // The cast matches %d: a size_t passed through variable arguments would be read with the wrong
    // width where it is wider than int.
    logMessage(comp, logFmiCall, fmi2OK, "fmi2SetRealInputDerivatives: nvr= %d",
               static_cast<int>(nvr));
    logMessage(comp, logError, fmi2Error,
               "fmi2SetRealInputDerivatives: ignoring function call. This model cannot "
               "interpolate inputs: canInterpolateInputs=\"fmi2False\"");
    return fmi2Error;
}

BRIMGATE_EXPORT fmi2Status fmi2GetRealOutputDerivatives(fmi2Component c,
                                                        const fmi2ValueReference[], size_t nvr,
                                                        const fmi2Integer[], fmi2Real value[]) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2GetRealOutputDerivatives", permitted::getRealOutputDerivatives))
        return fmi2Error;
    logMessage(comp, logFmiCall, fmi2OK, "fmi2GetRealOutputDerivatives: nvr= %d",
               static_cast<int>(nvr));
    logMessage(comp, logError, fmi2Error,
               "fmi2GetRealOutputDerivatives: ignoring function call. This model cannot "
               "compute derivatives of outputs: MaxOutputDerivativeOrder=\"0\"");
    // The outputs are zeroed although the call fails, so a host that ignores the status reads 0.0
    // and not leftover memory. This happens only past the state test, and a null array is
    // tolerated.
    if (value) {
        for (size_t i = 0; i < nvr; ++i)
            value[i] = 0.0;
    }
    return fmi2Error;
}

}  // extern "C"
