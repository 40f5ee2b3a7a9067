/* The FMI 3.0 callback and function types, for hosts that look the functions
 * up by name and for the library's own declarations (fmi3_exports.h).
 *
 * Written with type names only and included by fmi3_types.h: a test compiles
 * this file once more after the standard's own headers, where every typedef
 * below must then name the very type the standard's typedef of that name
 * does, or the test does not compile. */
#ifndef BRIMGATE_FMI3_FUNCTION_TYPES_H
#define BRIMGATE_FMI3_FUNCTION_TYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the C signatures by which a host and the library agree on every call across the
   boundary. The callbacks are pointer types, because the host passes them in as arguments at
   instantiation; the names ending in TYPE are function types, so a host writes fmi3DoStepTYPE* for
   a pointer it has looked up. An instantiate function gives the fmi3Instance that the other calls,
   apart from fmi3GetVersion, take first, and fmi3FreeInstance ends its life. Results come back
   through pointers and arrays the caller provides, while the return value is mostly an fmi3Status.
   A looked-up symbol carries no type, so a wrong signature here would go unnoticed until the call. */
typedef void (*fmi3LogMessageCallback)(fmi3InstanceEnvironment instanceEnvironment,
                                       fmi3Status status, fmi3String category,
                                       fmi3String message);
/* Taken by the Scheduled Execution instantiation alone. It carries just the host's environment
   pointer, so the host has to ask for the clocks' values itself. */
typedef void (*fmi3ClockUpdateCallback)(fmi3InstanceEnvironment instanceEnvironment);
/* The first six arguments inform the host and the last two are its answer: it writes through
   earlyReturnRequested and earlyReturnTime. Under the standard a request counts only where
   canReturnEarly is true. */
typedef void (*fmi3IntermediateUpdateCallback)(
    fmi3InstanceEnvironment instanceEnvironment, fmi3Float64 intermediateUpdateTime,
    fmi3Boolean intermediateVariableSetRequested, fmi3Boolean intermediateVariableGetAllowed,
    fmi3Boolean intermediateStepFinished, fmi3Boolean canReturnEarly,
    fmi3Boolean* earlyReturnRequested, fmi3Float64* earlyReturnTime);
/* With no environment argument, a host that runs several instances cannot tell from the call which
   of them is asking. */
typedef void (*fmi3LockPreemptionCallback)(void);
/* The counterpart of fmi3LockPreemptionCallback: both have the same type, so swapping them at
   instantiation compiles without complaint. */
typedef void (*fmi3UnlockPreemptionCallback)(void);

/* Common functions */
typedef const char* fmi3GetVersionTYPE(void);
/* Zero categories stands for all of them and goes with a null array. This library refuses a null
   array with a count above zero, and also an array with a count of zero. */
typedef fmi3Status fmi3SetDebugLoggingTYPE(fmi3Instance instance, fmi3Boolean loggingOn,
                                           size_t nCategories, const fmi3String categories[]);
/* Instantiation has no status to return, so failure is a null instance and the reason can reach
   the host only through logMessage. This library answers null for Model Exchange whatever the
   arguments. */
typedef fmi3Instance fmi3InstantiateModelExchangeTYPE(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage);
/* The count follows its array, as elsewhere in this interface. This library accepts only
   eventModeUsed = false and a count of 0, and returns null for anything else. */
typedef fmi3Instance fmi3InstantiateCoSimulationTYPE(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3Boolean eventModeUsed,
    fmi3Boolean earlyReturnAllowed, const fmi3ValueReference requiredIntermediateVariables[],
    size_t nRequiredIntermediateVariables, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3IntermediateUpdateCallback intermediateUpdate);
/* Has three callbacks beyond the logger, whose order matters most for the last two, as they share
   one type. This library refuses the mode and returns null. */
typedef fmi3Instance fmi3InstantiateScheduledExecutionTYPE(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String resourcePath,
    fmi3Boolean visible, fmi3Boolean loggingOn, fmi3InstanceEnvironment instanceEnvironment,
    fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback clockUpdate,
    fmi3LockPreemptionCallback lockPreemption, fmi3UnlockPreemptionCallback unlockPreemption);
/* Returns nothing, so a caller gets no status if the call is refused. After a successful call the
   instance pointer is dangling and must not be passed on again. */
typedef void fmi3FreeInstanceTYPE(fmi3Instance instance);
/* Each of tolerance and stopTime has a flag that says whether its value counts. With
   stopTimeDefined true, this library accepts a startTime of 2 with a stopTime of 2, but refuses a
   stopTime of 1 or NaN; with the flag false the stopTime is not checked. */
typedef fmi3Status fmi3EnterInitializationModeTYPE(fmi3Instance instance,
                                                   fmi3Boolean toleranceDefined,
                                                   fmi3Float64 tolerance, fmi3Float64 startTime,
                                                   fmi3Boolean stopTimeDefined,
                                                   fmi3Float64 stopTime);
/* In this library the next state is Step Mode, since an instance cannot be created with Event Mode
   in use. */
typedef fmi3Status fmi3ExitInitializationModeTYPE(fmi3Instance instance);
typedef fmi3Status fmi3EnterEventModeTYPE(fmi3Instance instance);
typedef fmi3Status fmi3TerminateTYPE(fmi3Instance instance);
/* Keeps the same instance pointer valid, so a host can run again without instantiating. This
   library puts back the start values and the times but keeps the log switches. */
typedef fmi3Status fmi3ResetTYPE(fmi3Instance instance);

/* Getting and setting variable values */
typedef fmi3Status fmi3GetFloat32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      fmi3Float32[], size_t);
/* The first size_t counts the value references and the second the values. The standard keeps them
   apart because one reference may name an array: two references to arrays of three elements need 6
   values. Here every variable is a scalar, and a count of values that differs is refused. */
typedef fmi3Status fmi3GetFloat64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      fmi3Float64[], size_t);
/* Each numeric type has its own signature because the caller's array is filled element by element:
   a function of a wider type would write past the end of an fmi3Int8 array. */
typedef fmi3Status fmi3GetInt8TYPE(fmi3Instance, const fmi3ValueReference[], size_t, fmi3Int8[],
                                   size_t);
typedef fmi3Status fmi3GetUInt8TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    fmi3UInt8[], size_t);
typedef fmi3Status fmi3GetInt16TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    fmi3Int16[], size_t);
typedef fmi3Status fmi3GetUInt16TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     fmi3UInt16[], size_t);
typedef fmi3Status fmi3GetInt32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    fmi3Int32[], size_t);
typedef fmi3Status fmi3GetUInt32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     fmi3UInt32[], size_t);
typedef fmi3Status fmi3GetInt64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    fmi3Int64[], size_t);
typedef fmi3Status fmi3GetUInt64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     fmi3UInt64[], size_t);
/* The elements are fmi3Boolean, not integers, so an array of int cannot stand in for this one. */
typedef fmi3Status fmi3GetBooleanTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      fmi3Boolean[], size_t);
/* Hands out pointers, not characters. Under the standard the text belongs to the FMU and may go
   away at a later call, so a host that wants to keep it copies it. */
typedef fmi3Status fmi3GetStringTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     fmi3String[], size_t);
/* A binary value may contain zero bytes, so its length cannot be found from its content:
   valueSizes receives the number of bytes of each value, in the same order as the values. */
typedef fmi3Status fmi3GetBinaryTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     size_t valueSizes[], fmi3Binary[], size_t);
/* There is no second count, because a clock has exactly one value for each reference. */
typedef fmi3Status fmi3GetClockTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    fmi3Clock[]);
/* The setters mirror the getters but take const values: the host's array is read and not changed. */
typedef fmi3Status fmi3SetFloat32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      const fmi3Float32[], size_t);
typedef fmi3Status fmi3SetFloat64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      const fmi3Float64[], size_t);
typedef fmi3Status fmi3SetInt8TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                   const fmi3Int8[], size_t);
typedef fmi3Status fmi3SetUInt8TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    const fmi3UInt8[], size_t);
typedef fmi3Status fmi3SetInt16TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int16[], size_t);
typedef fmi3Status fmi3SetUInt16TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const fmi3UInt16[], size_t);
typedef fmi3Status fmi3SetInt32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int32[], size_t);
typedef fmi3Status fmi3SetUInt32TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const fmi3UInt32[], size_t);
typedef fmi3Status fmi3SetInt64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    const fmi3Int64[], size_t);
typedef fmi3Status fmi3SetUInt64TYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const fmi3UInt64[], size_t);
typedef fmi3Status fmi3SetBooleanTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                      const fmi3Boolean[], size_t);
/* Both the array and its text are the host's. Under the standard they need to last only for the
   call, so an FMU that keeps a text must copy it. */
typedef fmi3Status fmi3SetStringTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const fmi3String[], size_t);
/* Here valueSizes is an input and therefore const, where the getter fills it in. */
typedef fmi3Status fmi3SetBinaryTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const size_t valueSizes[], const fmi3Binary[], size_t);
typedef fmi3Status fmi3SetClockTYPE(fmi3Instance, const fmi3ValueReference[], size_t,
                                    const fmi3Clock[]);

/* Variable dependencies */
typedef fmi3Status fmi3GetNumberOfVariableDependenciesTYPE(fmi3Instance instance,
                                                           fmi3ValueReference valueReference,
                                                           size_t* nDependencies);
/* The four arrays run in parallel, one entry for each dependency, and are allocated by the caller.
   Their length, nDependencies, comes from a prior call of fmi3GetNumberOfVariableDependencies for
   the same variable. */
typedef fmi3Status fmi3GetVariableDependenciesTYPE(
    fmi3Instance instance, fmi3ValueReference dependent, size_t elementIndicesOfDependent[],
    fmi3ValueReference independents[], size_t elementIndicesOfIndependents[],
    fmi3DependencyKind dependencyKinds[], size_t nDependencies);

/* The FMU state */
typedef fmi3Status fmi3GetFMUStateTYPE(fmi3Instance instance, fmi3FMUState* FMUState);
/* Takes the state by value: it is copied into the instance and stays the host's, so one state can
   be restored several times. */
typedef fmi3Status fmi3SetFMUStateTYPE(fmi3Instance instance, fmi3FMUState FMUState);
/* Takes the address of the handle, not the handle, so that the FMU can set the host's variable to
   null once the state is freed. */
typedef fmi3Status fmi3FreeFMUStateTYPE(fmi3Instance instance, fmi3FMUState* FMUState);
/* Comes first in saving a state: the host asks for the size, allocates that many bytes, then calls
   fmi3SerializeFMUState with the same state. */
typedef fmi3Status fmi3SerializedFMUStateSizeTYPE(fmi3Instance instance, fmi3FMUState FMUState,
                                                  size_t* size);
typedef fmi3Status fmi3SerializeFMUStateTYPE(fmi3Instance instance, fmi3FMUState FMUState,
                                             fmi3Byte serializedState[], size_t size);
/* Makes a new state from the bytes, which has to be released through fmi3FreeFMUState like one
   from fmi3GetFMUState. */
typedef fmi3Status fmi3DeserializeFMUStateTYPE(fmi3Instance instance,
                                               const fmi3Byte serializedState[], size_t size,
                                               fmi3FMUState* FMUState);

/* Partial derivatives */
typedef fmi3Status fmi3GetDirectionalDerivativeTYPE(
    fmi3Instance instance, const fmi3ValueReference unknowns[], size_t nUnknowns,
    const fmi3ValueReference knowns[], size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
    fmi3Float64 sensitivity[], size_t nSensitivity);
/* The signature equals that of the directional derivative, but the lengths swap roles. With 2
   scalar unknowns and 3 scalar knowns, the seed here has 2 elements and the sensitivity 3; for the
   directional derivative it is 3 and 2. */
typedef fmi3Status fmi3GetAdjointDerivativeTYPE(
    fmi3Instance instance, const fmi3ValueReference unknowns[], size_t nUnknowns,
    const fmi3ValueReference knowns[], size_t nKnowns, const fmi3Float64 seed[], size_t nSeed,
    fmi3Float64 sensitivity[], size_t nSensitivity);

/* Configuration Mode */
typedef fmi3Status fmi3EnterConfigurationModeTYPE(fmi3Instance instance);
typedef fmi3Status fmi3ExitConfigurationModeTYPE(fmi3Instance instance);

/* Clocks */
typedef fmi3Status fmi3GetIntervalDecimalTYPE(fmi3Instance instance,
                                              const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences, fmi3Float64 intervals[],
                                              fmi3IntervalQualifier qualifiers[]);
/* Gives each interval as the exact fraction counter / resolution in seconds, free of decimal
   rounding: counter 5 with resolution 1000 is 0.005 s. All arrays have nValueReferences entries. */
typedef fmi3Status fmi3GetIntervalFractionTYPE(fmi3Instance instance,
                                               const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences, fmi3UInt64 counters[],
                                               fmi3UInt64 resolutions[],
                                               fmi3IntervalQualifier qualifiers[]);
/* Has no qualifiers, unlike the interval getters. */
typedef fmi3Status fmi3GetShiftDecimalTYPE(fmi3Instance instance,
                                           const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, fmi3Float64 shifts[]);
typedef fmi3Status fmi3GetShiftFractionTYPE(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences, fmi3UInt64 counters[],
                                            fmi3UInt64 resolutions[]);
typedef fmi3Status fmi3SetIntervalDecimalTYPE(fmi3Instance instance,
                                              const fmi3ValueReference valueReferences[],
                                              size_t nValueReferences,
                                              const fmi3Float64 intervals[]);
/* The two arrays belong together entry by entry, and a resolution is a divisor, so it must not be
   0. */
typedef fmi3Status fmi3SetIntervalFractionTYPE(fmi3Instance instance,
                                               const fmi3ValueReference valueReferences[],
                                               size_t nValueReferences,
                                               const fmi3UInt64 counters[],
                                               const fmi3UInt64 resolutions[]);
typedef fmi3Status fmi3SetShiftDecimalTYPE(fmi3Instance instance,
                                           const fmi3ValueReference valueReferences[],
                                           size_t nValueReferences, const fmi3Float64 shifts[]);
typedef fmi3Status fmi3SetShiftFractionTYPE(fmi3Instance instance,
                                            const fmi3ValueReference valueReferences[],
                                            size_t nValueReferences,
                                            const fmi3UInt64 counters[],
                                            const fmi3UInt64 resolutions[]);
typedef fmi3Status fmi3EvaluateDiscreteStatesTYPE(fmi3Instance instance);
/* Six results come back at once. nextEventTime has a meaning only where nextEventTimeDefined was
   set to true. A host repeats the call while discreteStatesNeedUpdate comes back true. */
typedef fmi3Status fmi3UpdateDiscreteStatesTYPE(fmi3Instance instance,
                                                fmi3Boolean* discreteStatesNeedUpdate,
                                                fmi3Boolean* terminateSimulation,
                                                fmi3Boolean* nominalsOfContinuousStatesChanged,
                                                fmi3Boolean* valuesOfContinuousStatesChanged,
                                                fmi3Boolean* nextEventTimeDefined,
                                                fmi3Float64* nextEventTime);

/* Model Exchange */
typedef fmi3Status fmi3EnterContinuousTimeModeTYPE(fmi3Instance instance);
/* The flag going in is a promise by the host not to go back before the current point; the two
   pointers carry the FMU's wishes back. */
typedef fmi3Status fmi3CompletedIntegratorStepTYPE(fmi3Instance instance,
                                                   fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                                   fmi3Boolean* enterEventMode,
                                                   fmi3Boolean* terminateSimulation);
typedef fmi3Status fmi3SetTimeTYPE(fmi3Instance instance, fmi3Float64 time);
typedef fmi3Status fmi3SetContinuousStatesTYPE(fmi3Instance instance,
                                               const fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* The derivatives stand in the order of the states in fmi3GetContinuousStates, hence the count is
   named after the states. */
typedef fmi3Status fmi3GetContinuousStateDerivativesTYPE(fmi3Instance instance,
                                                         fmi3Float64 derivatives[],
                                                         size_t nContinuousStates);
typedef fmi3Status fmi3GetEventIndicatorsTYPE(fmi3Instance instance,
                                              fmi3Float64 eventIndicators[],
                                              size_t nEventIndicators);
typedef fmi3Status fmi3GetContinuousStatesTYPE(fmi3Instance instance,
                                               fmi3Float64 continuousStates[],
                                               size_t nContinuousStates);
/* One nominal for each state, in the same order, for a solver to scale its tolerances by. */
typedef fmi3Status fmi3GetNominalsOfContinuousStatesTYPE(fmi3Instance instance,
                                                         fmi3Float64 nominals[],
                                                         size_t nContinuousStates);
/* Asked at run time, as the number may depend on structural parameters; the host sizes its array
   for fmi3GetEventIndicators by it. */
typedef fmi3Status fmi3GetNumberOfEventIndicatorsTYPE(fmi3Instance instance,
                                                      size_t* nEventIndicators);
typedef fmi3Status fmi3GetNumberOfContinuousStatesTYPE(fmi3Instance instance,
                                                       size_t* nContinuousStates);

/* Co-Simulation */
typedef fmi3Status fmi3EnterStepModeTYPE(fmi3Instance instance);
/* orders has one entry for each value reference, 1 being the first derivative, so one variable may
   appear twice with orders 1 and 2. */
typedef fmi3Status fmi3GetOutputDerivativesTYPE(fmi3Instance instance,
                                                const fmi3ValueReference valueReferences[],
                                                size_t nValueReferences, const fmi3Int32 orders[],
                                                fmi3Float64 values[], size_t nValues);
/* Asks for the step from currentCommunicationPoint over communicationStepSize: 1.0 and 0.5 aim at
   1.5. If the FMU returns early, earlyReturn is true and lastSuccessfulTime tells how far it came,
   so a host goes on from there and not from 1.5. */
typedef fmi3Status fmi3DoStepTYPE(fmi3Instance instance, fmi3Float64 currentCommunicationPoint,
                                  fmi3Float64 communicationStepSize,
                                  fmi3Boolean noSetFMUStatePriorToCurrentPoint,
                                  fmi3Boolean* eventHandlingNeeded,
                                  fmi3Boolean* terminateSimulation, fmi3Boolean* earlyReturn,
                                  fmi3Float64* lastSuccessfulTime);

/* Scheduled Execution */
typedef fmi3Status fmi3ActivateModelPartitionTYPE(fmi3Instance instance,
                                                  fmi3ValueReference clockReference,
                                                  fmi3Float64 activationTime);

#ifdef __cplusplus
}
#endif

#endif
