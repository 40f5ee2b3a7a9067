// Creating and freeing instances, and the library's one way to memory.
#include <stdlib.h>
#include <string.h>

#include "fmi3_logging.h"

// The standard gives an FMU no allocator: every block comes from the C
// library here, and nowhere else.
void* obtainMemory(size_t bytes) { return calloc(1, bytes); }

void releaseMemory(void* block) { free(block); }

void writeStartValues(Instance* instance) {
    instance->float64Values[timeSlot] = 0.0;
    for (const model::Variable& variable : model::variables) {
        const uint8_t slot = slotOf(variable);
        switch (variable.type) {
        case model::Type::real:
            instance->float64Values[slot] = variable.start;
            break;
        case model::Type::integer:
            instance->int32Values[slot] = static_cast<fmi3Int32>(variable.start);
            break;
        case model::Type::boolean:
            instance->booleanValues[slot] = variable.start != 0;
            break;
        case model::Type::string:
            // No text, which reads as the empty text it starts with.
            releaseStored(LibraryMemory{}, instance->stringValues[slot]);
            break;
        }
    }
}

namespace {

// What a refusal of an instantiation needs, before there is an instance.
struct Caller {
    const char* function;
    bool loggingOn;
    fmi3InstanceEnvironment environment;
    fmi3LogMessageCallback logMessage;
};

// Sent only when the host turned logging on and gave a logger.
template <typename... Args>
fmi3Instance refuseInstantiation(const Caller& caller, const char* format, Args... args) {
    if (caller.loggingOn && caller.logMessage)
        sendMessage(caller.logMessage, caller.environment, logStatusError, fmi3Error, format,
                    caller.function, messageArgument(args)...);
    return nullptr;
}

// A name must have a character that is not white space.
bool blankName(const char* name) {
    for (const char* c = name; *c; ++c)
        if (!strchr(" \t\n\v\f\r", *c))
            return false;
    return true;
}

}  // namespace

extern "C" {

BRIMGATE_EXPORT const char* fmi3GetVersion(void) { return "3.0"; }

BRIMGATE_EXPORT fmi3Instance fmi3InstantiateModelExchange(
    fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean loggingOn,
    fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logger) {
    return refuseInstantiation({"fmi3InstantiateModelExchange", loggingOn, instanceEnvironment,
                                logger},
                               "%s: not supported: %s.", refused::modelExchange);
}

BRIMGATE_EXPORT fmi3Instance fmi3InstantiateScheduledExecution(
    fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean loggingOn,
    fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logger,
    fmi3ClockUpdateCallback, fmi3LockPreemptionCallback, fmi3UnlockPreemptionCallback) {
    return refuseInstantiation({"fmi3InstantiateScheduledExecution", loggingOn,
                                instanceEnvironment, logger},
                               "%s: not supported: %s.", refused::scheduledExecution);
}

// The resource path may be null (the archive has no resources/ folder) and
// is not read; visible and earlyReturnAllowed change nothing (the FMU never
// returns early), and intermediateUpdate is never called.
BRIMGATE_EXPORT fmi3Instance fmi3InstantiateCoSimulation(
    fmi3String instanceName, fmi3String instantiationToken, fmi3String, fmi3Boolean,
    fmi3Boolean loggingOn, fmi3Boolean eventModeUsed, fmi3Boolean,
    const fmi3ValueReference[], size_t nRequiredIntermediateVariables,
    fmi3InstanceEnvironment instanceEnvironment, fmi3LogMessageCallback logger,
    fmi3IntermediateUpdateCallback) {
    const Caller caller = {"fmi3InstantiateCoSimulation", loggingOn, instanceEnvironment,
                           logger};
    if (!instanceName || blankName(instanceName))
        return refuseInstantiation(caller, "%s: Missing instance name.");
    if (!instantiationToken)
        return refuseInstantiation(caller, "%s: Missing instantiationToken.");
    if (strcmp(instantiationToken, modelInstantiationToken) != 0)
        return refuseInstantiation(caller, "%s: Wrong instantiationToken %s. Expected %s.",
                                   instantiationToken, modelInstantiationToken);
    if (eventModeUsed)
        return refuseInstantiation(caller, "%s: Invalid argument eventModeUsed = true: %s.",
                                   refused::eventMode);
    // No variable has intermediateUpdate="true".
    if (nRequiredIntermediateVariables > 0)
        return refuseInstantiation(caller,
                                   "%s: Invalid argument nRequiredIntermediateVariables = %u: "
                                   "no variable can be exchanged in an intermediate update.",
                                   static_cast<unsigned>(nRequiredIntermediateVariables));

    Instance* instance = static_cast<Instance*>(obtainMemory(sizeof(Instance)));
    if (!instance)
        return refuseInstantiation(caller, "%s: Out of memory.");
    instance->state = stateInstantiated;
    // loggingOn switches every category, where there is a logger to send to.
    for (bool& category : instance->logCategories)
        category = loggingOn && logger;
    instance->logMessage = logger;
    instance->environment = instanceEnvironment;
    writeStartValues(instance);
    logMessage(instance, logFmiCall, fmi3OK, "fmi3InstantiateCoSimulation: instantiationToken = %s",
               instantiationToken);
    return instance;
}

BRIMGATE_EXPORT void fmi3FreeInstance(fmi3Instance i) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, callFreeInstance))
        return;
    logMessage(instance, logFmiCall, fmi3OK, "fmi3FreeInstance");
    for (char*& text : instance->stringValues)
        releaseStored(LibraryMemory{}, text);
    releaseMemory(instance);
}

}  // extern "C"
