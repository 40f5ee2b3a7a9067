// The record behind every fmi3Instance, and the library's memory: the C
// library's allocator, reached through obtainMemory and releaseMemory alone.
#ifndef BRIMGATE_FMI3_INSTANCE_H
#define BRIMGATE_FMI3_INSTANCE_H

#include <stddef.h>

#include "fmi3_exports.h"
#include "fmi3_model.h"
#include "fmi3_states.h"
#include "fmi3_type_checks.h"
#include "fmi3_types.h"
#include "platform.h"
#include "text_store.h"

BRIMGATE_HIDDEN_BEGIN

// The categories the library sends under, the standard's names where they
// fit; the description declares exactly these, in this order.
enum LogCategory : int { logEvents, logStatusWarning, logStatusError, logFmiCall };

constexpr int logCategoryCount = 4;

constexpr const char* logCategoryNames[logCategoryCount] = {"logEvents", "logStatusWarning",
                                                            "logStatusError", "logFmiCall"};

struct Instance {
    InstanceState state;
    // On only where the host gave a logger.
    bool logCategories[logCategoryCount];
    fmi3LogMessageCallback logMessage;
    fmi3InstanceEnvironment environment;
    fmi3Float64 startTime;
    bool stopTimeDefined;
    fmi3Float64 stopTime;
    bool stepped;  // since initialisation
    fmi3Float64 float64Values[float64Count];  // time first
    fmi3Int32 int32Values[int32Count];
    fmi3Boolean booleanValues[booleanCount];
    char* stringValues[stringCount];  // null for the empty text
};

inline Instance* instanceOf(fmi3Instance instance) { return static_cast<Instance*>(instance); }

// A zero-filled block from the C library, or null.
void* obtainMemory(size_t bytes);
void releaseMemory(void* block);

// The library's memory, as the text store takes it.
struct LibraryMemory {
    void* obtain(size_t bytes) const { return obtainMemory(bytes); }
    void release(void* block) const { releaseMemory(block); }
};

// At creation and at every reset: every variable to its start value, and
// time to 0 until initialisation gives the start time.
void writeStartValues(Instance* instance);

BRIMGATE_HIDDEN_END

#endif
