// The FMI 3.0 functions of what this FMU does not offer: each refuses with
// fmi3Error and a message naming what, wherever the state table allows it
// (and, like every call, with its refusal of the call sequence elsewhere).
// The description's flags say the same.
#include "fmi3_logging.h"

extern "C" {

// The instance is not tested here: it goes on unchanged with the Call constant, which picks the
// row of callTable that holds the name, the permitted states and the refusal text. That constant
// is the only tie between an export and its row, so a wrong one would still compile and would
// report another function's name and reason. This row permits noState, and any state & 0 is 0, so
// the refusal is about the call sequence whatever state the instance is in.
BRIMGATE_EXPORT fmi3Status fmi3EnterEventMode(fmi3Instance instance) {
    return refuseCapability(instance, callEnterEventMode);
}

// The unnamed parameters keep the signature a host calls, though a refusal has no use for them;
// the count behind the pointer stays unwritten. The row permits everyState, so the missing
// capability is named even in Terminated.
BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance instance,
                                                               fmi3ValueReference, size_t*) {
    return refuseCapability(instance, callGetNumberOfVariableDependencies);
}

// All four output arrays are left as the host passed them, so their contents mean nothing after
// the fmi3Error.
BRIMGATE_EXPORT fmi3Status fmi3GetVariableDependencies(fmi3Instance instance, fmi3ValueReference,
                                                       size_t[], fmi3ValueReference[], size_t[],
                                                       fmi3DependencyKind[], size_t) {
    return refuseCapability(instance, callGetVariableDependencies);
}

// No state is captured and the host's handle is not written. Asking is not free of effect: a
// refusal leaves the instance in Terminated (16), and fmi3DoStep permits only 4 | 8 = 12, so 16 &
// 12 = 0 and no further step is possible.
BRIMGATE_EXPORT fmi3Status fmi3GetFMUState(fmi3Instance instance, fmi3FMUState*) {
    return refuseCapability(instance, callGetFMUState);
}

// The handle is not passed on, so a null one and any other get the same answer.
BRIMGATE_EXPORT fmi3Status fmi3SetFMUState(fmi3Instance instance, fmi3FMUState) {
    return refuseCapability(instance, callSetFMUState);
}

// Neither fmi3GetFMUState nor fmi3DeserializeFMUState gives out a handle, so refusing here leaves
// no captured state behind.
BRIMGATE_EXPORT fmi3Status fmi3FreeFMUState(fmi3Instance instance, fmi3FMUState*) {
    return refuseCapability(instance, callFreeFMUState);
}

// The size is not written, so a host must check the status before it allocates a buffer from it.
BRIMGATE_EXPORT fmi3Status fmi3SerializedFMUStateSize(fmi3Instance instance, fmi3FMUState,
                                                      size_t*) {
    return refuseCapability(instance, callSerializedFMUStateSize);
}

BRIMGATE_EXPORT fmi3Status fmi3SerializeFMUState(fmi3Instance instance, fmi3FMUState, fmi3Byte[],
                                                 size_t) {
    return refuseCapability(instance, callSerializeFMUState);
}

// The bytes are not read and no handle is produced. The row names serialization, not the FMU
// state, as the missing capability, as do the other two serialization calls.
BRIMGATE_EXPORT fmi3Status fmi3DeserializeFMUState(fmi3Instance instance, const fmi3Byte[], size_t,
                                                   fmi3FMUState*) {
    return refuseCapability(instance, callDeserializeFMUState);
}

// Permitted in Initialization Mode, both forms of Step Mode and Terminated: 2 | 4 | 8 | 16 = 30.
// In Instantiated, 1 & 30 = 0, so the refusal there is about the call sequence and not about
// derivatives.
BRIMGATE_EXPORT fmi3Status fmi3GetDirectionalDerivative(fmi3Instance instance,
                                                        const fmi3ValueReference[], size_t,
                                                        const fmi3ValueReference[], size_t,
                                                        const fmi3Float64[], size_t, fmi3Float64[],
                                                        size_t) {
    return refuseCapability(instance, callGetDirectionalDerivative);
}

// Has the same permitted states as fmi3GetDirectionalDerivative but its own refusal text, since a
// separate flag of the description covers it.
BRIMGATE_EXPORT fmi3Status fmi3GetAdjointDerivative(fmi3Instance instance,
                                                    const fmi3ValueReference[], size_t,
                                                    const fmi3ValueReference[], size_t,
                                                    const fmi3Float64[], size_t, fmi3Float64[],
                                                    size_t) {
    return refuseCapability(instance, callGetAdjointDerivative);
}

// The row permits noState, as does that of fmi3ExitConfigurationMode, because no state constant
// exists for Configuration Mode.
BRIMGATE_EXPORT fmi3Status fmi3EnterConfigurationMode(fmi3Instance instance) {
    return refuseCapability(instance, callEnterConfigurationMode);
}

BRIMGATE_EXPORT fmi3Status fmi3ExitConfigurationMode(fmi3Instance instance) {
    return refuseCapability(instance, callExitConfigurationMode);
}

// Clock intervals may be asked for only in Initialization Mode (2), where the refusal says that
// the FMU has no clocks. In Step Mode, 4 & 2 = 0 makes it a refusal of the call sequence. The
// qualifiers are left unwritten along with the intervals.
BRIMGATE_EXPORT fmi3Status fmi3GetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[],
                                                  size_t, fmi3Float64[], fmi3IntervalQualifier[]) {
    return refuseCapability(instance, callGetIntervalDecimal);
}

BRIMGATE_EXPORT fmi3Status fmi3GetIntervalFraction(fmi3Instance instance,
                                                   const fmi3ValueReference[], size_t, fmi3UInt64[],
                                                   fmi3UInt64[], fmi3IntervalQualifier[]) {
    return refuseCapability(instance, callGetIntervalFraction);
}

BRIMGATE_EXPORT fmi3Status fmi3GetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[],
                                               size_t, fmi3Float64[]) {
    return refuseCapability(instance, callGetShiftDecimal);
}

BRIMGATE_EXPORT fmi3Status fmi3GetShiftFraction(fmi3Instance instance, const fmi3ValueReference[],
                                                size_t, fmi3UInt64[], fmi3UInt64[]) {
    return refuseCapability(instance, callGetShiftFraction);
}

// The setters of intervals and shifts have the same permitted state and the same text as the
// getters; the host's values are neither checked nor kept.
BRIMGATE_EXPORT fmi3Status fmi3SetIntervalDecimal(fmi3Instance instance, const fmi3ValueReference[],
                                                  size_t, const fmi3Float64[]) {
    return refuseCapability(instance, callSetIntervalDecimal);
}

BRIMGATE_EXPORT fmi3Status fmi3SetIntervalFraction(fmi3Instance instance,
                                                   const fmi3ValueReference[], size_t,
                                                   const fmi3UInt64[], const fmi3UInt64[]) {
    return refuseCapability(instance, callSetIntervalFraction);
}

BRIMGATE_EXPORT fmi3Status fmi3SetShiftDecimal(fmi3Instance instance, const fmi3ValueReference[],
                                               size_t, const fmi3Float64[]) {
    return refuseCapability(instance, callSetShiftDecimal);
}

BRIMGATE_EXPORT fmi3Status fmi3SetShiftFraction(fmi3Instance instance, const fmi3ValueReference[],
                                                size_t, const fmi3UInt64[], const fmi3UInt64[]) {
    return refuseCapability(instance, callSetShiftFraction);
}

BRIMGATE_EXPORT fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance instance) {
    return refuseCapability(instance, callEvaluateDiscreteStates);
}

// None of the five flags nor the next event time is written, so a host's event loop must stop on
// the status and not on a flag.
BRIMGATE_EXPORT fmi3Status fmi3UpdateDiscreteStates(fmi3Instance instance, fmi3Boolean*,
                                                    fmi3Boolean*, fmi3Boolean*, fmi3Boolean*,
                                                    fmi3Boolean*, fmi3Float64*) {
    return refuseCapability(instance, callUpdateDiscreteStates);
}

// From here to fmi3GetNumberOfContinuousStates the rows belong to Model Exchange and permit
// noState, so these calls are out of sequence in every state of a Co-Simulation instance.
BRIMGATE_EXPORT fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance instance) {
    return refuseCapability(instance, callEnterContinuousTimeMode);
}

BRIMGATE_EXPORT fmi3Status fmi3CompletedIntegratorStep(fmi3Instance instance, fmi3Boolean,
                                                       fmi3Boolean*, fmi3Boolean*) {
    return refuseCapability(instance, callCompletedIntegratorStep);
}

// Time cannot be moved from outside by this call either: the time argument is dropped, in keeping
// with the noState that the reference table gives the time variable.
BRIMGATE_EXPORT fmi3Status fmi3SetTime(fmi3Instance instance, fmi3Float64) {
    return refuseCapability(instance, callSetTime);
}

BRIMGATE_EXPORT fmi3Status fmi3SetContinuousStates(fmi3Instance instance, const fmi3Float64[],
                                                   size_t) {
    return refuseCapability(instance, callSetContinuousStates);
}

BRIMGATE_EXPORT fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance instance, fmi3Float64[],
                                                             size_t) {
    return refuseCapability(instance, callGetContinuousStateDerivatives);
}

BRIMGATE_EXPORT fmi3Status fmi3GetEventIndicators(fmi3Instance instance, fmi3Float64[], size_t) {
    return refuseCapability(instance, callGetEventIndicators);
}

BRIMGATE_EXPORT fmi3Status fmi3GetContinuousStates(fmi3Instance instance, fmi3Float64[], size_t) {
    return refuseCapability(instance, callGetContinuousStates);
}

BRIMGATE_EXPORT fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance instance, fmi3Float64[],
                                                             size_t) {
    return refuseCapability(instance, callGetNominalsOfContinuousStates);
}

// The count is not set to 0 but left unwritten, so a host that ignores the status would read its
// own old value.
BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance instance, size_t*) {
    return refuseCapability(instance, callGetNumberOfEventIndicators);
}

BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance instance, size_t*) {
    return refuseCapability(instance, callGetNumberOfContinuousStates);
}

BRIMGATE_EXPORT fmi3Status fmi3EnterStepMode(fmi3Instance instance) {
    return refuseCapability(instance, callEnterStepMode);
}

// Permitted in 4 | 8 | 16 = 28, which includes Step Mode after a set, where the plain gets are not
// allowed. Initialization Mode is left out: 2 & 28 = 0.
BRIMGATE_EXPORT fmi3Status fmi3GetOutputDerivatives(fmi3Instance instance,
                                                    const fmi3ValueReference[], size_t,
                                                    const fmi3Int32[], fmi3Float64[], size_t) {
    return refuseCapability(instance, callGetOutputDerivatives);
}

// Belongs to Scheduled Execution, so its row permits noState; the clock reference and the
// activation time are dropped.
BRIMGATE_EXPORT fmi3Status fmi3ActivateModelPartition(fmi3Instance instance, fmi3ValueReference,
                                                      fmi3Float64) {
    return refuseCapability(instance, callActivateModelPartition);
}

}  // extern "C"
