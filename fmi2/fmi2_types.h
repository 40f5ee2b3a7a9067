/* FMI 2.0 types and function signatures, declared to be ABI-compatible with
 * the standard's C API. Shared by the library, its tests and any host of our
 * own; plain C so that C hosts can use it too. */
#ifndef BRIMGATE_FMI2_TYPES_H
#define BRIMGATE_FMI2_TYPES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* All three handles are plain void*, so the compiler accepts one in place of another; inside the
   library instanceOf casts a component back to its record. */
typedef void* fmi2Component;
typedef void* fmi2ComponentEnvironment;
typedef void* fmi2FMUstate;
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
typedef int fmi2Integer;
/* An int rather than C++ bool, so an array of bool cannot be passed where fmi2Boolean[] is
   expected. */
typedef int fmi2Boolean;
typedef char fmi2Char;
typedef const fmi2Char* fmi2String;
typedef char fmi2Byte;

/* A host may pass any int where an enumeration is expected; in C++ a fixed
 * underlying type makes every such value a valid one. The ABI is int either
 * way. */
#ifdef __cplusplus
#define FMI2_ENUM_BASE : int
#else
#define FMI2_ENUM_BASE
#endif

#define fmi2True 1
#define fmi2False 0

/* The numbers rise in severity from OK to Fatal, but Pending, the highest, is no failure, so
   taking the largest status misleads once it can occur. Combining statuses with a bitwise or shows
   just whether all were OK: Warning | Discard is 1 | 2 = 3, which reads as Error. */
typedef enum FMI2_ENUM_BASE {
    fmi2OK = 0,
    fmi2Warning = 1,
    fmi2Discard = 2,
    fmi2Error = 3,
    fmi2Fatal = 4,
    fmi2Pending = 5
} fmi2Status;

typedef enum FMI2_ENUM_BASE {
    fmi2ModelExchange = 0,
    fmi2CoSimulation = 1
} fmi2Type;

/* The kind decides which query answers it: DoStepStatus goes with fmi2GetStatus, PendingStatus
   with fmi2GetStringStatus, LastSuccessfulTime with fmi2GetRealStatus and Terminated with
   fmi2GetBooleanStatus. */
typedef enum FMI2_ENUM_BASE {
    fmi2DoStepStatus = 0,
    fmi2PendingStatus = 1,
    fmi2LastSuccessfulTime = 2,
    fmi2Terminated = 3
} fmi2StatusKind;

/* The message is a printf-style format for the arguments after it, so a literal percent sign in it
   must be doubled. */
typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment componentEnvironment,
                                   fmi2String instanceName, fmi2Status status,
                                   fmi2String category, fmi2String message, ...);
/* Called like calloc, with a count and an element size; a block obtained here goes back through
   fmi2CallbackFreeMemory, not free(). */
typedef void* (*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmi2CallbackFreeMemory)(void* obj);
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment componentEnvironment,
                                 fmi2Status status);

/* Host and library may be compiled apart and share this struct by layout alone, so the order and
   types of its members must stay as they are. */
typedef struct {
    fmi2CallbackLogger logger;
    fmi2CallbackAllocateMemory allocateMemory;
    fmi2CallbackFreeMemory freeMemory;
    fmi2StepFinished stepFinished;
    /* Handed back as the first argument of logger and stepFinished, so that the host can tell
       whose call it is. */
    fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

typedef struct {
    fmi2Boolean newDiscreteStatesNeeded;
    fmi2Boolean terminateSimulation;
    fmi2Boolean nominalsOfContinuousStatesChanged;
    fmi2Boolean valuesOfContinuousStatesChanged;
    fmi2Boolean nextEventTimeDefined;
    /* Meaningful only while nextEventTimeDefined is true. With 4-byte ints and 8-byte aligned
       doubles the five flags take 20 bytes, and 4 bytes of padding put this at offset 24. */
    fmi2Real nextEventTime;
} fmi2EventInfo;

/* Function types of the co-simulation interface, for hosts that look the
 * functions up by name. */
typedef const char* fmi2GetTypesPlatformTYPE(void);
/* A function type, not a pointer: exports.h declares the function itself with it, and a host adds
   the star for what its lookup returns. */
typedef const char* fmi2GetVersionTYPE(void);
typedef fmi2Status fmi2SetDebugLoggingTYPE(fmi2Component, fmi2Boolean, size_t,
                                           const fmi2String[]);
/* The strings are the instance name, the GUID and the resource location, the last two flags
   visible and loggingOn; swapping neighbours of one type still compiles. */
typedef fmi2Component fmi2InstantiateTYPE(fmi2String, fmi2Type, fmi2String, fmi2String,
                                          const fmi2CallbackFunctions*, fmi2Boolean,
                                          fmi2Boolean);
typedef void fmi2FreeInstanceTYPE(fmi2Component);
/* The first flag says whether the tolerance after it counts, the second whether the stop time
   does; the start time between them has no flag. */
typedef fmi2Status fmi2SetupExperimentTYPE(fmi2Component, fmi2Boolean, fmi2Real, fmi2Real,
                                           fmi2Boolean, fmi2Real);
typedef fmi2Status fmi2EnterInitializationModeTYPE(fmi2Component);
typedef fmi2Status fmi2ExitInitializationModeTYPE(fmi2Component);
typedef fmi2Status fmi2TerminateTYPE(fmi2Component);
typedef fmi2Status fmi2ResetTYPE(fmi2Component);
typedef fmi2Status fmi2GetRealTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                   fmi2Real[]);
typedef fmi2Status fmi2GetIntegerTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                      fmi2Integer[]);
typedef fmi2Status fmi2GetBooleanTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                      fmi2Boolean[]);
/* The host receives pointers to text the FMU owns, so it must copy what it wants to keep beyond
   its next call. */
typedef fmi2Status fmi2GetStringTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                     fmi2String[]);
typedef fmi2Status fmi2SetRealTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                   const fmi2Real[]);
typedef fmi2Status fmi2SetIntegerTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                      const fmi2Integer[]);
typedef fmi2Status fmi2SetBooleanTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                      const fmi2Boolean[]);
typedef fmi2Status fmi2SetStringTYPE(fmi2Component, const fmi2ValueReference[], size_t,
                                     const fmi2String[]);
typedef fmi2Status fmi2GetFMUstateTYPE(fmi2Component, fmi2FMUstate*);
typedef fmi2Status fmi2SetFMUstateTYPE(fmi2Component, fmi2FMUstate);
/* Takes the handle's address, unlike fmi2SetFMUstateTYPE, so that the host's handle can be set to
   null once freed. */
typedef fmi2Status fmi2FreeFMUstateTYPE(fmi2Component, fmi2FMUstate*);
typedef fmi2Status fmi2SerializedFMUstateSizeTYPE(fmi2Component, fmi2FMUstate, size_t*);
typedef fmi2Status fmi2SerializeFMUstateTYPE(fmi2Component, fmi2FMUstate, fmi2Byte[],
                                             size_t);
typedef fmi2Status fmi2DeSerializeFMUstateTYPE(fmi2Component, const fmi2Byte[], size_t,
                                               fmi2FMUstate*);
/* The unknowns come first, then the knowns, each with a count. With 2 unknowns and 3 knowns, the
   seed array holds 3 values and the result array receives 2. */
typedef fmi2Status fmi2GetDirectionalDerivativeTYPE(fmi2Component, const fmi2ValueReference[],
                                                    size_t, const fmi2ValueReference[],
                                                    size_t, const fmi2Real[], fmi2Real[]);
typedef fmi2Status fmi2SetRealInputDerivativesTYPE(fmi2Component, const fmi2ValueReference[],
                                                   size_t, const fmi2Integer[],
                                                   const fmi2Real[]);
typedef fmi2Status fmi2GetRealOutputDerivativesTYPE(fmi2Component, const fmi2ValueReference[],
                                                    size_t, const fmi2Integer[], fmi2Real[]);
typedef fmi2Status fmi2DoStepTYPE(fmi2Component, fmi2Real, fmi2Real, fmi2Boolean);
typedef fmi2Status fmi2CancelStepTYPE(fmi2Component);
typedef fmi2Status fmi2GetStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Status*);
typedef fmi2Status fmi2GetRealStatusTYPE(fmi2Component, const fmi2StatusKind, fmi2Real*);
typedef fmi2Status fmi2GetIntegerStatusTYPE(fmi2Component, const fmi2StatusKind,
                                            fmi2Integer*);
typedef fmi2Status fmi2GetBooleanStatusTYPE(fmi2Component, const fmi2StatusKind,
                                            fmi2Boolean*);
typedef fmi2Status fmi2GetStringStatusTYPE(fmi2Component, const fmi2StatusKind,
                                           fmi2String*);

#ifdef __cplusplus
}
#endif

#endif
