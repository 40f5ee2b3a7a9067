// Messages to the host's logger and the checks that refuse a call: the log
// categories and their filter, the one way a message reaches the logger, and
// the refusals, kept out of line in logging.cpp.
#ifndef BRIMGATE_LOGGING_H
#define BRIMGATE_LOGGING_H

#include "instance.h"

BRIMGATE_HIDDEN_BEGIN

constexpr const char* logCategoriesNames[logCategoryCount] = {"logAll", "logError",
                                                                     "logFmiCall", "logEvent"};

// Stands in for a null string wherever a message shows one: the logger is
// never handed a null for %s.
constexpr const char nullText[] = "(null)";

inline const char* shownText(fmi2String text) { return text ? text : nullText; }

// A flag that a message shows as one of two words. The word is picked only
// once the message is known to be sent, so a message switched off costs its
// call nothing.
struct FlagWord {
    fmi2Boolean flag;
    const char* whenOn;
    const char* whenOff;
};

inline FlagWord booleanWord(fmi2Boolean value) { return {value, "true", "false"}; }

template <typename T>
inline T messageArgument(T value) {
    return value;
}

inline const char* messageArgument(FlagWord word) { return word.flag ? word.whenOn : word.whenOff; }

// The category filter: true when a message of the category is to be sent.
// Or-ed rather than ||: every message pays for this test, and this way it is
// one branch, not two.
inline bool isLogged(const ComponentInstance* comp, LogCategory category) {
    return (comp->logCategories[category] | comp->logCategories[logAll]) != 0;
}

// Sends a message under the instance's switches. The host's logger formats
// it; the callback record is read at every call since the host owns it.
template <typename... Args>
inline void logMessage(const ComponentInstance* comp, LogCategory category, fmi2Status status,
                       const char* format, Args... args) {
    if (isLogged(comp, category)) {
        const fmi2CallbackFunctions* functions = comp->functions;
        functions->logger(functions->componentEnvironment, comp->instanceName, status,
                          logCategoriesNames[category], format, messageArgument(args)...);
    }
}

// The refusals are kept out of line so that the accepted path stays short.
BRIMGATE_COLD void refuseState(ComponentInstance* comp, const char* function);
BRIMGATE_COLD void refuseNull(ComponentInstance* comp, const char* function,
                              const char* argument);
BRIMGATE_COLD void refuseValueReference(ComponentInstance* comp, const char* function,
                                        fmi2ValueReference vr);

// True when the call must be refused: a null instance, or a state outside the
// function's mask (which then leaves the instance in stateError).
inline bool invalidState(ComponentInstance* comp, const char* function, InstanceState mask) {
    if (!comp)
        return true;
    if (comp->state & mask)
        return false;
    refuseState(comp, function);
    return true;
}

inline bool nullPointer(ComponentInstance* comp, const char* function, const char* argument,
                        const void* pointer) {
    if (pointer)
        return false;
    refuseNull(comp, function, argument);
    return true;
}

// Value references index their type's array directly, so anything not below
// the count is refused; compared unsigned, as the type is.
inline bool vrOutOfRange(ComponentInstance* comp, const char* function, fmi2ValueReference vr,
                         fmi2ValueReference bound) {
    if (vr < bound)
        return false;
    refuseValueReference(comp, function, vr);
    return true;
}

BRIMGATE_HIDDEN_END

#endif
