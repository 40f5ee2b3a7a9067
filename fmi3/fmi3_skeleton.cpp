// Every export, refusing for now: the skeleton the archive is built around.
#include "fmi3_exports.h"
#include "fmi3_type_checks.h"

extern "C" {

// The one function here that gives a real answer. It takes no instance, so a host can ask for the
// version before it instantiates anything. The string is a literal that lasts as long as the
// library is loaded, and the host must not free it.
BRIMGATE_EXPORT const char* fmi3GetVersion(void) { return "3.0"; }
// The parameters of these stubs are unnamed because none is read: a null instance, a null array or
// a count of 0 gets the same fmi3Error as any other input, and no message goes to a logger. From
// here on, the functions that take an instance follow the order of the Call enumeration, which
// makes a missing export easy to spot.
BRIMGATE_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance, fmi3Boolean, size_t, const fmi3String[]) { return fmi3Error; }
// An instantiation has no status to return, so a null instance is how it reports failure. The
// logger passed in is not called, and the host gets no reason.
BRIMGATE_EXPORT fmi3Instance fmi3InstantiateModelExchange(fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean, fmi3InstanceEnvironment, fmi3LogMessageCallback) { return nullptr; }
// Null here as well, though this is the interface type that the state table is written for. The
// callbacks and the list of intermediate variables are not kept, so the host may release them at
// once.
BRIMGATE_EXPORT fmi3Instance fmi3InstantiateCoSimulation(fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean, fmi3Boolean, fmi3Boolean, const fmi3ValueReference[], size_t, fmi3InstanceEnvironment, fmi3LogMessageCallback, fmi3IntermediateUpdateCallback) { return nullptr; }
// With this third null, no call in this file ever gives out an instance; a host that checks the
// result has nothing to pass to the functions below.
BRIMGATE_EXPORT fmi3Instance fmi3InstantiateScheduledExecution(fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean, fmi3InstanceEnvironment, fmi3LogMessageCallback, fmi3ClockUpdateCallback, fmi3LockPreemptionCallback, fmi3UnlockPreemptionCallback) { return nullptr; }
// Returns void, so unlike its neighbours it cannot report an error. Doing nothing is complete
// here: no instantiation above allocates anything, and a null instance needs no release.
BRIMGATE_EXPORT void fmi3FreeInstance(fmi3Instance) {}
// Answers fmi3Error and not fmi3OK, so that a host does not take the initialization for done and
// go on to the steps. The start time, stop time and tolerance are not stored.
BRIMGATE_EXPORT fmi3Status fmi3EnterInitializationMode(fmi3Instance, fmi3Boolean, fmi3Float64, fmi3Float64, fmi3Boolean, fmi3Float64) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3ExitInitializationMode(fmi3Instance) { return fmi3Error; }
// fmi3_refused.cpp defines this function too, under the same C name, so a single library can hold
// only one of the two definitions. The same goes for each other function that both files define.
BRIMGATE_EXPORT fmi3Status fmi3EnterEventMode(fmi3Instance) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3Terminate(fmi3Instance) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3Reset(fmi3Instance) { return fmi3Error; }
// Each get leaves the values array untouched, so a host must not read it after the error. The last
// size_t is the number of values, separate from the number of references before it; neither is
// looked at, so even an empty request of 0 and 0 fails.
BRIMGATE_EXPORT fmi3Status fmi3GetFloat32(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Float32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetFloat64(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetInt8(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Int8[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetUInt8(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt8[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetInt16(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Int16[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetUInt16(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt16[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetInt32(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Int32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetUInt32(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetInt64(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Int64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetUInt64(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetBoolean(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Boolean[], size_t) { return fmi3Error; }
// No string pointer is handed out, so there is none whose lifetime a host would have to mind.
BRIMGATE_EXPORT fmi3Status fmi3GetString(fmi3Instance, const fmi3ValueReference[], size_t, fmi3String[], size_t) { return fmi3Error; }
// Binary values carry an extra array of sizes between the references' count and the values. With C
// linkage the symbol holds no parameter types, so the linker would not notice if this list were
// made to match the other gets.
BRIMGATE_EXPORT fmi3Status fmi3GetBinary(fmi3Instance, const fmi3ValueReference[], size_t, size_t[], fmi3Binary[], size_t) { return fmi3Error; }
// Clocks have no count of values at the end, unlike the other gets: the number of references
// serves for both.
BRIMGATE_EXPORT fmi3Status fmi3GetClock(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Clock[]) { return fmi3Error; }
// The sets take their values as const and store nothing, so the order of sets and gets has no
// effect here.
BRIMGATE_EXPORT fmi3Status fmi3SetFloat32(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Float32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetFloat64(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetInt8(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Int8[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetUInt8(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt8[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetInt16(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Int16[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetUInt16(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt16[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetInt32(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Int32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetUInt32(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt32[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetInt64(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Int64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetUInt64(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetBoolean(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Boolean[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetString(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3String[], size_t) { return fmi3Error; }
// The sizes come in as const here, while fmi3GetBinary has them as an output; the position in the
// list is the same.
BRIMGATE_EXPORT fmi3Status fmi3SetBinary(fmi3Instance, const fmi3ValueReference[], size_t, const size_t[], const fmi3Binary[], size_t) { return fmi3Error; }
// As with fmi3GetClock, there is no separate count of values.
BRIMGATE_EXPORT fmi3Status fmi3SetClock(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Clock[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance, fmi3ValueReference, size_t*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetVariableDependencies(fmi3Instance, fmi3ValueReference, size_t[], fmi3ValueReference[], size_t[], fmi3DependencyKind[], size_t) { return fmi3Error; }
// The handle is left as it was, so a host that set it to null beforehand still holds null after
// the error.
BRIMGATE_EXPORT fmi3Status fmi3GetFMUState(fmi3Instance, fmi3FMUState*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetFMUState(fmi3Instance, fmi3FMUState) { return fmi3Error; }
// Reports an error even for a handle that is null, since the pointer is not looked at.
BRIMGATE_EXPORT fmi3Status fmi3FreeFMUState(fmi3Instance, fmi3FMUState*) { return fmi3Error; }
// The size stays unwritten, and fmi3SerializeFMUState fails in the same way, so no buffer is ever
// filled.
BRIMGATE_EXPORT fmi3Status fmi3SerializedFMUStateSize(fmi3Instance, fmi3FMUState, size_t*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SerializeFMUState(fmi3Instance, fmi3FMUState, fmi3Byte[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3DeserializeFMUState(fmi3Instance, const fmi3Byte[], size_t, fmi3FMUState*) { return fmi3Error; }
// Takes four pairs of array and count: unknowns, knowns, seed and sensitivity. The sensitivity,
// the only array that is not const, stays unwritten.
BRIMGATE_EXPORT fmi3Status fmi3GetDirectionalDerivative(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3ValueReference[], size_t, const fmi3Float64[], size_t, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetAdjointDerivative(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3ValueReference[], size_t, const fmi3Float64[], size_t, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3EnterConfigurationMode(fmi3Instance) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3ExitConfigurationMode(fmi3Instance) { return fmi3Error; }
// Intervals come with a qualifier for each clock, which the shifts below do not have; the decimal
// and fraction forms differ in one Float64 array against two UInt64 arrays.
BRIMGATE_EXPORT fmi3Status fmi3GetIntervalDecimal(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Float64[], fmi3IntervalQualifier[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetIntervalFraction(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt64[], fmi3UInt64[], fmi3IntervalQualifier[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetShiftDecimal(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Float64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetShiftFraction(fmi3Instance, const fmi3ValueReference[], size_t, fmi3UInt64[], fmi3UInt64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetIntervalDecimal(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Float64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetIntervalFraction(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt64[], const fmi3UInt64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetShiftDecimal(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Float64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetShiftFraction(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3UInt64[], const fmi3UInt64[]) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance) { return fmi3Error; }
// The five flags and the next event time keep the host's values, so only the status tells that no
// update took place.
BRIMGATE_EXPORT fmi3Status fmi3UpdateDiscreteStates(fmi3Instance, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*, fmi3Float64*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance) { return fmi3Error; }
// The first flag is an input passed by value; the two pointers after it are outputs and stay
// unwritten.
BRIMGATE_EXPORT fmi3Status fmi3CompletedIntegratorStep(fmi3Instance, fmi3Boolean, fmi3Boolean*, fmi3Boolean*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetTime(fmi3Instance, fmi3Float64) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3SetContinuousStates(fmi3Instance, const fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetEventIndicators(fmi3Instance, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetContinuousStates(fmi3Instance, fmi3Float64[], size_t) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance, fmi3Float64[], size_t) { return fmi3Error; }
// Leaves the count unwritten instead of answering 0, so a host cannot take the error for a model
// without event indicators.
BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance, size_t*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance, size_t*) { return fmi3Error; }
BRIMGATE_EXPORT fmi3Status fmi3EnterStepMode(fmi3Instance) { return fmi3Error; }
// The Int32 array holds the order wanted for each reference and is an input, hence const; only the
// Float64 array would receive results.
BRIMGATE_EXPORT fmi3Status fmi3GetOutputDerivatives(fmi3Instance, const fmi3ValueReference[], size_t, const fmi3Int32[], fmi3Float64[], size_t) { return fmi3Error; }
// No time passes: the communication point and step size are dropped, and the last successful time
// is not written. A host must not read the early return or terminate flags after this error, as
// they still hold its own values.
BRIMGATE_EXPORT fmi3Status fmi3DoStep(fmi3Instance, fmi3Float64, fmi3Float64, fmi3Boolean, fmi3Boolean*, fmi3Boolean*, fmi3Boolean*, fmi3Float64*) { return fmi3Error; }
// Takes a single clock reference by value and not an array with a count, so one call names one
// partition.
BRIMGATE_EXPORT fmi3Status fmi3ActivateModelPartition(fmi3Instance, fmi3ValueReference, fmi3Float64) { return fmi3Error; }

}  // extern "C"
