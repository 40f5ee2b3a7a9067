// Reads its input as a program of host calls on up to three instances of the
// FMI 3.0 library and checks, after every call, what a host relies on. The
// library is loaded with dlopen, as hosts meet it. Beside each instance runs
// a shadow: the state machine, log switches and values that the standard's
// chapters give, with a state table of its own written from them. Every
// call's status, every value read back and every message must agree with
// it; every message must also be well formed (a declared category, a status
// that fits it, no lone '#'). AddressSanitizer watches the memory.
//
// Input encoding (fuzz/make_fmi3_seeds.py writes programs in it): a sequence
// of operations, each an opcode byte (taken modulo the number of operations)
// and a target byte (instance slot 0 to 2; 7 modulo 8 means a null
// instance), followed by the operation's own arguments. Bytes read past the
// end are 0.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "call_sequence_check.h"
#include "fmi3_host.h"

namespace {

// Comparing the bit patterns makes a NaN equal to itself and tells -0.0 from 0.0, so a value read
// back must match exactly. Comparing with == would fail the first and miss the second.
uint64_t bitsOf(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// ----------------------------------------------------------------------------
// The shadow's own reading of the chapters: the states, and where each
// function is allowed.

enum State : uint32_t {
    // Each state is one bit, so a set of states is a mask and one & tests membership. A slot holds
    // exactly one bit at a time, or 0 before its first instantiation.
    instantiated = 1,
    initializationMode = 2,
    stepMode = 4,
    stepModeAfterSet = 8,  // a get waits for fmi3DoStep (4.2, Step Mode)
    terminated = 16,
};

// 31 is 1 + 2 + 4 + 8 + 16, the five states above. A state added to the enum has to be added here
// too.
constexpr uint32_t everyState = 31;
// Leaves out instantiated and stepModeAfterSet: nothing may be read before initialization, nor
// between a set in Step Mode and the step that follows it.
constexpr uint32_t getStates = initializationMode | stepMode | terminated;
constexpr uint32_t setStates = instantiated | initializationMode | stepMode | stepModeAfterSet;
constexpr uint32_t stepping = stepMode | stepModeAfterSet;

// The order is shared: Slot::switches and the arrays handed to checkMessages use the same indices,
// and logStatusError below is the position of that name here.
const char* const declaredCategories[] = {"logEvents", "logStatusWarning", "logStatusError",
                                          "logFmiCall"};
constexpr int logStatusError = 2;

// The FMI 3.0 types of the get and set families, and the variables'.
enum Type { float32, float64, int8, uint8, int16, uint16, int32, uint32, int64, uint64, boolean,
            // typeCount has to stay last: readAccess takes a byte modulo it and casts the result
            // to Type. Moving an enumerator changes what existing inputs mean.
            string, binary, clock, typeCount };

struct Variable {
    Type type;
    int index;       // among the shadow's values of its type
    // The states in which this one variable accepts a set, narrower than setStates where needed.
    // Time has 0 here, so a set of it is refused in every state.
    uint32_t settable;
};

// By value reference, as the description gives them: time, the parameters
// and the input settable before and during the steps, the output (its start
// exact) before them only.
const Variable variables[] = {
    {float64, 0, 0},
    {float64, 1, setStates}, {float64, 2, setStates}, {float64, 3, setStates},
    {float64, 4, setStates},
    {int32, 0, setStates},
    {boolean, 0, setStates}, {boolean, 1, setStates}, {boolean, 2, setStates},
    {boolean, 3, setStates},
    {boolean, 4, instantiated | initializationMode},
    {string, 0, setStates},
};
// Value references are the indices into the table above, so 0 to 11 exist and 12 is the first
// unknown one.
constexpr uint32_t variableCount = std::size(variables);

// ----------------------------------------------------------------------------
// The operation in progress and what the logger saw during it.

struct Message {
    fmi3InstanceEnvironment environment;
    fmi3Status status;
    // Both strings are copied in the callback, because the checks run after the call has returned
    // and the library's own buffers may be gone by then.
    std::string category;
    std::string text;
};

struct Activity {
    // True only while a host call is running. A message that arrives at another time fails in
    // logger.
    bool open = false;
    // The address given to the library as the instance environment, which each message must carry
    // back.
    void* environment = nullptr;
    std::vector<Message> messages;
};

Activity activity;

// Runs inside the library's call, so it only tests what copying the strings needs and records the
// message. Judging it is left to checkMessages, once the call is over.
void logger(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category,
            fmi3String message) {
    CHECK(activity.open, "logger called outside any host call");
    CHECK(category != nullptr, "logger handed a null category");
    CHECK(message != nullptr, "logger handed a null message");
    activity.messages.push_back({environment, status, category, message});
}

// ----------------------------------------------------------------------------
// One instance slot and its shadow.

struct Slot {
    fmi3Instance instance = nullptr;
    uint32_t state = 0;
    // Indexed as declaredCategories. They hold what the library should have on, and survive fresh,
    // since a reset keeps the logging settings.
    bool switches[4] = {};
    bool hasLogger = false;  // without one, no switch turns on
    // Indexed by Variable::index. opDoStep reads 1 as the upper threshold, 2 as the lower one and
    // 4 as the level compared with them.
    double reals[5] = {};  // time first
    int32_t integer = 0;
    bool booleans[5] = {};
    std::string text;
    double startTime = 0, stopTime = 0;
    // stepped is false until the first accepted step, which alone must begin at startTime.
    bool stopTimeDefined = false, stepped = false;

    // The handle alone decides. After a refused instantiation or a free, state still holds a value
    // that means nothing, so callers ask live() before trusting the state.
    bool live() const { return instance != nullptr; }
    // Gives the shadow the start values that a new or reset instance must show: zeros, false and
    // an empty text. The handle, the switches and hasLogger are left alone, which opLifecycle
    // relies on for fmi3Reset.
    void fresh() {
        state = instantiated;
        std::fill(std::begin(reals), std::end(reals), 0.0);
        integer = 0;
        std::fill(std::begin(booleans), std::end(booleans), false);
        text.clear();
        startTime = stopTime = 0;
        stopTimeDefined = stepped = false;
    }
};

// The slots keep fixed addresses for the whole run, since each one's address is the environment
// its instance was created with.
Slot slots[3];

// ----------------------------------------------------------------------------
// The program's bytes.

class Program {
public:
    Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Tested only between operations. One that starts near the end still runs to completion, on
    // zeros.
    bool done() const { return position_ >= size_; }

    uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }

    // One of a few telling values by index, or eight raw bytes.
    double real() {
        static const double special[] = {0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 0.2, 0.8, 2.5, 1e-300,
                                         1e300, NAN, INFINITY, -INFINITY, 0.1, 10.0};
        const uint8_t index = byte();
        // Index 32 is taken out for raw doubles, least significant byte first. Other bytes wrap
        // around the table of 16: 33 gives -0.0, and 0, 16 and 48 still give 0.0.
        if (index == 32) {
            uint64_t bits = 0;
            for (int k = 0; k < 8; ++k)
                bits |= uint64_t{byte()} << (8 * k);
            double value;
            memcpy(&value, &bits, sizeof value);
            return value;
        }
        return special[index % std::size(special)];
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// ----------------------------------------------------------------------------
// Calls and their checks.

const Fmi3& fmi() { return fmi3Library(); }

// The slot a target byte names, or null for the null instance.
Slot* slotOf(uint8_t target) {
    // Targets 0 to 6 wrap over the three slots and 7 means null: 13 gives 5 and so slot 2, while
    // 15 gives 7 and so null.
    const int k = target % 8;
    return k == 7 ? nullptr : &slots[k % 3];
}

// A null slot and a slot without an instance both yield a null handle, so either one tests the
// library's answer to a null instance.
fmi3Instance handleOf(Slot* slot) { return slot ? slot->instance : nullptr; }

// Goes before a host call: it adds the call to the trail, opens the logger and drops the previous
// call's messages. The caller closes the logger again, through end or by hand. The state appears
// as its bit value, so 4 means stepMode.
void begin(Slot* slot, const std::string& what) {
    const std::string where =
        slot >= slots && slot < slots + 3 ? " on slot " + std::to_string(slot - slots) +
                                                " in state " + std::to_string(slot->state)
                                          : " on no slot";
    trail.push_back(what + where);
    activity.open = true;
    activity.environment = slot;
    activity.messages.clear();
}

// Every message: of a declared category that was on, addressed to the
// instance's environment, with a status that fits its category, and every
// '#' doubled.
void checkMessages(const bool switches[4]) {
    // The switches passed in are those in force before the call, so a call that changes logging is
    // judged by the old settings.
    for (const Message& m : activity.messages) {
        int category = -1;
        for (int k = 0; k < 4; ++k)
            if (m.category == declaredCategories[k])
                category = k;
        CHECK(category >= 0, "undeclared category " + m.category);
        CHECK(switches[category], "a message under " + m.category + ", which is off: " + m.text);
        CHECK(m.environment == activity.environment, "message to another environment");
        // This holds in both directions: an error status appears only under logStatusError, and
        // that category carries no other status.
        CHECK((category == logStatusError) == (m.status == fmi3Error),
              "status " + std::to_string(m.status) + " under " + m.category);
        CHECK(m.text.size() < 1024, "a message of " + std::to_string(m.text.size()) + " bytes");
        // Walks the text pair by pair. In \"###\" the first two make a pair, and the third, at the
        // end with no partner, fails.
        for (size_t k = 0; k < m.text.size(); ++k) {
            if (m.text[k] != '#')
                continue;
            CHECK(k + 1 < m.text.size() && m.text[k + 1] == '#', "a lone '#' in " + m.text);
            ++k;
        }
    }
}

// Counts by status, not by category. Once checkMessages has passed, the two counts agree.
size_t errorMessages() {
    return static_cast<size_t>(std::count_if(activity.messages.begin(), activity.messages.end(),
                                             [](const Message& m) { return m.status == fmi3Error; }));
}

// The end of a call on a slot: its status against the shadow's. A refusal
// is told once under logStatusError where that is on, and sends the
// instance to Terminated.
void end(Slot* slot, const bool switches[4], fmi3Status status, bool refused) {
    // Closed before any check, so a message that comes later counts as one outside a host call.
    activity.open = false;
    checkMessages(switches);
    // With no instance there is no state to compare, so refused is ignored: the answer must be
    // fmi3Error, without a message.
    if (!slot || !slot->live()) {
        CHECK(status == fmi3Error, "a null instance answered " + std::to_string(status));
        CHECK(activity.messages.empty(), "a message about a null instance");
        return;
    }
    CHECK(status == (refused ? fmi3Error : fmi3OK),
          "answered " + std::to_string(status) + ", the shadow " + (refused ? "refuses" : "accepts"));
    // Exactly one error message for a refusal with the category on, and none in the other cases,
    // so neither a silent refusal nor one told twice gets by.
    CHECK(errorMessages() == (refused && switches[logStatusError] ? 1u : 0u),
          std::to_string(errorMessages()) + " error messages");
    // Callers must return after a refusal, before they update the shadow. Otherwise they would
    // overwrite this state and store values the library did not take.
    if (refused)
        slot->state = terminated;
}

const bool noSwitches[4] = {};

// The result points into the slot itself. Callers copy the four values before the call, so that
// end sees them as they were.
const bool* switchesOf(Slot* slot) { return slot && slot->live() ? slot->switches : noSwitches; }

// True when the shadow refuses the call in the slot's state.
bool outOfState(Slot* slot, uint32_t allowed) { return !(slot->state & allowed); }

// Needs a live slot. The function returns no status, so the absence of error messages is the only
// sign that the free was accepted. Other categories may still speak if they are on.
void freeSlot(Slot* slot) {
    bool switches[4];
    std::copy(std::begin(slot->switches), std::end(slot->switches), switches);
    begin(slot, "fmi3FreeInstance");
    fmi().fmi3FreeInstance(slot->instance);
    activity.open = false;
    checkMessages(switches);
    CHECK(errorMessages() == 0, "fmi3FreeInstance refused");
    // Without this the slot would stay live, and the last loop of the fuzz entry point would free
    // the instance a second time.
    slot->instance = nullptr;
}

// ----------------------------------------------------------------------------
// The operations.

void opInstantiate(Program& p, uint8_t target) {
    // Takes the target modulo 3 instead of calling slotOf, since a new instance always needs a
    // slot: target 7 means slot 1 here. An instance already there is freed first, or its handle
    // would be lost.
    Slot* slot = &slots[target % 3];
    if (slot->live())
        freeSlot(slot);
    const uint8_t flags = p.byte();
    const bool loggingOn = flags & 1, withLogger = !(flags & 2), eventModeUsed = flags & 4,
               required = flags & 8;
    // The two bytes are read in this order, name before token, which is part of the input
    // encoding.
    const uint8_t nameKind = p.byte() % 6, tokenKind = p.byte() % 5;
    const char* const names[] = {"inst", nullptr, "", " \t", "x", "inst"};
    const char* const tokens[] = {fmi3Token, nullptr, "{00000000}", "", fmi3Token};
    const fmi3ValueReference level = 4;
    // Names 1 to 3 are null, empty and blank, and tokens 1 to 3 are null, wrong and empty. Event
    // mode and required intermediate variables are refused as well. The resource path, visibility
    // and early return flags make no difference.
    const bool good = nameKind != 1 && nameKind != 2 && nameKind != 3 &&
                      (tokenKind == 0 || tokenKind == 4) && !eventModeUsed && !required;
    begin(slot, "fmi3InstantiateCoSimulation");
    fmi3Instance instance = fmi().fmi3InstantiateCoSimulation(
        names[nameKind], tokens[tokenKind], (flags & 16) ? "/tmp/resources/" : nullptr,
        flags & 32, loggingOn, eventModeUsed, flags & 64, required ? &level : nullptr,
        required ? 1 : 0, slot, withLogger ? logger : nullptr, nullptr);
    activity.open = false;
    const bool all[4] = {true, true, true, true};
    // There is no instance yet to hold switches, so loggingOn stands for all four categories,
    // provided a logger was passed.
    checkMessages(loggingOn && withLogger ? all : noSwitches);
    CHECK((instance != nullptr) == good, good ? "refused good arguments" : "accepted bad ones");
    CHECK(errorMessages() == (!good && loggingOn && withLogger ? 1u : 0u), "refusal messages");
    // This is null after a refusal. The shadow is filled in all the same, which does no harm
    // because live() is then false.
    slot->instance = instance;
    slot->fresh();
    slot->hasLogger = withLogger;
    std::fill(std::begin(slot->switches), std::end(slot->switches), loggingOn && withLogger);
}

// Bit 0 of the target picks the interface type. Both must return null despite a good name and
// token, with one error message if logging is on and nothing under the other categories.
void opInstantiateOther(Program& p, uint8_t target) {
    const bool loggingOn = p.byte() & 1;
    Slot probe;  // an environment that is no live slot's
    begin(&probe, "fmi3InstantiateModelExchange or ScheduledExecution");
    fmi3Instance instance =
        target & 1 ? fmi().fmi3InstantiateModelExchange("inst", fmi3Token, nullptr, false,
                                                        loggingOn, &probe, logger)
                   : fmi().fmi3InstantiateScheduledExecution("inst", fmi3Token, nullptr, false,
                                                             loggingOn, &probe, logger, nullptr,
                                                             nullptr, nullptr);
    activity.open = false;
    const bool errorsOnly[4] = {false, false, loggingOn, false};
    checkMessages(errorsOnly);
    CHECK(instance == nullptr, "an instance of another interface type");
    CHECK(errorMessages() == (loggingOn ? 1u : 0u), "refusal messages");
}

// Frees a live slot. For a null target or an empty slot it frees a null handle, which must pass
// without a message.
void opFree(Program&, uint8_t target) {
    Slot* slot = slotOf(target);
    if (slot && slot->live()) {
        freeSlot(slot);
        return;
    }
    begin(slot, "fmi3FreeInstance(NULL)");
    fmi().fmi3FreeInstance(nullptr);
    activity.open = false;
    CHECK(activity.messages.empty(), "a message about a null instance");
}

void opSetDebugLogging(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const uint8_t flags = p.byte();
    const bool loggingOn = flags & 1, nullList = flags & 2;
    const size_t n = p.byte() % 4;
    const char* const choices[] = {"logEvents", "logStatusWarning", "logStatusError",
                                   "logFmiCall", "logAll", nullptr, "logevents"};
    std::vector<fmi3String> names;
    // At least one name is read even when n is 0, so names.data() is not null and the case of a
    // list without a count can occur.
    for (size_t k = 0; k < std::max<size_t>(n, 1); ++k)
        names.push_back(choices[p.byte() % std::size(choices)]);
    const fmi3String* list = nullList ? nullptr : names.data();
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, "fmi3SetDebugLogging");
    const fmi3Status status = fmi().fmi3SetDebugLogging(handleOf(slot), loggingOn, n, list);
    // The count and the list must agree: n = 2 with a null list is refused, and so is n = 0 with a
    // list. n = 0 with a null list is accepted and means every category.
    bool refused = (n > 0) == (list == nullptr);
    for (size_t k = 0; k < n && !refused; ++k) {
        bool declared = false;
        for (const char* c : declaredCategories)
            declared = declared || (names[k] && strcmp(names[k], c) == 0);
        // One bad entry refuses the whole call. The match is exact, so logAll, a null name and
        // logevents in lower case all count as undeclared.
        refused = !declared;
    }
    end(slot, switches, status, refused);
    if (!slot || !slot->live() || refused)
        return;
    for (int c = 0; c < 4; ++c) {
        bool listed = n == 0;
        // No name can be null at this point, since a null one has already led to a refusal, so
        // strcmp may read them all.
        for (size_t k = 0; k < n; ++k)
            listed = listed || strcmp(names[k], declaredCategories[c]) == 0;
        // Categories that are not listed keep their setting. Turning one on has no effect when the
        // instance was created without a logger.
        if (listed)
            slot->switches[c] = loggingOn && slot->hasLogger;
    }
}

// Start and stop are both read from the input whatever the flags say. The stop time matters only
// when bit 1 of the flags is set.
void opEnterInitializationMode(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const uint8_t flags = p.byte();
    const double start = p.real(), stop = p.real();
    const bool stopDefined = flags & 2;
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, "fmi3EnterInitializationMode");
    const fmi3Status status = fmi().fmi3EnterInitializationMode(handleOf(slot), flags & 1, 1e-4,
                                                                start, stopDefined, stop);
    // Writing !(stop >= start) also refuses a NaN on either side, which stop < start would let
    // through. Equal times are accepted. Without a defined stop time the start is not checked at
    // all.
    const bool refused =
        slot && slot->live() && (outOfState(slot, instantiated) || (stopDefined && !(stop >= start)));
    end(slot, switches, status, refused);
    if (slot && slot->live() && !refused) {
        slot->state = initializationMode;
        slot->startTime = start;
        slot->stopTime = stop;
        slot->stopTimeDefined = stopDefined;
        // Time is an ordinary readable variable, so a get in Initialization Mode must return the
        // start time bit for bit.
        slot->reals[0] = start;
    }
}

void opLifecycle(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const uint8_t which = p.byte() % 3;
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    const char* const names[] = {"fmi3ExitInitializationMode", "fmi3Terminate", "fmi3Reset"};
    begin(slot, names[which]);
    const fmi3Instance handle = handleOf(slot);
    const fmi3Status status = which == 0   ? fmi().fmi3ExitInitializationMode(handle)
                              : which == 1 ? fmi().fmi3Terminate(handle)
                                           : fmi().fmi3Reset(handle);
    // Indexed by which, like names. fmi3Reset is allowed in every state, which makes it the way
    // back from Terminated after a refusal.
    const uint32_t allowed[] = {initializationMode, stepping, everyState};
    const bool refused = slot && slot->live() && outOfState(slot, allowed[which]);
    end(slot, switches, status, refused);
    if (!slot || !slot->live() || refused)
        return;
    if (which == 0) {
        slot->state = stepMode;
        // The next step is again a first step and must begin at the start time.
        slot->stepped = false;
    } else if (which == 1) {
        slot->state = terminated;
    } else {
        slot->fresh();  // the switches stay
    }
}

// Room for the values of a call, an array of each type the model has and
// room for the others'.
struct Values {
    // Each array has four places for at most three references, because readAccess may pass a value
    // count one larger than n.
    fmi3Float64 float64[4];
    fmi3Int32 int32[4];
    fmi3Boolean boolean[4];
    fmi3String string[4];
    alignas(8) unsigned char raw[64];
};

// A null pointer stays null, which is how a call with a null value array is made. Going through
// void* lets every branch compile for every T, though only the matching one is taken at run time.
template <typename T>
T* as(Values* v) {
    if (!v)
        return nullptr;
    void* array = v->raw;
    if (std::is_same<T, fmi3Float64>::value)
        array = v->float64;
    else if (std::is_same<T, fmi3Int32>::value)
        array = v->int32;
    else if (std::is_same<T, fmi3Boolean>::value)
        array = v->boolean;
    else if (std::is_same<T, fmi3String>::value)
        array = v->string;
    return static_cast<T*>(array);
}

// Maps the type to its function of the FMI 3.0 family, with the arguments passed on unchanged, bad
// ones included. The Clock functions take no value count, so nValues is dropped there.
fmi3Status callGet(Type type, fmi3Instance c, const fmi3ValueReference* vr, size_t n,
                   Values* v, size_t nValues) {
    const Fmi3& f = fmi();
    size_t sizes[4] = {};
    switch (type) {
    case float32: return f.fmi3GetFloat32(c, vr, n, as<fmi3Float32>(v), nValues);
    case float64: return f.fmi3GetFloat64(c, vr, n, as<fmi3Float64>(v), nValues);
    case int8: return f.fmi3GetInt8(c, vr, n, as<fmi3Int8>(v), nValues);
    case uint8: return f.fmi3GetUInt8(c, vr, n, as<fmi3UInt8>(v), nValues);
    case int16: return f.fmi3GetInt16(c, vr, n, as<fmi3Int16>(v), nValues);
    case uint16: return f.fmi3GetUInt16(c, vr, n, as<fmi3UInt16>(v), nValues);
    case int32: return f.fmi3GetInt32(c, vr, n, as<fmi3Int32>(v), nValues);
    case uint32: return f.fmi3GetUInt32(c, vr, n, as<fmi3UInt32>(v), nValues);
    case int64: return f.fmi3GetInt64(c, vr, n, as<fmi3Int64>(v), nValues);
    case uint64: return f.fmi3GetUInt64(c, vr, n, as<fmi3UInt64>(v), nValues);
    case boolean: return f.fmi3GetBoolean(c, vr, n, as<fmi3Boolean>(v), nValues);
    case string: return f.fmi3GetString(c, vr, n, as<fmi3String>(v), nValues);
    case binary: return f.fmi3GetBinary(c, vr, n, sizes, as<fmi3Binary>(v), nValues);
    case clock: return f.fmi3GetClock(c, vr, n, as<fmi3Clock>(v));
    case typeCount: break;
    }
    // Reached only for a type outside the families. The shadow never expects fmi3Fatal, so end
    // would report it.
    return fmi3Fatal;
}

// The counterpart of callGet, with the same handling of Clock. The sizes given for Binary are all
// zero.
fmi3Status callSet(Type type, fmi3Instance c, const fmi3ValueReference* vr, size_t n,
                   Values* v, size_t nValues) {
    const Fmi3& f = fmi();
    const size_t sizes[4] = {};
    switch (type) {
    case float32: return f.fmi3SetFloat32(c, vr, n, as<fmi3Float32>(v), nValues);
    case float64: return f.fmi3SetFloat64(c, vr, n, as<fmi3Float64>(v), nValues);
    case int8: return f.fmi3SetInt8(c, vr, n, as<fmi3Int8>(v), nValues);
    case uint8: return f.fmi3SetUInt8(c, vr, n, as<fmi3UInt8>(v), nValues);
    case int16: return f.fmi3SetInt16(c, vr, n, as<fmi3Int16>(v), nValues);
    case uint16: return f.fmi3SetUInt16(c, vr, n, as<fmi3UInt16>(v), nValues);
    case int32: return f.fmi3SetInt32(c, vr, n, as<fmi3Int32>(v), nValues);
    case uint32: return f.fmi3SetUInt32(c, vr, n, as<fmi3UInt32>(v), nValues);
    case int64: return f.fmi3SetInt64(c, vr, n, as<fmi3Int64>(v), nValues);
    case uint64: return f.fmi3SetUInt64(c, vr, n, as<fmi3UInt64>(v), nValues);
    case boolean: return f.fmi3SetBoolean(c, vr, n, as<fmi3Boolean>(v), nValues);
    case string: return f.fmi3SetString(c, vr, n, as<fmi3String>(v), nValues);
    case binary: return f.fmi3SetBinary(c, vr, n, sizes, as<fmi3Binary>(v), nValues);
    case clock: return f.fmi3SetClock(c, vr, n, as<fmi3Clock>(v));
    case typeCount: break;
    }
    return fmi3Fatal;
}

// The arguments of one get or set as the host will pass them, mistakes included. argumentsRefused
// judges the same structure, so the call and the shadow cannot differ on what was asked.
struct Access {
    Type type;
    size_t n;
    fmi3ValueReference refs[3];
    bool nullRefs, nullValues;
    size_t nValues;
};

Access readAccess(Program& p) {
    Access a{};
    const uint8_t kind = p.byte();
    // Mostly the model's own types.
    const Type common[] = {float64, int32, boolean, string};
    // Kinds below 192 pick one of the four types the model has. The rest wrap over all 14, so 200
    // gives 4, which is int16.
    a.type = kind < 192 ? common[kind % 4] : static_cast<Type>(kind % typeCount);
    a.n = p.byte() % 4;
    for (size_t k = 0; k < a.n; ++k) {
        // 0 to 11 are real variables, 12 and 13 lie just past the table, and 14 becomes the
        // largest 32-bit reference.
        const uint8_t r = p.byte() % 15;
        a.refs[k] = r == 14 ? 0xffffffffu : r;
    }
    // At most one mistake per call: 1 drops the references, 2 drops the values and 3 claims one
    // value too many. The other five settings leave the arrays and counts right.
    const uint8_t flags = p.byte();
    a.nullRefs = (flags & 7) == 1;
    a.nullValues = (flags & 7) == 2;
    a.nValues = (flags & 7) == 3 ? a.n + 1 : a.n;
    return a;
}

// The shadow's checks of a get or a set's arguments, the state aside.
bool argumentsRefused(const Access& a) {
    // Null arrays matter only when there is something to access. A call with n = 0 passes with
    // them.
    if (a.n > 0 && (a.nullRefs || a.nullValues))
        return true;
    if (a.type != clock && a.nValues != a.n)
        return true;
    // The range test comes first, because it guards the index into variables. The type must match
    // exactly. Repeated references are accepted.
    for (size_t k = 0; k < a.n; ++k)
        if (a.refs[k] >= variableCount || variables[a.refs[k]].type != a.type)
            return true;
    return false;
}

// An accepted get leaves the shadow unchanged, and each value is compared with what the shadow
// holds. With n = 0 only the status and the messages are checked.
void opGet(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const Access a = readAccess(p);
    Values values;
    memset(&values, 0, sizeof values);
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, std::string("get of type ") + std::to_string(a.type) + ", n " + std::to_string(a.n));
    const fmi3Status status = callGet(a.type, handleOf(slot), a.nullRefs ? nullptr : a.refs, a.n,
                                      a.nullValues ? nullptr : &values, a.nValues);
    const bool refused = slot && slot->live() && (outOfState(slot, getStates) || argumentsRefused(a));
    end(slot, switches, status, refused);
    if (!slot || !slot->live() || refused)
        return;
    for (size_t k = 0; k < a.n; ++k) {
        const Variable& v = variables[a.refs[k]];
        switch (v.type) {
        case float64:
            CHECK(bitsOf(values.float64[k]) == bitsOf(slot->reals[v.index]),
                  "Float64 " + std::to_string(a.refs[k]) + " read back otherwise");
            break;
        case int32:
            CHECK(values.int32[k] == slot->integer, "Int32 read back otherwise");
            break;
        case boolean:
            CHECK(values.boolean[k] == slot->booleans[v.index],
                  "Boolean " + std::to_string(a.refs[k]) + " read back otherwise");
            break;
        case string:
            CHECK(values.string[k] != nullptr && slot->text == values.string[k],
                  "String read back otherwise");
            break;
        default:
            CHECK(false, "a value of a type the model has none of");
        }
    }
}

void opSet(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const Access a = readAccess(p);
    Values values;
    memset(&values, 0, sizeof values);
    // Holds the texts alive until the call returns. It gets its full size here, since growing it
    // later could move the strings and leave the c_str() pointers dangling.
    std::vector<std::string> texts(a.n);
    bool nullText = false;
    for (size_t k = 0; k < a.n; ++k) {
        switch (a.type) {
        case float64: values.float64[k] = p.real(); break;
        // Repeats the byte four times, so one byte reaches both signs: 2 gives 0x02020202, and 255
        // gives -1.
        case int32: values.int32[k] = static_cast<int32_t>(p.byte() * 0x01010101u); break;
        case boolean: values.boolean[k] = p.byte() & 1; break;
        case string: {
            const uint8_t kind = p.byte();
            if (kind == 0) {
                values.string[k] = nullptr;
                nullText = true;
            } else {
                // A text of its own, or one the FMU handed out, in part.
                texts[k].assign(kind % 48, static_cast<char>('a' + kind % 26));
                // For kind 50 the text is two letters y, as 50 % 48 is 2 and 50 % 26 is 24, and
                // then a '#', as 50 divides by 5.
                if (kind % 5 == 0)
                    texts[k] += '#';
                values.string[k] = texts[k].c_str();
                // Sets the variable from a pointer into the library's own copy of its text, so
                // source and destination may overlap during the call.
                if (slot && slot->live() && kind >= 250 && !slot->text.empty()) {
                    fmi3String own = nullptr;
                    // Value reference 11 is the String variable, the last entry of variables.
                    const fmi3ValueReference r = 11;
                    activity.open = true;
                    activity.environment = slot;
                    // The get is made only where the shadow allows it. A refused one would send
                    // the instance to Terminated without the shadow knowing. Elsewhere the text
                    // built above is used.
                    const bool readable = slot->state & getStates;
                    if (readable && fmi().fmi3GetString(slot->instance, &r, 1, &own, 1) == fmi3OK)
                        values.string[k] = own + (kind - 250) % (slot->text.size() + 1);
                    activity.open = false;
                    activity.messages.clear();
                }
            }
            break;
        }
        default: break;
        }
    }
    // What each element sets, read before the call: a text may lie in the
    // FMU's own copy.
    std::vector<std::string> setTexts;
    for (size_t k = 0; k < a.n; ++k)
        setTexts.push_back(a.type == string && values.string[k] ? values.string[k] : "");
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, std::string("set of type ") + std::to_string(a.type) + ", n " + std::to_string(a.n));
    const fmi3Status status = callSet(a.type, handleOf(slot), a.nullRefs ? nullptr : a.refs, a.n,
                                      a.nullValues ? nullptr : &values, a.nValues);
    bool refused = false;
    if (slot && slot->live()) {
        refused = outOfState(slot, setStates) || argumentsRefused(a) ||
                  (a.type == string && a.n > 0 && !a.nullValues && nullText);
        // Runs only once the references are known to be in range. It catches a variable closed in
        // this state though sets are open: the output has mask 3, so in Step Mode, 4, it is
        // refused.
        for (size_t k = 0; k < a.n && !refused; ++k)
            refused = !(variables[a.refs[k]].settable & slot->state);
    }
    end(slot, switches, status, refused);
    if (!slot || !slot->live() || refused)
        return;
    // Applied only after every element has passed, so a refused call changes no value. Going in
    // order means the last of several sets to one reference wins.
    for (size_t k = 0; k < a.n; ++k) {
        const Variable& v = variables[a.refs[k]];
        switch (v.type) {
        case float64: slot->reals[v.index] = values.float64[k]; break;
        case int32: slot->integer = values.int32[k]; break;
        case boolean: slot->booleans[v.index] = values.boolean[k]; break;
        case string: slot->text = setTexts[k]; break;
        default: break;
        }
    }
    // From here a get is refused until the next accepted step. A set with n = 0 changes nothing
    // and leaves the state as it was.
    if (a.n > 0 && slot->state == stepMode)
        slot->state = stepModeAfterSet;
}

// The shadow's rounding rule: a few units in the last place of the larger
// magnitude, no less than at 1.
double magnitude(double t) { return std::max(1.0, std::fabs(t)); }

// The tolerance is about 1.8e-15 up to magnitude 1 and grows with it, to about 1.8e-12 at 1000. If
// either time is NaN the result is false.
bool sameTime(double a, double b) {
    return std::fabs(a - b) <= 8 * DBL_EPSILON * std::max(magnitude(a), magnitude(b));
}

// One-sided, so any end before the stop time passes. The negated <= makes a NaN count as past the
// stop.
bool pastStop(double end, double stop) {
    return !(end <= stop + 8 * DBL_EPSILON * magnitude(stop));
}

void opDoStep(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const uint8_t flags = p.byte();
    // Mostly from where the instance is, as hosts step.
    double t = (flags & 3) != 3 && slot ? slot->reals[0] : p.real();
    const double h = p.real();
    // Taken from bits 2 to 4 of the flags. Values 4 to 7 pass every output pointer, so half of the
    // settings make a call that can succeed.
    const int missing = (flags >> 2) % 8;  // 0 to 3: that output null
    // Starts as true, and reached as -1, so that the checks after the call notice outputs the
    // library did not write.
    fmi3Boolean outputs[3] = {true, true, true};
    fmi3Float64 reached = -1;
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, "fmi3DoStep from " + std::to_string(t) + " by " + std::to_string(h));
    const fmi3Status status = fmi().fmi3DoStep(
        handleOf(slot), t, h, flags & 64, missing == 0 ? nullptr : &outputs[0],
        missing == 1 ? nullptr : &outputs[1], missing == 2 ? nullptr : &outputs[2],
        missing == 3 ? nullptr : &reached);
    if (!slot || !slot->live()) {
        end(slot, switches, status, true);
        return;
    }
    const double stepEnd = t + h;
    // !(h > 0) refuses zero, negative and NaN step sizes, and the finite test catches an infinite
    // start or step. Only the first step's start is compared with a known time; a later one may
    // begin elsewhere.
    const bool refused = outOfState(slot, stepping) || missing < 4 || !(h > 0) ||
                         !std::isfinite(stepEnd) || (!slot->stepped && !sameTime(t, slot->startTime)) ||
                         (slot->stopTimeDefined && pastStop(stepEnd, slot->stopTime));
    end(slot, switches, status, refused);
    if (refused)
        return;
    CHECK(!outputs[0] && !outputs[1] && !outputs[2], "an event, termination or early return");
    CHECK(bitsOf(reached) == bitsOf(stepEnd), "lastSuccessfulTime is not the step's end");
    const double level = slot->reals[4], upper = slot->reals[1], lower = slot->reals[2];
    // The Boolean output has hysteresis. With lower 1 and upper 2, a level of 0.5 turns it off, 2
    // turns it on and 1.5 keeps it. The lower test comes first, so it wins if the thresholds cross
    // or coincide.
    if (level <= lower)
        slot->booleans[4] = false;
    else if (level >= upper)
        slot->booleans[4] = true;
    slot->reals[0] = stepEnd;
    slot->stepped = true;
    // The step has used the values set before it, so gets are allowed again.
    slot->state = stepMode;
}

// What this FMU does not offer: refused wherever allowed, and out of
// sequence elsewhere.
struct Capability {
    const char* name;
    uint32_t allowed;
    // A plain function pointer, so the lambdas in the table cannot capture and must create any
    // output variables they need themselves.
    fmi3Status (*call)(fmi3Instance);
};

#define INSTANCE_ONLY(function) [](fmi3Instance c) { return fmi().function(c); }

// The input picks an entry by position modulo the table's size, so adding, removing or moving one
// changes what existing inputs call. Many arguments are null or zero because the refusal must not
// depend on them.
const Capability capabilities[] = {
    {"fmi3EnterEventMode", 0, INSTANCE_ONLY(fmi3EnterEventMode)},
    {"fmi3GetFMUState", everyState,
     [](fmi3Instance c) {
         fmi3FMUState s = nullptr;
         return fmi().fmi3GetFMUState(c, &s);
     }},
    {"fmi3SetFMUState", everyState, [](fmi3Instance c) { return fmi().fmi3SetFMUState(c, nullptr); }},
    {"fmi3SerializeFMUState", everyState,
     [](fmi3Instance c) { return fmi().fmi3SerializeFMUState(c, nullptr, nullptr, 0); }},
    {"fmi3GetNumberOfVariableDependencies", everyState,
     [](fmi3Instance c) {
         size_t n = 0;
         return fmi().fmi3GetNumberOfVariableDependencies(c, 10, &n);
     }},
    {"fmi3GetDirectionalDerivative", initializationMode | stepping | terminated,
     [](fmi3Instance c) {
         return fmi().fmi3GetDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, 0,
                                                   nullptr, 0);
     }},
    {"fmi3GetAdjointDerivative", initializationMode | stepping | terminated,
     [](fmi3Instance c) {
         return fmi().fmi3GetAdjointDerivative(c, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
     }},
    {"fmi3EnterConfigurationMode", 0, INSTANCE_ONLY(fmi3EnterConfigurationMode)},
    {"fmi3ExitConfigurationMode", 0, INSTANCE_ONLY(fmi3ExitConfigurationMode)},
    {"fmi3GetIntervalDecimal", initializationMode,
     [](fmi3Instance c) { return fmi().fmi3GetIntervalDecimal(c, nullptr, 0, nullptr, nullptr); }},
    {"fmi3SetShiftFraction", initializationMode,
     [](fmi3Instance c) { return fmi().fmi3SetShiftFraction(c, nullptr, 0, nullptr, nullptr); }},
    {"fmi3EvaluateDiscreteStates", 0, INSTANCE_ONLY(fmi3EvaluateDiscreteStates)},
    {"fmi3UpdateDiscreteStates", 0,
     [](fmi3Instance c) {
         fmi3Boolean b[5];
         fmi3Float64 next;
         return fmi().fmi3UpdateDiscreteStates(c, &b[0], &b[1], &b[2], &b[3], &b[4], &next);
     }},
    {"fmi3EnterContinuousTimeMode", 0, INSTANCE_ONLY(fmi3EnterContinuousTimeMode)},
    {"fmi3SetTime", 0, [](fmi3Instance c) { return fmi().fmi3SetTime(c, 0.0); }},
    {"fmi3GetNumberOfContinuousStates", 0,
     [](fmi3Instance c) {
         size_t n = 0;
         return fmi().fmi3GetNumberOfContinuousStates(c, &n);
     }},
    {"fmi3EnterStepMode", 0, INSTANCE_ONLY(fmi3EnterStepMode)},
    {"fmi3GetOutputDerivatives", stepping | terminated,
     [](fmi3Instance c) {
         return fmi().fmi3GetOutputDerivatives(c, nullptr, 0, nullptr, nullptr, 0);
     }},
    {"fmi3ActivateModelPartition", 0,
     [](fmi3Instance c) { return fmi().fmi3ActivateModelPartition(c, 0, 0.0); }},
};

// Expects a refusal whatever the state, so on a live slot the instance ends up in Terminated.
void opCapability(Program& p, uint8_t target) {
    Slot* slot = slotOf(target);
    const Capability& capability = capabilities[p.byte() % std::size(capabilities)];
    bool switches[4];
    std::copy(switchesOf(slot), switchesOf(slot) + 4, switches);
    begin(slot, capability.name);
    const fmi3Status status = capability.call(handleOf(slot));
    end(slot, switches, status, true);
}

// Needs no instance and no logger, so it skips begin and end and ignores its target.
void opVersion(Program&, uint8_t) {
    CHECK(strcmp(fmi().fmi3GetVersion(), "3.0") == 0, "fmi3GetVersion is not 3.0");
}

using Operation = void (*)(Program&, uint8_t);

// The position in this table is the opcode, taken modulo 11: 0 instantiates, and both 7 and 18
// make a step. New operations change that modulo and with it the meaning of stored inputs.
const Operation operations[] = {opInstantiate, opFree,   opSetDebugLogging,
                                opEnterInitializationMode, opLifecycle, opGet,
                                opSet,         opDoStep, opCapability,
                                opInstantiateOther, opVersion};

// Forgets the handles without freeing them, so every live instance has to be freed first. Starting
// each input from the same state makes a failure repeatable from its bytes alone.
void resetAll() {
    trail.clear();
    activity = Activity{};
    for (Slot& slot : slots)
        slot = Slot{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHECK(fmi3Library().missing.empty(), "the library lacks a function");
    resetAll();
    Program program(data, size);
    // The limit of 256 operations bounds the time one long input can take. Each pass reads at
    // least two bytes, the opcode and the target, before the operation reads its own.
    for (int steps = 0; !program.done() && steps < 256; ++steps) {
        const uint8_t op = program.byte();
        const uint8_t target = program.byte();
        operations[op % std::size(operations)](program, target);
    }
    // The host frees what is left; AddressSanitizer finds what leaked.
    for (Slot& slot : slots)
        if (slot.live())
            freeSlot(&slot);
    resetAll();
    return 0;
}
