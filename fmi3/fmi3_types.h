/* FMI 3.0 types, declared to be ABI-compatible with the standard's C API.
 * Shared by the library, its tests and any host of our own; plain C so that
 * C hosts can use it too. The function types are in fmi3_function_types.h,
 * which this header includes. */
#ifndef BRIMGATE_FMI3_TYPES_H
#define BRIMGATE_FMI3_TYPES_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef void* fmi3Instance;
typedef void* fmi3InstanceEnvironment;
typedef void* fmi3FMUState;
typedef uint32_t fmi3ValueReference;

typedef float fmi3Float32;
typedef double fmi3Float64;
typedef int8_t fmi3Int8;
typedef uint8_t fmi3UInt8;
typedef int16_t fmi3Int16;
typedef uint16_t fmi3UInt16;
typedef int32_t fmi3Int32;
typedef uint32_t fmi3UInt32;
typedef int64_t fmi3Int64;
typedef uint64_t fmi3UInt64;
typedef bool fmi3Boolean;
typedef char fmi3Char;
typedef const fmi3Char* fmi3String;
typedef uint8_t fmi3Byte;
typedef const fmi3Byte* fmi3Binary;
typedef bool fmi3Clock;

#define fmi3True true
#define fmi3False false
#define fmi3ClockActive true
#define fmi3ClockInactive false

/* A host may pass any int where an enumeration is expected; in C++ a fixed
 * underlying type makes every such value a valid one. The ABI is int either
 * way. */
#ifdef __cplusplus
#define FMI3_ENUM_BASE : int
#else
#define FMI3_ENUM_BASE
#endif

typedef enum FMI3_ENUM_BASE {
    fmi3OK = 0,
    fmi3Warning = 1,
    fmi3Discard = 2,
    fmi3Error = 3,
    fmi3Fatal = 4
} fmi3Status;

typedef enum FMI3_ENUM_BASE {
    fmi3Independent = 0,
    fmi3Constant = 1,
    fmi3Fixed = 2,
    fmi3Tunable = 3,
    fmi3Discrete = 4,
    fmi3Dependent = 5
} fmi3DependencyKind;

typedef enum FMI3_ENUM_BASE {
    fmi3IntervalNotYetKnown = 0,
    fmi3IntervalUnchanged = 1,
    fmi3IntervalChanged = 2
} fmi3IntervalQualifier;

#include "fmi3_function_types.h"

#ifdef __cplusplus
}
#endif

#endif
