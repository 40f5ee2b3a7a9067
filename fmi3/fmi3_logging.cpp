// Formatting and sending messages, the named checks' refusals, the log
// switches, and the refusal of what this FMU does not offer.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "category_names.h"
#include "fmi3_logging.h"

namespace {

// Room for the longest message of the library's own and a good part of any
// text of the host's that one shows.
constexpr size_t messageCapacity = 1024;
// An array and not a pointer, so that sizeof counts the terminating null too: 4 bytes, which lets
// one memcpy both mark the cut and end the text.
constexpr char cutMark[] = "...";

// Copies the text with every '#' doubled, cut to the capacity.
void escapeHashes(const char* text, char* escaped) {
    // Counts the characters written, which runs ahead of the position in the text by one for each
    // '#' so far.
    size_t length = 0;
    for (const char* c = text; *c; ++c) {
        const size_t needed = *c == '#' ? 2 : 1;
        // The test uses >= to keep one byte for the terminating null. A plain character still fits
        // at length 1022, but a '#' does not, as its pair would fill bytes 1022 and 1023.
        if (length + needed >= messageCapacity) {
            // The length is 1022 or 1023 here, so the mark at bytes 1020 to 1023 overwrites
            // written text and leaves no gap before it.
            memcpy(escaped + messageCapacity - sizeof cutMark, cutMark, sizeof cutMark);
            return;
        }
        escaped[length++] = *c;
        if (*c == '#')
            escaped[length++] = '#';
    }
    escaped[length] = '\0';
}

// Each state is a single bit, so the name's index is the bit's position: a state of 4 is 1u << 2
// and gives stateNames[2]. A value with several bits set matches none.
const char* stateName(InstanceState state) {
    for (int i = 0; i < stateCount; ++i)
        if (state == 1u << i)
            return stateNames[i];
    return "no state";
}

}  // namespace

// The formats are the library's own constants: the arguments are checked
// against them by the tests, not by the compiler.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
void sendMessage(fmi3LogMessageCallback logMessage, fmi3InstanceEnvironment environment,
                 LogCategory category, fmi3Status status, const char* format, ...) {
    char text[messageCapacity];
    va_list arguments;
    va_start(arguments, format);
    // The result is the length the whole message would have had, so 1024 or more means that it was
    // cut.
    const int length = vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    // Some C libraries answer a negative length for a cut message and leave
    // it unterminated.
    if (length < 0 || static_cast<size_t>(length) >= sizeof text)
        memcpy(text + sizeof text - sizeof cutMark, cutMark, sizeof cutMark);
    char escaped[messageCapacity];
    const char* message = text;
    // The standard gives '#' a meaning in messages, as the mark around a value reference, so a
    // literal one is doubled. Other messages go out without the second copy.
    if (strchr(text, '#')) {
        escapeHashes(text, escaped);
        message = escaped;
    }
    // The message lies in a buffer of this function, so the host's logger has to copy what it
    // wants to keep.
    logMessage(environment, status, logCategoryNames[category], message);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// A row that permits no state at all means the call is not offered, and its own reason is sent;
// otherwise the call just came at the wrong time, and the current state is named.
void refuseState(Instance* instance, Call call) {
    const CallRow& row = callTable[call];
    if (row.permitted == noState)
        refuse(instance, "%s: not supported: %s.", row.name, row.refused);
    else
        refuse(instance, "%s: Illegal call sequence: not allowed in %s.", row.name,
               stateName(instance->state));
}

void refuseNull(Instance* instance, Call call, const char* argument) {
    refuse(instance, "%s: Invalid argument %s = NULL.", callTable[call].name, argument);
}

// Two references with 3 values, for example, are refused with both numbers shown. The casts are
// needed because %u reads an unsigned from the variable arguments, not a size_t.
void refuseValueCount(Instance* instance, Call call, size_t nValueReferences, size_t nValues) {
    refuse(instance,
           "%s: Invalid argument nValues = %u: must be nValueReferences = %u, every variable "
           "being a scalar.",
           callTable[call].name, static_cast<unsigned>(nValues),
           static_cast<unsigned>(nValueReferences));
}

namespace {

// Indexed by the numeric value of ValueType, so the order must follow that enum.
constexpr const char* typeNames[] = {"no",     "Float32", "Float64", "Int8",   "UInt8",
                                     "Int16",  "UInt16",  "Int32",   "UInt32", "Int64",
                                     "UInt64", "Boolean", "String",  "Binary", "Clock"};

}  // namespace

// Tells an unknown reference from one used with a function of another type. The range is tested
// first, as the table may not be read at or past referenceCount.
void refuseReference(Instance* instance, Call call, fmi3ValueReference vr) {
    if (vr >= referenceCount || references.rows[vr].type == ValueType::none) {
        refuse(instance, "%s: Illegal value reference %u: no variable has it.",
               callTable[call].name, static_cast<unsigned>(vr));
        return;
    }
    const Reference& reference = references.rows[vr];
    refuse(instance, "%s: Illegal value reference %u: %s is a %s variable.", callTable[call].name,
           static_cast<unsigned>(vr), reference.name,
           typeNames[static_cast<int>(reference.type)]);
}

// Reads the table without a range test: the caller must already have established that the
// reference exists.
void refuseUnsettable(Instance* instance, Call call, fmi3ValueReference vr) {
    refuse(instance, "%s: Illegal value reference %u: %s cannot be set in %s.",
           callTable[call].name, static_cast<unsigned>(vr), references.rows[vr].name,
           stateName(instance->state));
}

// A wrong state is refused first. Otherwise the call is logged like any other, then refused with
// the reason in its row.
fmi3Status refuseCapability(fmi3Instance i, Call call) {
    Instance* instance = instanceOf(i);
    if (invalidState(instance, call))
        return fmi3Error;
    const CallRow& row = callTable[call];
    logMessage(instance, logFmiCall, fmi3OK, "%s", row.name);
    return refuse(instance, "%s: not supported: %s.", row.name, row.refused);
}

extern "C" {

BRIMGATE_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance i, fmi3Boolean loggingOn,
                                               size_t nCategories,
                                               const fmi3String categories[]) {
    Instance* instance = instanceOf(i);
    // The array is tested for null only when the count says it will be read.
    if (invalidState(instance, callSetDebugLogging) ||
        (nCategories > 0 && nullPointer(instance, callSetDebugLogging, "categories", categories)))
        return fmi3Error;
    if (nCategories == 0 && categories)
        return refuse(instance,
                      "fmi3SetDebugLogging: Invalid argument categories: must be NULL when "
                      "nCategories = 0.");
    // Every name is checked before any switch changes.
    for (size_t k = 0; k < nCategories; ++k)
        if (categoryIndexOf(logCategoryNames, categories[k]) < 0)
            return refuse(instance,
                          "fmi3SetDebugLogging: Invalid argument categories[%u] = '%s': not a "
                          "log category of this FMU.",
                          static_cast<unsigned>(k), shownText(categories[k]));
    // Logged before the switches change, so the settings from before this call apply to it.
    logMessage(instance, logFmiCall, fmi3OK, "fmi3SetDebugLogging: loggingOn = %s, nCategories = %u",
               booleanWord(loggingOn), static_cast<unsigned>(nCategories));
    // Without a logger nothing may be sent.
    const bool on = loggingOn && instance->logMessage;
    if (nCategories == 0) {
        for (bool& category : instance->logCategories)
            category = on;
    }
    // The lookup cannot fail here, as the loop above returned on any unknown name. Categories not
    // named keep their setting, and a name given twice does no harm.
    for (size_t k = 0; k < nCategories; ++k)
        instance->logCategories[categoryIndexOf(logCategoryNames, categories[k])] = on;
    return fmi3OK;
}

}  // extern "C"
