// Messages to the host's logger and the checks that refuse a call: the
// category filter, the one way a message is formatted and sent, and the
// named checks, whose refusals are kept out of line in fmi3_logging.cpp.
#ifndef BRIMGATE_FMI3_LOGGING_H
#define BRIMGATE_FMI3_LOGGING_H

#include "fmi3_instance.h"

BRIMGATE_HIDDEN_BEGIN

// The category filter: true when a message of the category is to be sent.
inline bool isLogged(const Instance* instance, LogCategory category) {
    return instance->logCategories[category];
}

// A flag that a message shows as one of two words, picked only once the
// message is known to be sent.
struct FlagWord {
    bool flag;
    const char* whenOn;
    const char* whenOff;
};

inline FlagWord booleanWord(bool value) { return {value, "true", "false"}; }

// Stands in for a null string wherever a message shows one.
inline const char* shownText(const char* text) { return text ? text : "NULL"; }

template <typename T>
inline T messageArgument(T value) {
    return value;
}

inline const char* messageArgument(FlagWord word) { return word.flag ? word.whenOn : word.whenOff; }

// Formats the message into a bounded buffer on the stack (never allocating;
// a message too long for it is cut and ends in "...") and hands it to the
// logger, every '#' doubled, as the standard's escape asks, since the
// library's messages refer to variables by name. For the library's own
// constant formats and plain arguments only.
BRIMGATE_COLD void sendMessage(fmi3LogMessageCallback logMessage,
                               fmi3InstanceEnvironment environment, LogCategory category,
                               fmi3Status status, const char* format, ...);

// Sends a message under the instance's switches: nothing is formatted when
// its category is off.
template <typename... Args>
inline void logMessage(const Instance* instance, LogCategory category, fmi3Status status,
                       const char* format, Args... args) {
    if (isLogged(instance, category))
        sendMessage(instance->logMessage, instance->environment, category, status, format,
                    messageArgument(args)...);
}

// Every refusal of a call on an instance ends here: its reason under
// logStatusError, then the instance in Terminated, where any fmi3Error
// sends it.
template <typename... Args>
BRIMGATE_COLD fmi3Status refuse(Instance* instance, const char* format, Args... args) {
    logMessage(instance, logStatusError, fmi3Error, format, args...);
    instance->state = stateTerminated;
    return fmi3Error;
}

// The refusals of the named checks.
BRIMGATE_COLD void refuseState(Instance* instance, Call call);
BRIMGATE_COLD void refuseNull(Instance* instance, Call call, const char* argument);
BRIMGATE_COLD void refuseValueCount(Instance* instance, Call call, size_t nValueReferences,
                                    size_t nValues);
BRIMGATE_COLD void refuseReference(Instance* instance, Call call, fmi3ValueReference vr);
BRIMGATE_COLD void refuseUnsettable(Instance* instance, Call call, fmi3ValueReference vr);

// True when the call must be refused: a null instance (without a message:
// there is nobody to send it to), or a state outside the function's row of
// the state table.
inline bool invalidState(Instance* instance, Call call) {
    if (!instance)
        return true;
    if (instance->state & callTable[call].permitted)
        return false;
    refuseState(instance, call);
    return true;
}

inline bool nullPointer(Instance* instance, Call call, const char* argument,
                        const void* pointer) {
    if (pointer)
        return false;
    refuseNull(instance, call, argument);
    return true;
}

// Every variable is a scalar: one value per value reference.
inline bool valueCountMismatch(Instance* instance, Call call, size_t nValueReferences,
                               size_t nValues) {
    if (nValues == nValueReferences)
        return false;
    refuseValueCount(instance, call, nValueReferences, nValues);
    return true;
}

// Value references are unique across types, so a reference is refused
// unless it names a variable of the function's own type.
inline bool notOfType(Instance* instance, Call call, fmi3ValueReference vr, ValueType type) {
    if (vr < referenceCount && references.rows[vr].type == type)
        return false;
    refuseReference(instance, call, vr);
    return true;
}

// Which variables a set may change depends on the state (time never).
inline bool notSettable(Instance* instance, Call call, fmi3ValueReference vr) {
    if (references.rows[vr].settable & instance->state)
        return false;
    refuseUnsettable(instance, call, vr);
    return true;
}

// The refusal of what this FMU does not offer, in a state that allows it.
fmi3Status refuseCapability(fmi3Instance instance, Call call);

BRIMGATE_HIDDEN_END

#endif
