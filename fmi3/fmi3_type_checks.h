// What the FMI 3.0 types are, as the standard's headers define them: every
// type, size and enumerator value. Written with type names only, so that the
// library compiles it with its own types (fmi3_types.h) and a test with the
// standard's headers: both compile only if the two sets of types agree.
#ifndef BRIMGATE_FMI3_TYPE_CHECKS_H
#define BRIMGATE_FMI3_TYPE_CHECKS_H

#include <stddef.h>
#include <stdint.h>

namespace fmi3TypeChecks {

// Aliases are seen through, so fmi3Float64 and double count as one type, while types that merely
// share a size do not: int and a 4-byte long give false.
template <typename A, typename B>
struct Same {
    static constexpr bool value = false;
};
// Picked over the general template when both arguments are one type, so value turns true by
// matching alone and costs nothing at run time.
template <typename A>
struct Same<A, A> {
    static constexpr bool value = true;
};

// The three handles are plain void*, so the compiler accepts one where another is meant; these
// checks fix the representation and do not keep the handles apart.
static_assert(Same<fmi3Instance, void*>::value, "fmi3Instance");
static_assert(Same<fmi3InstanceEnvironment, void*>::value, "fmi3InstanceEnvironment");
static_assert(Same<fmi3FMUState, void*>::value, "fmi3FMUState");
static_assert(Same<fmi3ValueReference, uint32_t>::value, "fmi3ValueReference");
static_assert(Same<fmi3Float32, float>::value, "fmi3Float32");
static_assert(Same<fmi3Float64, double>::value, "fmi3Float64");
static_assert(Same<fmi3Int8, int8_t>::value, "fmi3Int8");
static_assert(Same<fmi3UInt8, uint8_t>::value, "fmi3UInt8");
static_assert(Same<fmi3Int16, int16_t>::value, "fmi3Int16");
static_assert(Same<fmi3UInt16, uint16_t>::value, "fmi3UInt16");
static_assert(Same<fmi3Int32, int32_t>::value, "fmi3Int32");
static_assert(Same<fmi3UInt32, uint32_t>::value, "fmi3UInt32");
static_assert(Same<fmi3Int64, int64_t>::value, "fmi3Int64");
static_assert(Same<fmi3UInt64, uint64_t>::value, "fmi3UInt64");
static_assert(Same<fmi3Boolean, bool>::value, "fmi3Boolean is C's bool, not an int");
// In C++ char is a type of its own, distinct from signed char and unsigned char, so neither
// fmi3Int8 nor fmi3Byte would pass in its place.
static_assert(Same<fmi3Char, char>::value, "fmi3Char");
static_assert(Same<fmi3String, const char*>::value, "fmi3String");
static_assert(Same<fmi3Byte, uint8_t>::value, "fmi3Byte");
static_assert(Same<fmi3Binary, const uint8_t*>::value, "fmi3Binary");
static_assert(Same<fmi3Clock, bool>::value, "fmi3Clock");

// Same ties a name to a C++ type but says nothing of its width: float and double are pinned to 4
// and 8 bytes here.
static_assert(sizeof(fmi3ValueReference) == 4 && sizeof(fmi3Float32) == 4 &&
                  sizeof(fmi3Float64) == 8 && sizeof(fmi3Int8) == 1 && sizeof(fmi3Int16) == 2 &&
                  sizeof(fmi3Int32) == 4 && sizeof(fmi3Int64) == 8 &&
                  sizeof(fmi3Boolean) == sizeof(bool) && sizeof(fmi3Clock) == sizeof(bool) &&
                  sizeof(fmi3Byte) == 1,
              "a size of an FMI 3.0 type");

static_assert(fmi3True == true && fmi3False == false && fmi3ClockActive == true &&
                  fmi3ClockInactive == false,
              "the values of fmi3Boolean and fmi3Clock");

// The enumerations are passed as ints.
static_assert(sizeof(fmi3Status) == sizeof(int) && alignof(fmi3Status) == alignof(int) &&
                  sizeof(fmi3DependencyKind) == sizeof(int) &&
                  sizeof(fmi3IntervalQualifier) == sizeof(int),
              "an enumeration that is not passed as an int");
// Callers compiled apart exchange these as bare numbers. A renumbered enumerator would still link,
// yet an error sent as 3 would be read as something else.
static_assert(fmi3OK == 0 && fmi3Warning == 1 && fmi3Discard == 2 && fmi3Error == 3 &&
                  fmi3Fatal == 4,
              "fmi3Status");
static_assert(fmi3Independent == 0 && fmi3Constant == 1 && fmi3Fixed == 2 && fmi3Tunable == 3 &&
                  fmi3Discrete == 4 && fmi3Dependent == 5,
              "fmi3DependencyKind");
static_assert(fmi3IntervalNotYetKnown == 0 && fmi3IntervalUnchanged == 1 &&
                  fmi3IntervalChanged == 2,
              "fmi3IntervalQualifier");

}  // namespace fmi3TypeChecks

#endif
