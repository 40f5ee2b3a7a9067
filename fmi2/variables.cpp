// Reading and writing variables. The gets are one procedure and the sets
// another; each type is one row that says what differs, including whether
// reading or storing one element is silent: reaches neither the host nor the
// model.
#include <string.h>

#include "common.h"

namespace {

// The element rule of a type kept in a plain array of the record: read and
// stored as they are (booleans too: not folded to 0 or 1).
template <typename T, T* ComponentInstance::*array>
struct ArrayElements {
    using Value = T;
    static constexpr bool silentRead = true;
    static constexpr bool silentStore = true;
    static Value read(ComponentInstance* comp, fmi2ValueReference vr) {
        return (comp->*array)[vr];
    }
    static bool store(ComponentInstance* comp, fmi2ValueReference vr, Value value, size_t) {
        (comp->*array)[vr] = value;
        return true;
    }
    static Value shown(Value value) { return value; }
};

struct RealRow : ArrayElements<fmi2Real, &ComponentInstance::realValues> {
    static constexpr fmi2ValueReference count = realCount;
    static constexpr bool silentRead = false;  // through the model's hook
    static constexpr const char* getName = "fmi2GetReal";
    static constexpr const char* getFormat = "fmi2GetReal: #r%u# = %.16g";
    static constexpr const char* setName = "fmi2SetReal";
    static constexpr InstanceState setMask = permitted::setReal;
    static constexpr const char* setCountFormat = "fmi2SetReal: nvr = %d";
    static constexpr const char* setFormat = "fmi2SetReal: #r%d# = %.16g";
    static Value read(ComponentInstance* comp, fmi2ValueReference vr) {
        return model::readReal(comp, vr);
    }
};

struct IntegerRow : ArrayElements<fmi2Integer, &ComponentInstance::integerValues> {
    static constexpr fmi2ValueReference count = integerCount;
    static constexpr const char* getName = "fmi2GetInteger";
    static constexpr const char* getFormat = "fmi2GetInteger: #i%u# = %d";
    static constexpr const char* setName = "fmi2SetInteger";
    static constexpr InstanceState setMask = permitted::setDiscrete;
    static constexpr const char* setCountFormat = "fmi2SetInteger: nvr = %d";
    static constexpr const char* setFormat = "fmi2SetInteger: #i%d# = %d";
};

struct BooleanRow : ArrayElements<fmi2Boolean, &ComponentInstance::booleanValues> {
    static constexpr fmi2ValueReference count = booleanCount;
    static constexpr const char* getName = "fmi2GetBoolean";
    static constexpr const char* getFormat = "fmi2GetBoolean: #b%u# = %s";
    static constexpr const char* setName = "fmi2SetBoolean";
    static constexpr InstanceState setMask = permitted::setDiscrete;
    static constexpr const char* setCountFormat = "fmi2SetBoolean: nvr = %d";
    static constexpr const char* setFormat = "fmi2SetBoolean: #b%d# = %s";
    static FlagWord shown(Value value) { return booleanWord(value); }
};

// Stores a copy of the host's text in memory of the host's; a null text
// leaves the variable without one.
bool storeString(ComponentInstance* comp, fmi2ValueReference vr, fmi2String text,
                 size_t position) {
    char*& stored = comp->stringValues[vr];
    if (!text) {
        releaseText(comp, stored);
        logMessage(comp, logError, fmi2Warning, "fmi2SetString: string argument value[%d] = NULL.",
                   static_cast<int>(position));
        return true;
    }
    if (!storeText(HostMemory{comp}, stored, text)) {
        comp->state = stateError;
        logMessage(comp, logError, fmi2Error, "fmi2SetString: Out of memory.");
        return false;
    }
    return true;
}

// What a variable without a text hands out: the empty text its description
// starts it with, never null. Constant, so valid as long as the library.
constexpr char noText[] = "";

struct StringRow {
    using Value = fmi2String;
    static constexpr fmi2ValueReference count = stringCount;
    static constexpr bool silentRead = true;
    static constexpr bool silentStore = false;  // warns of a null text
    static constexpr const char* getName = "fmi2GetString";
    static constexpr const char* getFormat = "fmi2GetString: #s%u# = '%s'";
    static constexpr const char* setName = "fmi2SetString";
    static constexpr InstanceState setMask = permitted::setDiscrete;
    static constexpr const char* setCountFormat = "fmi2SetString: nvr = %d";
    static constexpr const char* setFormat = "fmi2SetString: #s%d# = '%s'";
    // The instance's own buffer is handed out, not a copy.
    static Value read(ComponentInstance* comp, fmi2ValueReference vr) {
        const char* stored = comp->stringValues[vr];
        return stored ? stored : noText;
    }
    static bool store(ComponentInstance* comp, fmi2ValueReference vr, Value value,
                      size_t position) {
        return storeString(comp, vr, value, position);
    }
    static const char* shown(Value value) { return shownText(value); }
};

// The element loops, traced or not. A call whose elements are silent and
// whose call log is off runs the untraced loop: nothing in it reaches the
// host or the model but a refusal, which ends the call, so the switches
// cannot change under it and the one test before it stands for the test of
// every message. The traced loops stay out of line, so that the untraced
// ones need no registers saved for a call.
template <typename Row, bool traced>
fmi2Status copyValues(ComponentInstance* comp, const fmi2ValueReference vr[], size_t nvr,
                      typename Row::Value value[]) {
    for (size_t i = 0; i < nvr; ++i) {
        if (vrOutOfRange(comp, Row::getName, vr[i], Row::count))
            return fmi2Error;
        value[i] = Row::read(comp, vr[i]);
        if (traced)
            logMessage(comp, logFmiCall, fmi2OK, Row::getFormat, vr[i], Row::shown(value[i]));
    }
    return fmi2OK;
}

template <typename Row>
BRIMGATE_NOINLINE fmi2Status copyValuesTraced(ComponentInstance* comp,
                                              const fmi2ValueReference vr[], size_t nvr,
                                              typename Row::Value value[]) {
    return copyValues<Row, true>(comp, vr, nvr, value);
}

template <typename Row, bool traced>
fmi2Status storeValues(ComponentInstance* comp, const fmi2ValueReference vr[], size_t nvr,
                       const typename Row::Value value[]) {
    if (traced)
        logMessage(comp, logFmiCall, fmi2OK, Row::setCountFormat, static_cast<int>(nvr));
    for (size_t i = 0; i < nvr; ++i) {
        if (vrOutOfRange(comp, Row::setName, vr[i], Row::count))
            return fmi2Error;
        if (traced)
            logMessage(comp, logFmiCall, fmi2OK, Row::setFormat, static_cast<int>(vr[i]),
                       Row::shown(value[i]));
        if (!Row::store(comp, vr[i], value[i], i))
            return fmi2Error;
    }
    if (nvr > 0)
        comp->valuesDirty = fmi2True;
    return fmi2OK;
}

template <typename Row>
BRIMGATE_NOINLINE fmi2Status storeValuesTraced(ComponentInstance* comp,
                                               const fmi2ValueReference vr[], size_t nvr,
                                               const typename Row::Value value[]) {
    return storeValues<Row, true>(comp, vr, nvr, value);
}

template <typename Row>
fmi2Status getValues(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                     typename Row::Value value[]) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, Row::getName, permitted::get))
        return fmi2Error;
    if (nvr > 0) {
        if (nullPointer(comp, Row::getName, "vr[]", vr) ||
            nullPointer(comp, Row::getName, "value[]", value))
            return fmi2Error;
        refreshValues(comp);
    }
    if (Row::silentRead && !isLogged(comp, logFmiCall))
        return copyValues<Row, false>(comp, vr, nvr, value);
    return copyValuesTraced<Row>(comp, vr, nvr, value);
}

template <typename Row>
fmi2Status setValues(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                     const typename Row::Value value[]) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, Row::setName, Row::setMask))
        return fmi2Error;
    if (nvr > 0 && (nullPointer(comp, Row::setName, "vr[]", vr) ||
                    nullPointer(comp, Row::setName, "value[]", value)))
        return fmi2Error;
    if (Row::silentStore && !isLogged(comp, logFmiCall))
        return storeValues<Row, false>(comp, vr, nvr, value);
    return storeValuesTraced<Row>(comp, vr, nvr, value);
}

}  // namespace

extern "C" {

BRIMGATE_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[],
                                       size_t nvr, fmi2Real value[]) {
    return getValues<RealRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                          size_t nvr, fmi2Integer value[]) {
    return getValues<IntegerRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                          size_t nvr, fmi2Boolean value[]) {
    return getValues<BooleanRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[],
                                         size_t nvr, fmi2String value[]) {
    return getValues<StringRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[],
                                       size_t nvr, const fmi2Real value[]) {
    return setValues<RealRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[],
                                          size_t nvr, const fmi2Integer value[]) {
    return setValues<IntegerRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[],
                                          size_t nvr, const fmi2Boolean value[]) {
    return setValues<BooleanRow>(c, vr, nvr, value);
}

BRIMGATE_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[],
                                         size_t nvr, const fmi2String value[]) {
    return setValues<StringRow>(c, vr, nvr, value);
}

// Not through the exported fmi2SetString, which a host's function of that
// name could stand in for.
BRIMGATE_EXPORT fmi2Status setString(fmi2Component c, fmi2ValueReference vr, fmi2String value) {
    return setValues<StringRow>(c, &vr, 1, &value);
}

}  // extern "C"
