// Reading and writing variables. The gets of every type are one procedure
// and the sets another; each type is one row that says what differs: its
// calls, where its values live, how one is checked, stored and shown.
#include "fmi3_logging.h"

namespace {

// A row is a set of static members handed to getValues and setValues as a template argument, so
// the choice of type is made at compile time. The templates use the members by name: a new row
// needs the same set, with type, get and set in agreement.
struct Float64Row {
    using Value = fmi3Float64;
    static constexpr ValueType type = ValueType::float64;
    static constexpr Call get = callGetFloat64;
    static constexpr Call set = callSetFloat64;
    // The conversions match the arguments of traceValue in order: the call's name, the variable's
    // name, then what shown returns. Changing the last conversion means changing shown as well.
    // With 16 significant digits 0.1 appears as 0.1, not as 0.10000000000000001.
    static constexpr const char* format = "%s: %s = %.16g";
    static Value read(const Instance* instance, uint8_t slot) {
        return instance->float64Values[slot];
    }
    // Nothing is refused by value, so NaN and the infinities are stored like other numbers.
    static bool invalid(Instance*, Value, size_t) { return false; }
    static bool store(Instance* instance, uint8_t slot, Value value) {
        instance->float64Values[slot] = value;
        return true;
    }
    static Value shown(Value value) { return value; }
};

struct Int32Row {
    using Value = fmi3Int32;
    static constexpr ValueType type = ValueType::int32;
    static constexpr Call get = callGetInt32;
    static constexpr Call set = callSetInt32;
    static constexpr const char* format = "%s: %s = %d";
    static Value read(const Instance* instance, uint8_t slot) {
        return instance->int32Values[slot];
    }
    static bool invalid(Instance*, Value, size_t) { return false; }
    static bool store(Instance* instance, uint8_t slot, Value value) {
        instance->int32Values[slot] = value;
        return true;
    }
    // Returns int rather than Value because the format prints it with %d.
    static int shown(Value value) { return value; }
};

struct BooleanRow {
    using Value = fmi3Boolean;
    static constexpr ValueType type = ValueType::boolean;
    static constexpr Call get = callGetBoolean;
    static constexpr Call set = callSetBoolean;
    static constexpr const char* format = "%s: %s = %s";
    static Value read(const Instance* instance, uint8_t slot) {
        return instance->booleanValues[slot];
    }
    static bool invalid(Instance*, Value, size_t) { return false; }
    static bool store(Instance* instance, uint8_t slot, Value value) {
        instance->booleanValues[slot] = value;
        return true;
    }
    // The log shows a word instead of a number, so the format ends in %s and shown hands over a
    // FlagWord, the type fmi3DoStep also uses for its on and off.
    static FlagWord shown(Value value) { return booleanWord(value); }
};

// What a variable without a text hands out: the empty text its description
// starts it with, never null. Constant, so valid as long as the library.
constexpr char noText[] = "";

// The one row whose values are pointers. That is why its read replaces a null, its invalid can
// refuse a value and its store can fail, where the number rows do none of these.
struct StringRow {
    using Value = fmi3String;
    static constexpr ValueType type = ValueType::string;
    static constexpr Call get = callGetString;
    static constexpr Call set = callSetString;
    static constexpr const char* format = "%s: %s = '%s'";
    // The instance's own copy is handed out, valid until the variable is set
    // again or the instance reset or freed.
    static Value read(const Instance* instance, uint8_t slot) {
        // A null slot means that no text is stored. It is replaced on the way out and the slot
        // itself stays null.
        const char* stored = instance->stringValues[slot];
        return stored ? stored : noText;
    }
    // A text may not be null: the standard allows no null argument where it
    // gives none a meaning.
    static bool invalid(Instance* instance, Value value, size_t position) {
        // Only null is refused. An empty text is a value like another and goes on to store.
        if (value)
            return false;
        // The position is the index in the host's array, not the value reference: for the values
        // "a", NULL the message names values[1]. The cast makes the argument fit %u, as size_t may
        // be wider than unsigned.
        refuse(instance, "fmi3SetString: Invalid argument values[%u] = NULL.",
               static_cast<unsigned>(position));
        // True makes storeValues return fmi3Error. This happens in its checking pass, before the
        // first text is copied.
        return true;
    }
    // A copy of the host's text; false when there is no memory for it.
    static bool store(Instance* instance, uint8_t slot, Value value) {
        return storeText(LibraryMemory{}, instance->stringValues[slot], value);
    }
    // The pointer can go to %s as it is: read has replaced a null before a get is traced, and
    // invalid has refused one before a set is traced.
    static Value shown(Value value) { return value; }
};

// A type the model has no variable of: no value reference names one, so the
// checks refuse every reference before a value is read or stored.
template <typename T, ValueType kind, Call getCall, Call setCall>
struct AbsentRow {
    using Value = T;
    static constexpr ValueType type = kind;
    static constexpr Call get = getCall;
    static constexpr Call set = setCall;
    // No place for a value here. The members below exist because the shared templates are compiled
    // for these rows too and name them.
    static constexpr const char* format = "%s: %s";
    // Zero, false or null, according to T; it gives copyValues something to compile against.
    static Value read(const Instance*, uint8_t) { return Value(); }
    static bool invalid(Instance*, Value, size_t) { return false; }
    // In storeValues a false means out of memory. That message is not reached from here, because
    // notOfType has refused the reference in the pass before.
    static bool store(Instance*, uint8_t, Value) { return false; }
    static int shown(Value) { return 0; }
};

using Float32Row = AbsentRow<fmi3Float32, ValueType::float32, callGetFloat32, callSetFloat32>;
using Int8Row = AbsentRow<fmi3Int8, ValueType::int8, callGetInt8, callSetInt8>;
using UInt8Row = AbsentRow<fmi3UInt8, ValueType::uint8, callGetUInt8, callSetUInt8>;
using Int16Row = AbsentRow<fmi3Int16, ValueType::int16, callGetInt16, callSetInt16>;
using UInt16Row = AbsentRow<fmi3UInt16, ValueType::uint16, callGetUInt16, callSetUInt16>;
using UInt32Row = AbsentRow<fmi3UInt32, ValueType::uint32, callGetUInt32, callSetUInt32>;
using Int64Row = AbsentRow<fmi3Int64, ValueType::int64, callGetInt64, callSetInt64>;
using UInt64Row = AbsentRow<fmi3UInt64, ValueType::uint64, callGetUInt64, callSetUInt64>;
using BinaryRow = AbsentRow<fmi3Binary, ValueType::binary, callGetBinary, callSetBinary>;
using ClockRow = AbsentRow<fmi3Clock, ValueType::clock, callGetClock, callSetClock>;

// Looks the variable up by vr without a check of its own, so it must be called after notOfType has
// accepted the reference. The call is a parameter because a get and a set share this procedure and
// differ in the name that opens the line.
template <typename Row>
void traceValue(const Instance* instance, Call call, fmi3ValueReference vr,
                typename Row::Value value) {
    logMessage(instance, logFmiCall, fmi3OK, Row::format, callTable[call].name,
               references.rows[vr].name, Row::shown(value));
}

// The element loop of a get, traced or not. A get whose call log is off runs
// the untraced loop, in which nothing reaches the host but a refusal, which
// ends the call. The traced one stays out of line, so that the untraced one
// needs no registers saved for a call.
template <typename Row, bool traced>
fmi3Status copyValues(Instance* instance, const fmi3ValueReference vr[], size_t nvr,
                      typename Row::Value values[]) {
    // References are checked as the loop reaches them, so a refusal leaves earlier results in the
    // host's array. With three references of which the second is wrong, values[0] has been written
    // and values[1] and values[2] are untouched.
    for (size_t k = 0; k < nvr; ++k) {
        // Must stay ahead of the read: vr[k] is the host's own number and is used below as an
        // index into references.rows.
        if (notOfType(instance, Row::get, vr[k], Row::type))
            return fmi3Error;
        // The slot, not the reference, indexes the instance's array for this type, so references
        // of different types may share a slot number.
        values[k] = Row::read(instance, references.rows[vr[k]].slot);
        if (traced)
            traceValue<Row>(instance, Row::get, vr[k], values[k]);
    }
    // Also the result for nvr 0, where the loop does not run and neither array is touched, even
    // for a type the model has no variable of.
    return fmi3OK;
}

// Reached from getValues when the call log is on; the loop itself is the one above with traced
// set.
template <typename Row>
BRIMGATE_NOINLINE fmi3Status copyValuesTraced(Instance* instance, const fmi3ValueReference vr[],
                                              size_t nvr, typename Row::Value values[]) {
    return copyValues<Row, true>(instance, vr, nvr, values);
}

// The arrays a call with values must have: the value references, the values
// and, for Binary, their sizes.
template <typename Row>
bool missingArray(Instance* instance, Call call, size_t nvr, const fmi3ValueReference vr[],
                  const void* values, const size_t* valueSizes, bool sized) {
    // With nvr 0 null arrays are accepted, since no element is read or written. Otherwise the
    // first null found is the one reported. The sizes are looked at only when sized is set, so the
    // calls without sizes can leave valueSizes at its null default.
    return nvr > 0 && (nullPointer(instance, call, "valueReferences", vr) ||
                       nullPointer(instance, call, "values", values) ||
                       (sized && nullPointer(instance, call, "valueSizes", valueSizes)));
}

// The common path of the gets: state, then arrays, then counts, and the first check that fails
// ends the call before an element is touched. The array check must precede the loops, which use vr
// and values without testing them. The sizes are tested for null and go no further; no size is
// written, as BinaryRow has no variable to give one.
template <typename Row>
fmi3Status getValues(fmi3Instance i, const fmi3ValueReference vr[], size_t nvr,
                     typename Row::Value values[], size_t nValues,
                     const size_t* valueSizes = nullptr, bool sized = false) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, Row::get) ||
        missingArray<Row>(instance, Row::get, nvr, vr, values, valueSizes, sized) ||
        valueCountMismatch(instance, Row::get, nvr, nValues))
        return fmi3Error;
    // Asked once for the whole call, so the loop does not ask again for each value.
    if (!isLogged(instance, logFmiCall))
        return copyValues<Row, false>(instance, vr, nvr, values);
    return copyValuesTraced<Row>(instance, vr, nvr, values);
}

// A set changes nothing unless every reference may be set and every value
// is valid; then the values are stored in order. Only a text may fail to be
// stored, for want of memory.
template <typename Row, bool traced>
fmi3Status storeValues(Instance* instance, const fmi3ValueReference vr[], size_t nvr,
                       const typename Row::Value values[]) {
    // A whole pass of checks before the first store is what keeps a refused set from changing
    // anything: if the third of three values is invalid, the first two are not stored either.
    // Merging this loop with the storing one would lose that.
    for (size_t k = 0; k < nvr; ++k)
        if (notOfType(instance, Row::set, vr[k], Row::type) ||
            notSettable(instance, Row::set, vr[k]) || Row::invalid(instance, values[k], k))
            return fmi3Error;
    // Logged after the checks and before storing, so a refused set leaves no trace of its values,
    // while one that then runs out of memory has already been logged.
    if (traced) {
        logMessage(instance, logFmiCall, fmi3OK, "%s: nValueReferences = %u",
                   callTable[Row::set].name, static_cast<unsigned>(nvr));
        // Shows the host's values, not what the instance holds; a reference given twice is logged
        // twice.
        for (size_t k = 0; k < nvr; ++k)
            traceValue<Row>(instance, Row::set, vr[k], values[k]);
    }
    // Stored in the host's order, so for a reference given twice the later value stays: 1.0 then
    // 2.0 leaves 2.0. When a store fails, the values before it remain stored and those after it
    // are not tried.
    for (size_t k = 0; k < nvr; ++k)
        if (!Row::store(instance, references.rows[vr[k]].slot, values[k]))
            return refuse(instance, "%s: Out of memory.", callTable[Row::set].name);
    // A get must wait for the step that uses what was set.
    if (nvr > 0 && instance->state == stateStepMode)
        instance->state = stateStepModeAfterSet;
    // A set with nvr 0 leaves the state alone, and so does one made in a state other than
    // stateStepMode. The next successful fmi3DoStep puts stateStepMode back.
    return fmi3OK;
}

// Out of line like copyValuesTraced, which keeps the logging calls out of the path setValues takes
// when the log is off.
template <typename Row>
BRIMGATE_NOINLINE fmi3Status storeValuesTraced(Instance* instance,
                                               const fmi3ValueReference vr[], size_t nvr,
                                               const typename Row::Value values[]) {
    return storeValues<Row, true>(instance, vr, nvr, values);
}

// Mirrors getValues with Row::set in place of Row::get, so that states are judged and messages
// named for the set. It stores nothing itself: validity, settability and the change of state are
// the work of storeValues.
template <typename Row>
fmi3Status setValues(fmi3Instance i, const fmi3ValueReference vr[], size_t nvr,
                     const typename Row::Value values[], size_t nValues,
                     const size_t* valueSizes = nullptr, bool sized = false) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, Row::set) ||
        missingArray<Row>(instance, Row::set, nvr, vr, values, valueSizes, sized) ||
        valueCountMismatch(instance, Row::set, nvr, nValues))
        return fmi3Error;
    if (!isLogged(instance, logFmiCall))
        return storeValues<Row, false>(instance, vr, nvr, values);
    return storeValuesTraced<Row>(instance, vr, nvr, values);
}

}  // namespace

extern "C" {

// The exported functions have C linkage, which a template cannot have, so each one just names its
// row and passes its arguments on. For a type with an AbsentRow, as here, a call with references
// ends in fmi3Error from notOfType.
BRIMGATE_EXPORT fmi3Status fmi3GetFloat32(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, fmi3Float32 values[], size_t nValues) {
    return getValues<Float32Row>(i, vr, nvr, values, nValues);
}

// Reads the array that fmi3DoStep works on: after a successful step the time slot holds the end of
// that step.
BRIMGATE_EXPORT fmi3Status fmi3GetFloat64(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, fmi3Float64 values[], size_t nValues) {
    return getValues<Float64Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetInt8(fmi3Instance i, const fmi3ValueReference vr[], size_t nvr,
                                       fmi3Int8 values[], size_t nValues) {
    return getValues<Int8Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetUInt8(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, fmi3UInt8 values[], size_t nValues) {
    return getValues<UInt8Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetInt16(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, fmi3Int16 values[], size_t nValues) {
    return getValues<Int16Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetUInt16(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, fmi3UInt16 values[], size_t nValues) {
    return getValues<UInt16Row>(i, vr, nvr, values, nValues);
}

// One of the four types with storage in the instance, beside Float64, Boolean and String.
BRIMGATE_EXPORT fmi3Status fmi3GetInt32(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, fmi3Int32 values[], size_t nValues) {
    return getValues<Int32Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetUInt32(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, fmi3UInt32 values[], size_t nValues) {
    return getValues<UInt32Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetInt64(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, fmi3Int64 values[], size_t nValues) {
    return getValues<Int64Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3GetUInt64(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, fmi3UInt64 values[], size_t nValues) {
    return getValues<UInt64Row>(i, vr, nvr, values, nValues);
}

// The switch output is held in these values, so a get after fmi3DoStep sees what the law left
// there.
BRIMGATE_EXPORT fmi3Status fmi3GetBoolean(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, fmi3Boolean values[], size_t nValues) {
    return getValues<BooleanRow>(i, vr, nvr, values, nValues);
}

// Hands out pointers, not copies. A host that needs a text beyond the next set, reset or free of
// the instance must copy it.
BRIMGATE_EXPORT fmi3Status fmi3GetString(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, fmi3String values[], size_t nValues) {
    return getValues<StringRow>(i, vr, nvr, values, nValues);
}

// The sizes stand before the values in this signature but come last in getValues. Passing true
// makes a null valueSizes an error when nvr is not 0.
BRIMGATE_EXPORT fmi3Status fmi3GetBinary(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, size_t valueSizes[], fmi3Binary values[],
                                         size_t nValues) {
    return getValues<BinaryRow>(i, vr, nvr, values, nValues, valueSizes, true);
}

// Clocks have no nValues: they are never arrays.
BRIMGATE_EXPORT fmi3Status fmi3GetClock(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, fmi3Clock values[]) {
    // The count of references doubles as the count of values, so the shared count check compares
    // nvr with itself.
    return getValues<ClockRow>(i, vr, nvr, values, nvr);
}

// Float32 is not converted to Float64: a reference to a Float64 variable is refused here because
// its type differs from the row's.
BRIMGATE_EXPORT fmi3Status fmi3SetFloat32(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, const fmi3Float32 values[],
                                          size_t nValues) {
    return setValues<Float32Row>(i, vr, nvr, values, nValues);
}

// Storing does not run the switching law. A new level or threshold acts on the output at the next
// fmi3DoStep, which reads these slots.
BRIMGATE_EXPORT fmi3Status fmi3SetFloat64(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, const fmi3Float64 values[],
                                          size_t nValues) {
    return setValues<Float64Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetInt8(fmi3Instance i, const fmi3ValueReference vr[], size_t nvr,
                                       const fmi3Int8 values[], size_t nValues) {
    return setValues<Int8Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetUInt8(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, const fmi3UInt8 values[], size_t nValues) {
    return setValues<UInt8Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetInt16(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, const fmi3Int16 values[], size_t nValues) {
    return setValues<Int16Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetUInt16(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, const fmi3UInt16 values[], size_t nValues) {
    return setValues<UInt16Row>(i, vr, nvr, values, nValues);
}

// The values are taken as they come, with no range check in Int32Row; what can be refused is the
// reference.
BRIMGATE_EXPORT fmi3Status fmi3SetInt32(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, const fmi3Int32 values[], size_t nValues) {
    return setValues<Int32Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetUInt32(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, const fmi3UInt32 values[], size_t nValues) {
    return setValues<UInt32Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetInt64(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, const fmi3Int64 values[], size_t nValues) {
    return setValues<Int64Row>(i, vr, nvr, values, nValues);
}

BRIMGATE_EXPORT fmi3Status fmi3SetUInt64(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, const fmi3UInt64 values[], size_t nValues) {
    return setValues<UInt64Row>(i, vr, nvr, values, nValues);
}

// A value stored in the switch output stays through steps in which the law holds, and is
// overwritten by one that turns it on or off.
BRIMGATE_EXPORT fmi3Status fmi3SetBoolean(fmi3Instance i, const fmi3ValueReference vr[],
                                          size_t nvr, const fmi3Boolean values[],
                                          size_t nValues) {
    return setValues<BooleanRow>(i, vr, nvr, values, nValues);
}

// The texts are copied during the call, so the host may reuse or free its own afterwards. A null
// among them refuses the call before the first copy is made.
BRIMGATE_EXPORT fmi3Status fmi3SetString(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, const fmi3String values[], size_t nValues) {
    return setValues<StringRow>(i, vr, nvr, values, nValues);
}

// The sizes get the same null test as in fmi3GetBinary and are not handed to the storing loop.
BRIMGATE_EXPORT fmi3Status fmi3SetBinary(fmi3Instance i, const fmi3ValueReference vr[],
                                         size_t nvr, const size_t valueSizes[],
                                         const fmi3Binary values[], size_t nValues) {
    return setValues<BinaryRow>(i, vr, nvr, values, nValues, valueSizes, true);
}

// As in fmi3GetClock, nvr serves for both counts. With no Clock variable to name, a call can
// succeed only with nvr 0.
BRIMGATE_EXPORT fmi3Status fmi3SetClock(fmi3Instance i, const fmi3ValueReference vr[],
                                        size_t nvr, const fmi3Clock values[]) {
    return setValues<ClockRow>(i, vr, nvr, values, nvr);
}

}  // extern "C"
