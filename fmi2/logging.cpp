// Category switches, the shared refusals, and the optional FMI capabilities
// that this FMU does not offer.
#include "category_names.h"
#include "common.h"
#include "logging.h"


// Called by invalidState once the instance is known to be non-null. stateError stays until
// fmi2Reset; meanwhile values can still be read, but not set or stepped.
void refuseState(ComponentInstance* comp, const char* function) {
    // The state changes whether or not the message is let through.
    comp->state = stateError;
    logMessage(comp, logError, fmi2Error, "%s: Illegal call sequence.", function);
}

namespace {
// Shared by refuseNull and fmi2SetDebugLogging, so both word the refusal alike although only the
// former changes the state.
constexpr char invalidArgumentFormat[] = "%s: Invalid argument %s = NULL.";
}

void refuseNull(ComponentInstance* comp, const char* function, const char* argument) {
    comp->state = stateError;
    logMessage(comp, logError, fmi2Error, invalidArgumentFormat, function, argument);
}

// The reference is shown as the host passed it. With a bound of 3, references 0 to 2 are accepted
// and 3 ends up here.
void refuseValueReference(ComponentInstance* comp, const char* function,
                          fmi2ValueReference vr) {
    comp->state = stateError;
    logMessage(comp, logError, fmi2Error, "%s: Illegal value reference %u.", function, vr);
}

namespace {

// Answers for the optional functions. The state is checked first, so a call at the wrong time is
// reported as a sequence error and moves the instance to stateError. A call in a permitted state
// also returns fmi2Error but leaves the state alone, so the simulation can go on.
fmi2Status unsupportedFunction(fmi2Component c, const char* function, InstanceState mask) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, function, mask))
        return fmi2Error;
    // The function name itself serves as the format string, so it must not contain a percent sign.
    logMessage(comp, logFmiCall, fmi2OK, function);
    logMessage(comp, logError, fmi2Error, "%s: Function not implemented.", function);
    return fmi2Error;
}

}  // namespace

extern "C" {

// Takes a plain int from outside, so the range is checked before it becomes an index: with four
// categories, 4 and -1 both give 0.
BRIMGATE_EXPORT int isCategoryLogged(const ComponentInstance* comp, int categoryIndex) {
    if (categoryIndex < 0 || categoryIndex >= logCategoryCount)
        return 0;
    return isLogged(comp, static_cast<LogCategory>(categoryIndex));
}

// Replaces the whole set of switches instead of adding to it. With loggingOn true and only
// "logEvent" listed, the switches become 0, 0, 0, 1 and error messages are no longer sent. With
// loggingOn false, every switch ends up off whatever is listed.
BRIMGATE_EXPORT fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean loggingOn,
                                               size_t nCategories,
                                               const fmi2String categories[]) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2SetDebugLogging", permitted::setDebugLogging))
        return fmi2Error;
    // A list that is announced but missing changes nothing; this function
    // never moves the instance to stateError.
    if (nCategories > 0 && !categories) {
        logMessage(comp, logError, fmi2Error, invalidArgumentFormat, "fmi2SetDebugLogging",
                   "categories[]");
        return fmi2Error;
    }
    comp->loggingOn = loggingOn;
    // Sent under the old switches, while the same message at the end goes out under the new ones.
    // The call thus shows in the log whether it turns this category on or off.
    logMessage(comp, logFmiCall, fmi2OK, "fmi2SetDebugLogging");
    for (fmi2Boolean& on : comp->logCategories)
        on = fmi2False;
    // An empty list means all categories, logAll included.
    if (nCategories == 0) {
        for (fmi2Boolean& on : comp->logCategories)
            on = loggingOn;
    }
    for (size_t i = 0; i < nCategories; ++i) {
        const fmi2String name = categories[i];
        // A negative index means the name is not in the table. Such a name only draws a warning:
        // the remaining names are still applied and the call returns fmi2OK. A name listed twice
        // sets the same switch again.
        const int index = categoryIndexOf(logCategoriesNames, name);
        if (index >= 0) {
            comp->logCategories[index] = loggingOn;
            continue;
        }
        // Unfiltered, and addressed with the environment the instance was
        // created with.
        comp->functions->logger(comp->componentEnvironment, comp->instanceName, fmi2Warning,
                                logCategoriesNames[logError],
                                "logging category '%s' is not supported by model",
                                shownText(name));
    }
    logMessage(comp, logFmiCall, fmi2OK, "fmi2SetDebugLogging");
    return fmi2OK;
}

// The state pointer is never written, so the host must not read a result from it. The same holds
// for the outputs of the other functions below.
BRIMGATE_EXPORT fmi2Status fmi2GetFMUstate(fmi2Component c, fmi2FMUstate*) {
    return unsupportedFunction(c, "fmi2GetFMUstate", permitted::fmuState);
}

BRIMGATE_EXPORT fmi2Status fmi2SetFMUstate(fmi2Component c, fmi2FMUstate) {
    return unsupportedFunction(c, "fmi2SetFMUstate", permitted::fmuState);
}

BRIMGATE_EXPORT fmi2Status fmi2FreeFMUstate(fmi2Component c, fmi2FMUstate*) {
    return unsupportedFunction(c, "fmi2FreeFMUstate", permitted::fmuState);
}

BRIMGATE_EXPORT fmi2Status fmi2SerializedFMUstateSize(fmi2Component c, fmi2FMUstate, size_t*) {
    return unsupportedFunction(c, "fmi2SerializedFMUstateSize", permitted::fmuState);
}

BRIMGATE_EXPORT fmi2Status fmi2SerializeFMUstate(fmi2Component c, fmi2FMUstate, fmi2Byte[],
                                                 size_t) {
    return unsupportedFunction(c, "fmi2SerializeFMUstate", permitted::fmuState);
}

BRIMGATE_EXPORT fmi2Status fmi2DeSerializeFMUstate(fmi2Component c, const fmi2Byte[], size_t,
                                                   fmi2FMUstate*) {
    return unsupportedFunction(c, "fmi2DeSerializeFMUstate", permitted::fmuState);
}

// Its mask also leaves out stateInstantiated, unlike that of the state functions above, so a call
// before initialization is a sequence error and puts the instance in stateError.
BRIMGATE_EXPORT fmi2Status fmi2GetDirectionalDerivative(fmi2Component c,
                                                        const fmi2ValueReference[], size_t,
                                                        const fmi2ValueReference[], size_t,
                                                        const fmi2Real[], fmi2Real[]) {
    return unsupportedFunction(c, "fmi2GetDirectionalDerivative",
                               permitted::directionalDerivative);
}

}  // extern "C"
