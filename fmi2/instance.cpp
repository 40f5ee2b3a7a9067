// Creating and freeing instances; every block comes from the host.
#include <string.h>

#include "common.h"

namespace {

// Messages sent before an instance exists cannot be filtered.
template <typename... Args>
void refuseInstantiate(const fmi2CallbackFunctions* functions, fmi2String instanceName,
                       const char* format, Args... args) {
    // The environment comes from the callback record because no instance holds a copy yet. The
    // category is the literal "error", not an entry of logCategoriesNames, and no switch is
    // consulted.
    functions->logger(functions->componentEnvironment, instanceName, fmi2Error, "error", format,
                      args...);
}

// Only reserves the block; the characters are copied by fmi2Instantiate once every allocation has
// succeeded. One extra byte holds the terminator, so a name of 5 characters takes 6 bytes. The
// result may be null.
char* copyText(const fmi2CallbackFunctions* functions, fmi2String text) {
    return static_cast<char*>(functions->allocateMemory(strlen(text) + 1, 1));
}

// Hands back every block the record holds, then the record: used by
// fmi2FreeInstance and by a creation that ran out of memory.
void releaseInstance(ComponentInstance* comp) {
    // Kept in a local because the record is freed last and the callbacks are needed until then.
    // The host owns the callback record, so it is not freed here.
    const fmi2CallbackFunctions* functions = comp->functions;
    auto release = [functions](void* block) {
        if (block)
            functions->freeMemory(block);
    };
    release(comp->realValues);
    release(comp->integerValues);
    release(comp->booleanValues);
    // After a creation that ran out of memory the array itself may be null, so it is tested before
    // its entries are read. The texts go back before the array that holds their pointers.
    if (comp->stringValues) {
        for (fmi2ValueReference i = 0; i < stringCount; ++i)
            releaseText(comp, comp->stringValues[i]);
        release(comp->stringValues);
    }
    release(comp->eventIndicatorFlags);
    release(comp->instanceName);
    release(comp->guid);
    functions->freeMemory(comp);
}

// FMI 2.0 defines allocateMemory like calloc, so the elements start at zero. The creation path
// relies on this: entries of stringValues must not hold stray pointers when releaseText meets
// them.
template <typename T>
T* allocateArray(const fmi2CallbackFunctions* functions, size_t count) {
    return static_cast<T*>(functions->allocateMemory(count, sizeof(T)));
}

// A host may answer a request for no elements with null, as calloc may: that
// is no lack of memory (and the null is never handed back).
bool obtained(const void* block, size_t count) { return block || count == 0; }

}  // namespace

extern "C" {

// Needs no instance, so a host can ask before creating one. The string is static and must not be
// freed.
BRIMGATE_EXPORT const char* fmi2GetVersion(void) { return "2.0"; }

BRIMGATE_EXPORT const char* fmi2GetTypesPlatform(void) { return "default"; }

// Checks the arguments first, then requests all memory, then fills in the record; each failure
// returns null with nothing left allocated. Only the pointer to the callback record is stored, so
// the host must keep that record alive as long as the instance. The resource location and the
// visible flag are ignored.
BRIMGATE_EXPORT fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type fmuType,
                                              fmi2String fmuGUID, fmi2String,
                                              const fmi2CallbackFunctions* functions,
                                              fmi2Boolean, fmi2Boolean loggingOn) {
    // Without a logger there is no way to report the refusal, so this one is silent. Every later
    // check may use the logger.
    if (!functions || !functions->logger)
        return nullptr;
    if (!functions->allocateMemory || !functions->freeMemory) {
        refuseInstantiate(functions, instanceName ? instanceName : "?",
                          "fmi2Instantiate: Missing callback function.");
        return nullptr;
    }
    // An empty name is refused like a null one. From here on instanceName can be handed to the
    // logger as it is.
    if (!instanceName || !*instanceName) {
        refuseInstantiate(functions, "?", "fmi2Instantiate: Missing instance name.");
        return nullptr;
    }
    if (!fmuGUID || !*fmuGUID) {
        refuseInstantiate(functions, instanceName, "fmi2Instantiate: Missing GUID.");
        return nullptr;
    }
    // The match is exact, character for character. Both strings are known to be non-null here,
    // which the message's two %s need.
    if (strcmp(fmuGUID, modelGuid) != 0) {
        refuseInstantiate(functions, instanceName, "fmi2Instantiate: Wrong GUID %s. Expected %s.",
                          fmuGUID, modelGuid);
        return nullptr;
    }

    ComponentInstance* comp = allocateArray<ComponentInstance>(functions, 1);
    bool complete = comp != nullptr;
    // The callback pointer is stored first because releaseInstance reads it from the record, even
    // when a later request fails.
    if (comp) {
        // Every block is requested even after one fails, so that each is
        // tried once; the release below hands back the ones obtained.
        comp->functions = functions;
        comp->realValues = allocateArray<fmi2Real>(functions, realCount);
        comp->integerValues = allocateArray<fmi2Integer>(functions, integerCount);
        comp->booleanValues = allocateArray<fmi2Boolean>(functions, booleanCount);
        comp->stringValues = allocateArray<char*>(functions, stringCount);
        comp->eventIndicatorFlags = allocateArray<fmi2Boolean>(functions, eventIndicatorCount);
        comp->instanceName = copyText(functions, instanceName);
        comp->guid = copyText(functions, fmuGUID);
        for (fmi2Boolean& on : comp->logCategories)
            on = loggingOn;
        // A null passes only where no elements were asked for: eventIndicatorCount is 0, so a null
        // eventIndicatorFlags is accepted. The name and GUID blocks are at least one byte long, so
        // null there is always a failure.
        complete = obtained(comp->realValues, realCount) &&
                   obtained(comp->integerValues, integerCount) &&
                   obtained(comp->booleanValues, booleanCount) &&
                   obtained(comp->stringValues, stringCount) &&
                   obtained(comp->eventIndicatorFlags, eventIndicatorCount) &&
                   comp->instanceName && comp->guid;
    }
    if (!complete) {
        refuseInstantiate(functions, instanceName, "fmi2Instantiate: Out of memory.");
        if (comp)
            releaseInstance(comp);
        return nullptr;
    }

    comp->time = 0.0;
    // Fits exactly, since copyText sized the block from this same string.
    strcpy(comp->instanceName, instanceName);
    comp->type = fmuType;
    strcpy(comp->guid, fmuGUID);
    // Copied from the callback record; fmi2SetDebugLogging uses this copy for its unsupported
    // category warning, while logMessage reads the record again.
    comp->componentEnvironment = functions->componentEnvironment;
    comp->loggingOn = loggingOn;
    comp->state = stateInstantiated;
    // Needs the value arrays and the callbacks in place, since it writes through the arrays and
    // passes string entries to releaseText.
    model::writeStartValues(comp);
    comp->valuesDirty = fmi2True;
    comp->eventInfo = noEvents;
    // Sent last because logMessage reads the switches, the callbacks and the instance name from
    // the finished record.
    logMessage(comp, logFmiCall, fmi2OK, "fmi2Instantiate: GUID=%s", fmuGUID);
    return comp;
}

// A null instance is ignored without a message. During a step in progress the call is refused and
// nothing is freed.
BRIMGATE_EXPORT void fmi2FreeInstance(fmi2Component c) {
    ComponentInstance* comp = instanceOf(c);
    if (invalidState(comp, "fmi2FreeInstance", permitted::freeInstance))
        return;
    // Must come before the release, since the message reads the instance name and switches from
    // the record.
    logMessage(comp, logFmiCall, fmi2OK, "fmi2FreeInstance");
    releaseInstance(comp);
}

}  // extern "C"
