// Reads its input as a program of host calls on up to three instances and
// checks, after every call, what a host relies on. The library is loaded with
// dlopen, as hosts meet it. Beside each instance runs a shadow: the state
// machine, switches and values that the documented rules give, built from
// those rules alone. Every call's status, its state change, every value read
// back, every request made of the allocator and every message must agree
// with it. The allocator records every block, fails the requests the
// program chooses, and checks that each block comes back exactly once; the
// logger checks every argument against its format's conversions.
//
// Input encoding (fuzz/make_seeds.py writes programs in it): a sequence of
// operations, each an opcode byte (taken modulo the number of operations)
// and a target byte (instance slot 0 to 2; 7 modulo 8 means a null handle),
// followed by the operation's own arguments. Bytes read past the end are 0.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "call_sequence_check.h"
#include "host.h"
#include "model_hooks.h"

namespace {

// Measures first and then writes. The first vsnprintf call only returns the length, and the second
// fills a string of that size. The logger uses it for the library's messages and format() uses it
// for the expected ones, so both sides render %g or %.16g through the same code and can be
// compared as plain text.
std::string formatList(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
std::string formatList(const char* fmt, va_list args) {
    // vsnprintf leaves the list it reads in an indeterminate state, so the measuring pass works on
    // a copy and args stays fresh for the pass that writes.
    va_list measured;
    va_copy(measured, args);
    const int length = vsnprintf(nullptr, 0, fmt, measured);
    va_end(measured);
    // A negative length, which is how vsnprintf reports an error, is treated as zero. The string
    // holds the text without its terminator. The size()+1 given below lets vsnprintf put the final
    // NUL in the string's own terminator position.
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    vsnprintf(text.data(), text.size() + 1, fmt, args);
    return text;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = formatList(fmt, args);
    va_end(args);
    return text;
}

// ----------------------------------------------------------------------------
// The documented call states and permitted-state masks.

namespace states {
// Each state is a single bit, so a set of permitted states is a sum and the test is one bitwise
// and. For example, the terminate mask 184 is 128+32+16+8: it admits eventMode (8) and
// stepComplete (32) but not instantiated (2) or terminated (512).
constexpr uint32_t instantiated = 2, initializationMode = 4, eventMode = 8,
                   stepComplete = 32, terminated = 512, error = 1024;
}

// fmi2FreeInstance (1982) and fmi2SetDebugLogging (2046) admit every state an
// instance can reach, so only these masks ever refuse.
namespace masks {
// Read these against the state bits above. 1982 contains all six of them, and 1980 is the same
// without instantiated. 736 contains stepComplete and terminated but not error. The cancelStep
// mask, 64, contains none of the six, so the shadow refuses that call in whatever state the
// instance is.
constexpr uint32_t fmuState = 1982, directionalDerivative = 1980, setupExperiment = 2,
                   enterInitializationMode = 2, exitInitializationMode = 4, terminate = 184,
                   reset = 1982, get = 1980, setReal = 62, setDiscrete = 46,
                   setRealInputDerivatives = 38, getRealOutputDerivatives = 1952, doStep = 32,
                   cancelStep = 64, statusQuery = 736;
}

// The position in this array is the category number used by Slot::categories, Slot::logs,
// Expect::log and the isCategoryLogged hook. Index 0 acts as a wildcard that switches on the other
// three, so reordering the names changes the filtering.
const char* const categoryNames[] = {"logAll", "logError", "logFmiCall", "logEvent"};

// Reals are kept and compared as bit patterns because == on doubles would be wrong both ways here:
// a NaN differs from itself, and 0.0 equals -0.0 although the bits differ.
uint64_t bitsOf(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

double realOf(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// ----------------------------------------------------------------------------
// The operation in progress: which instance slot it is made for, and what
// the allocator and the logger saw during it.

constexpr int noSlot = -1;

struct Message {
    void* environment;
    std::string instanceName;
    fmi2Status status;
    std::string category;
    std::string text;
};

// Used for both what the allocator saw and what the shadow predicts. In a prediction, size 0 means
// that any size is accepted; count and failed must still match exactly.
struct Request {
    size_t count;
    size_t size;
    bool failed;
};

// The record of one host call. open() starts a fresh one before the library is entered, and the
// callbacks add to it. Once open is false again, any further callback breaks an invariant, which
// catches a library that calls back outside a host call.
struct Activity {
    bool open = false;
    int slot = noSlot;
    std::vector<Message> messages;
    std::vector<Request> requests;
    std::vector<void*> frees;
};

Activity activity;

// ----------------------------------------------------------------------------
// The host's allocator: zero-filled blocks, each remembered with its owner
// (the slot whose call obtained it) until it is handed back.

struct Block {
    size_t bytes;
    int owner;
};

// Requests are numbered from 1 across the whole input, not per call or per slot. The shadow
// predicts failures by counting on from requests, so that number may change in allocateMemory
// only.
struct Allocator {
    std::map<void*, Block> live;
    size_t requests = 0;
    size_t failAt = 0;  // the request number to fail, 0: none
    bool failZeroCount = false;
    bool failEvery = false;

    // Asked twice for each predicted request: once by the shadow before the call, with the number
    // the request will have, and once by allocateMemory when it arrives. Both must get the same
    // answer, so this must stay free of side effects and the switches must not change in between.
    bool wouldFail(size_t request, size_t count) const {
        return failEvery || request == failAt || (failZeroCount && count == 0);
    }
};

Allocator allocator;

void forgetHandedOut(const void* block);

// Counts and records the request before deciding its fate, so that refused requests also appear in
// the activity and can be compared with the prediction. A block is charged to the slot whose call
// is in progress, and freeMemory checks that owner later.
void* allocateMemory(size_t count, size_t size) {
    CHECK(activity.open, "allocateMemory called outside any host call");
    ++allocator.requests;
    const bool failed = allocator.wouldFail(allocator.requests, count);
    activity.requests.push_back({count, size, failed});
    if (failed)
        return nullptr;
    // Dividing instead of multiplying keeps the test itself from wrapping: count * size fits in
    // size_t exactly when count <= SIZE_MAX / size. The size == 0 case comes first to avoid a
    // division by zero.
    CHECK(size == 0 || count <= SIZE_MAX / size, format("overflowing request %zu x %zu", count, size));
    const size_t bytes = count * size;
    CHECK(bytes < (size_t{1} << 30), format("absurd request of %zu bytes", bytes));
    // A request of zero bytes still gets a one-byte block. calloc(0, 1) may return null, which
    // would look like a failure the program did not choose, and the map needs a distinct address
    // for each block.
    void* block = calloc(bytes ? bytes : 1, 1);
    CHECK(block != nullptr, "host out of memory");
    allocator.live[block] = {bytes, activity.slot};
    return block;
}

// The checks run from cheap to specific: inside a call, not null, live, and owned by the calling
// slot. A second release of the same block fails the live check, because the first one erased its
// entry.
void freeMemory(void* block) {
    CHECK(activity.open, "freeMemory called outside any host call");
    CHECK(block != nullptr, "freeMemory handed a null pointer");
    auto it = allocator.live.find(block);
    CHECK(it != allocator.live.end(), "freeMemory handed a block that is not live");
    CHECK(it->second.owner == activity.slot,
          format("slot %d handed back a block of slot %d", activity.slot, it->second.owner));
    activity.frees.push_back(block);
    // This has to come before free. Program::text reads through a slot's handedOut pointer, so a
    // pointer left behind here would make the harness itself read freed memory.
    forgetHandedOut(block);
    allocator.live.erase(it);
    free(block);
}

size_t liveBlocksOf(int slot) {
    size_t n = 0;
    for (const auto& [block, info] : allocator.live)
        n += info.owner == slot;
    return n;
}

void stepFinished(fmi2ComponentEnvironment, fmi2Status) {
    CHECK(false, "stepFinished called: steps never pend");
}

// ----------------------------------------------------------------------------
// The host's logger: every argument is checked against its conversion before
// the message is formatted.

// Walks the conversions of a printf format, taking each argument as its
// conversion does; false for a conversion the library has no business using.
bool checkArguments(const char* fmt, va_list args, std::string* problem) {
    // The walk follows the printf grammar of flags, width, precision, length and conversion, and
    // must take exactly one argument for each one that printf would take. With "%*d %s" it takes
    // an int for the star, an int for %d and then the string. Missing the star would shift each
    // later argument by one.
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The test of *p is needed because strchr also finds the terminating NUL. Without it, a
        // format that ends just after a percent sign would be walked past its end.
        while (*p && strchr("-+ #0", *p))
            ++p;
        if (*p == '*') {
            (void)va_arg(args, int);
            ++p;
        }
        while (*p >= '0' && *p <= '9')
            ++p;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                (void)va_arg(args, int);
                ++p;
            }
            while (*p >= '0' && *p <= '9')
                ++p;
        }
        int longs = 0;
        while (*p == 'l') {
            ++longs;
            ++p;
        }
        // size_t is read as a long, which relies on the two having the same width, as on 64-bit
        // Linux. The count itself is only tested for being nonzero below.
        if (*p == 'z') {
            longs = 2;
            ++p;
        }
        switch (*p) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X':
        // A char passed through an ellipsis is promoted to int, so %c takes its argument just as
        // %d does.
        case 'c':
            if (longs)
                (void)va_arg(args, long);
            else
                (void)va_arg(args, int);
            break;
        case 'g':
        case 'e':
        case 'f':
        case 'G':
        case 'E':
        case 'F':
            (void)va_arg(args, double);
            break;
        case 's':
            if (va_arg(args, const char*) == nullptr) {
                *problem = "a null argument for %s";
                return false;
            }
            break;
        case 'p':
            (void)va_arg(args, void*);
            break;
        // This also handles a format that ends inside a conversion, shown as '?'. Returning here
        // matters in that case, since the loop's own ++p would otherwise step over the terminating
        // NUL.
        default:
            *problem = std::string("conversion %") + (*p ? *p : '?') + " in the format";
            return false;
        }
    }
    return true;
}

void logger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
            fmi2String category, fmi2String message, ...) __attribute__((format(printf, 5, 6)));
// Checks the arguments on a copy of the list, and formats from the original only if they pass,
// because formatting a null %s is undefined behaviour. The message is stored as copied strings,
// since compare() reads it after the library has returned and its own buffers may be gone.
void logger(fmi2ComponentEnvironment environment, fmi2String instanceName, fmi2Status status,
            fmi2String category, fmi2String message, ...) {
    CHECK(activity.open, "logger called outside any host call");
    CHECK(instanceName != nullptr, "logger handed a null instanceName");
    CHECK(category != nullptr, "logger handed a null category");
    CHECK(message != nullptr, "logger handed a null message");
    CHECK(status >= fmi2OK && status <= fmi2Pending, format("message status %d", status));
    va_list args;
    va_start(args, message);
    va_list checked;
    va_copy(checked, args);
    std::string problem;
    const bool valid = checkArguments(message, checked, &problem);
    va_end(checked);
    if (!valid) {
        // CHECK does not return when it fails, so the list is closed before it and not after.
        va_end(args);
        CHECK(valid, problem + " in \"" + message + "\"");
    }
    std::string text = formatList(message, args);
    va_end(args);
    activity.messages.push_back({environment, instanceName, status, category, text});
}

// ----------------------------------------------------------------------------
// One instance slot and its shadow.

struct Slot {
    // A null handle means that the slot is free. That is the only sign of it, so freeSlot and
    // instantiate replace the whole Slot to keep stale shadow values from leaking into the next
    // instance.
    fmi2Component c = nullptr;
    fmi2CallbackFunctions functions{};  // borrowed by the instance while it lives
    char environments[2] = {};          // two addresses the host can name itself by
    // Kept apart from functions.componentEnvironment, which hostControl may switch during the
    // instance's life. Warnings about unknown categories are expected with this first address,
    // other messages with whatever address the record holds at the time.
    void* creationEnvironment = nullptr;
    std::string name;
    uint32_t state = 0;
    int type = 0;
    bool categories[4] = {};
    // Held as bit patterns, like time below, so that the sign of zero and the payload of a NaN
    // must survive a set followed by a get.
    uint64_t reals[realCount] = {};
    fmi2Integer integers[integerCount] = {};
    fmi2Boolean booleans[booleanCount] = {};
    // Empty means that no text is stored, which differs from storing "". An empty stored text
    // occupies a block that must come back on freeing; no text at all occupies none.
    std::optional<std::string> text;
    uint64_t time = 0;
    size_t blocks = 0;  // obtained at creation: a null answer for no elements is none
    // The last pointer fmi2GetString gave, while its block is live.
    const char* handedOut = nullptr;

    bool live() const { return c != nullptr; }
    // The shadow's filter for messages: a category is sent if its own switch or logAll is on. With
    // only logAll on, a trace in logFmiCall is still expected.
    bool logs(int category) const { return categories[category] || categories[0]; }
};

Slot slots[3];

// What fmi2Instantiate and fmi2Reset give: every variable at its start value
// (all zero in this model) and no text.
void startValues(Slot& s) {
    std::fill(std::begin(s.reals), std::end(s.reals), bitsOf(0.0));
    std::fill(std::begin(s.integers), std::end(s.integers), 0);
    std::fill(std::begin(s.booleans), std::end(s.booleans), fmi2False);
    s.text.reset();
}

void forgetHandedOut(const void* block) {
    for (Slot& s : slots)
        if (s.handedOut == block)
            s.handedOut = nullptr;
}

// ----------------------------------------------------------------------------
// The program.

class Program {
public:
    Program(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Only looked at between operations. An operation that starts near the end of the input still
    // runs to completion, reading zeros for its remaining arguments.
    bool done() const { return pos_ >= size_; }

    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    // Little-endian whatever the host: the bytes 01 02 00 00 give 1 + 2*256 = 513.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }

    size_t upTo(size_t max) { return byte() % (max + 1); }

    double real() {
        static const double specials[] = {0.0,
                                          -0.0,
                                          1.0,
                                          -1.0,
                                          0.5,
                                          2.0,
                                          1.5,
                                          3.0,
                                          std::nan(""),
                                          -std::nan(""),
                                          INFINITY,
                                          -INFINITY,
                                          5e-324,
                                          2.2250738585072014e-308,
                                          1.7976931348623157e308,
                                          -1e-300};
        const uint8_t s = byte();
        // Values below 32 select one of the 16 special numbers, each reachable through two byte
        // values: 9 and 25 both give the negated NaN. Any other value takes the next eight bytes
        // as a raw double, so NaNs with odd payloads and subnormals can turn up too.
        if (s < 2 * std::size(specials))
            return specials[s % std::size(specials)];
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(byte()) << (8 * i);
        return realOf(bits);
    }

    fmi2Boolean boolean() {
        const uint8_t b = byte();
        // fmi2Boolean is an integer type, so the upper half of the byte range supplies arbitrary
        // 32-bit values. The shadow keeps such a value unchanged and a later get must return it,
        // although messages print it as just true or false.
        return b < 128 ? b % 2 : static_cast<fmi2Boolean>(u32());
    }

    // A value reference: mostly at or near the bound, sometimes anything.
    fmi2ValueReference vr(fmi2ValueReference bound) {
        const uint8_t s = byte();
        // The remainder runs from 0 to bound + 1, so exactly two of the possible results, bound
        // and bound + 1, are illegal. With a bound of 4, byte 5 gives the illegal 5 and byte 6
        // wraps to the legal 0.
        if (s < 224)
            return s % (bound + 2);
        // The two largest 32-bit values, which expose a range check done in signed arithmetic or
        // one that adds to the reference before comparing.
        if (s < 240)
            return UINT32_MAX - (s % 2);
        return u32();
    }

    // A text for an argument; `own` forbids pointers into that slot's
    // buffer, which the same call may hand back before reading them.
    fmi2String text(bool allowNull, int own = noSlot) {
        static const char* const fixed[] = {
            "logAll", "logError", "logFmiCall", "logEvent", "logall", "LOGERROR", "error",
            modelGuid, "%s%n%d", "", "x"};
        const uint8_t kind = byte() % 8;
        switch (kind) {
        case 0:
            return allowNull ? nullptr : keep("");
        case 1:
            return keep(fixed[byte() % std::size(fixed)]);
        case 5: {
            // Long texts, up to some 128 KiB, at every scale.
            const size_t length = static_cast<size_t>(byte()) << (byte() % 10);
            return keep(std::string(length, static_cast<char>('a' + byte() % 26)));
        }
        case 6: {
            // A pointer into a buffer the library handed out; from the upper
            // half of offsets, one past the text it holds now, into what
            // earlier, longer texts left there.
            const int from = byte() % 3;
            const uint8_t offset = byte();
            const Slot& s = slots[from];
            // A fixed text stands in when there is no buffer to point into or when the slot is the
            // forbidden one. The bytes for slot and offset are read before this test, so the
            // decoding of what follows does not depend on the state of the slots.
            if (from == own || !s.handedOut)
                return keep("stale");
            // handedOut always refers to a live block, because forgetHandedOut clears it when the
            // block goes back. That is why at() can be used without a lookup that may fail.
            const size_t bytes = allocator.live.at(const_cast<char*>(s.handedOut)).bytes;
            const size_t start = offset < 128 ? 0 : strlen(s.handedOut) + 1;
            // The remainder keeps the pointer inside the block. For a block of 10 bytes that now
            // holds "abc", offset 130 starts at 4 and adds 2, giving byte 6, which lies behind the
            // current terminator.
            return s.handedOut + (start + offset % 128) % bytes;
        }
        default: {
            const size_t length = byte() % 48;
            std::string t;
            for (size_t i = 0; i < length; ++i)
                t.push_back(static_cast<char>(byte()));
            return keep(t);
        }
        }
    }

    // A deque is needed because adding at its end leaves existing elements where they are. With a
    // vector, growth would move short strings and invalidate the pointers already given out for
    // the same call.
    fmi2String keep(const std::string& t) { return kept_.emplace_back(t).c_str(); }
    void release() { kept_.clear(); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    std::deque<std::string> kept_;
};

// ----------------------------------------------------------------------------
// Running one call and comparing it with the shadow.

const Fmi* fmi = nullptr;

// Must follow the shadow's prediction and directly precede the library call. It throws away the
// previous call's record, so anything still to be checked there has to be checked first.
void open(int slot) {
    activity = Activity{};
    activity.open = true;
    activity.slot = slot;
}

struct Expected {
    std::string category;
    fmi2Status status;
    std::string text;
    bool unfiltered = false;  // sent whatever the switches, to the creation environment
};

// What the shadow predicts of one call on an existing instance, beyond its
// status: exactly these messages and these requests, in order.
struct Expect {
    Slot& s;
    const char* function;
    std::vector<Expected> messages;
    std::vector<Request> requests;

    // A message under the instance's switches as they are at this point.
    void log(int category, fmi2Status status, const std::string& text) {
        // The switches are read when the prediction is made, not when messages are compared. An
        // operation that changes them in the middle can therefore have its earlier and later
        // messages filtered differently.
        if (s.logs(category))
            messages.push_back({categoryNames[category], status, text});
    }
    void trace(const std::string& text) { log(2, fmi2OK, text); }
    // A refusal that leaves the instance in stateError.
    fmi2Status refuse(const std::string& text) {
        // The state changes whether or not the message passes the filter, so a refusal with
        // logging off still leaves the instance in error. Operations that answer fmi2Error without
        // changing state call log() directly instead.
        s.state = states::error;
        log(1, fmi2Error, text);
        return fmi2Error;
    }
    // The state test every operation on an instance begins with.
    bool admitted(uint32_t mask) {
        // For example, fmi2DoStep has mask 32: in stepComplete 32 & 32 is nonzero and it goes on,
        // in eventMode 8 & 32 is 0 and it is refused. A refusal in the error state simply stays
        // there and logs again.
        if (s.state & mask)
            return true;
        refuse(std::string(function) + ": Illegal call sequence.");
        return false;
    }
};

// Closes the call and then compares messages and requests one by one, in order. Text, category,
// status, instance name and environment must all agree. Frees are not compared here; the callers
// that can predict them count them themselves.
void compare(const Slot& s, const Expect& e) {
    activity.open = false;
    for (size_t i = 0; i < activity.messages.size(); ++i) {
        const Message& m = activity.messages[i];
        CHECK(i < e.messages.size(), format("%s sent the unexpected message %s/%d \"%.200s\"",
                                            e.function, m.category.c_str(), m.status,
                                            m.text.c_str()));
        const Expected& want = e.messages[i];
        CHECK(m.text == want.text && m.category == want.category && m.status == want.status,
              format("%s message %zu is %s/%d \"%.200s\", expected %s/%d \"%.200s\"", e.function,
                     i, m.category.c_str(), m.status, m.text.c_str(), want.category.c_str(),
                     want.status, want.text.c_str()));
        CHECK(m.instanceName == s.name,
              format("message for \"%s\" names \"%s\"", s.name.c_str(), m.instanceName.c_str()));
        CHECK(m.environment ==
                  (want.unfiltered ? s.creationEnvironment : s.functions.componentEnvironment),
              format("%s message %zu names the wrong environment", e.function, i));
    }
    // Extra messages were already reported in the loop, so a mismatch here can only mean too few.
    // The index into e.messages in the detail text is therefore in range, and CHECK evaluates that
    // text only on failure.
    CHECK(activity.messages.size() == e.messages.size(),
          format("%s sent %zu messages, expected %zu; the first missing: \"%.200s\"",
                 e.function, activity.messages.size(), e.messages.size(),
                 e.messages[activity.messages.size()].text.c_str()));
    CHECK(activity.requests.size() == e.requests.size(),
          format("%s made %zu requests, expected %zu", e.function, activity.requests.size(),
                 e.requests.size()));
    for (size_t i = 0; i < e.requests.size(); ++i) {
        const Request& got = activity.requests[i];
        const Request& want = e.requests[i];
        CHECK(got.count == want.count && (want.size == 0 || got.size == want.size) &&
                  got.failed == want.failed,
              format("%s request %zu: %zu x %zu, expected %zu x %zu", e.function, i, got.count,
                     got.size, want.count, want.size));
    }
}

// The instance a call is made for: a live slot, or a null handle.
struct Target {
    Slot* slot;
    int index;
};

// Takes one byte for both the slot and the null choice. Byte 7 gives index 1 with a null handle,
// and byte 4 gives index 1 with its instance. A slot without an instance also becomes a null
// handle, so operations need no test of their own for it.
Target target(Program& p) {
    const uint8_t b = p.byte();
    const int index = b % 3;
    if (b % 8 == 7 || !slots[index].live())
        return {nullptr, index};
    return {&slots[index], index};
}

// Runs one operation on an instance: `predict` moves the shadow and returns
// the status the rules give; `call` makes the call. A null handle is refused
// silently and touches nothing.
template <typename Predict, typename Call>
void instanceCall(Target t, const char* function, Predict predict, Call call) {
    // The step is recorded before the call and its answer appended afterwards. If an invariant
    // breaks inside a callback, the last line of the printed trail is the call in progress,
    // without a status.
    trail.push_back(format("%s on %s", function,
                           t.slot ? format("slot %d", t.index).c_str() : "a null handle"));
    if (!t.slot) {
        open(noSlot);
        const fmi2Status got = call(static_cast<fmi2Component>(nullptr));
        activity.open = false;
        CHECK(got == fmi2Error, format("%s on a null handle answered %d", function, got));
        CHECK(activity.messages.empty() && activity.requests.empty() && activity.frees.empty(),
              format("%s on a null handle logged or touched memory", function));
        return;
    }
    Expect e{*t.slot, function, {}, {}};
    // Prediction comes before the call because it reads the allocator's request count as it stands
    // at entry. Predicting afterwards would number the requests wrongly, and a chosen failure
    // would be expected in the wrong place.
    const fmi2Status want = predict(e);
    open(t.index);
    const fmi2Status got = call(t.slot->c);
    trail.back() += format(": %d", got);
    compare(*t.slot, e);
    CHECK(got == want, format("%s answered %d, the rules give %d", function, got, want));
}

// ----------------------------------------------------------------------------
// Creating and freeing.

void instantiate(Program& p) {
    const int index = p.byte() % 3;
    Slot& s = slots[index];
    if (s.live())
        return;
    const uint8_t recordKind = p.byte() % 8;
    const uint8_t nameKind = p.byte() % 4;
    const fmi2String nameArg = nameKind == 0 ? p.text(true) : nullptr;
    const std::string name = nameKind == 0 ? (nameArg ? nameArg : "") : "inst" + std::to_string(index);
    const bool nameNull = nameKind == 0 && !nameArg;
    const uint8_t guidKind = p.byte() % 6;
    const fmi2String guid = guidKind == 1 ? p.text(true) : modelGuid;
    const std::string guidText = guid ? guid : "";
    // Three times out of four the type is 0 or 1, otherwise any 32-bit number. The shadow expects
    // no refusal for an odd type; it matters only when initialization ends, where anything other
    // than fmi2ModelExchange leads to stepComplete.
    const int type = p.byte() % 4 ? p.byte() % 2 : static_cast<int>(p.u32());
    const fmi2Boolean loggingOn = p.boolean();
    const fmi2Boolean visible = p.boolean();
    const fmi2String location = p.text(true);

    fmi2CallbackFunctions record = {logger, allocateMemory, freeMemory, stepFinished,
                                    &s.environments[0]};
    if (recordKind == 1)
        record.logger = nullptr;
    if (recordKind == 2 || recordKind == 4)
        record.allocateMemory = nullptr;
    if (recordKind == 3 || recordKind == 4)
        record.freeMemory = nullptr;
    // Unlike the other three callbacks, a missing stepFinished has no refusal below: creation must
    // succeed without it.
    if (recordKind == 5)
        record.stepFinished = nullptr;
    // The instance borrows the record, so it lives in the slot.
    s.functions = record;
    // Record kind 0 passes no record at all. Otherwise the library gets the address inside the
    // slot, not that of the local variable, which would dangle as soon as this function returned.
    const fmi2CallbackFunctions* functions = recordKind == 0 ? nullptr : &s.functions;
    // The host's own copy of the name, changed after the call: the
    // instance must keep a copy of its own.
    std::vector<char> nameBuffer(name.begin(), name.end());
    nameBuffer.push_back('\0');
    trail.push_back(format("fmi2Instantiate slot %d, record %d, name \"%.20s\"%s, guid "
                           "\"%.40s\"%s, type %d, loggingOn %d",
                           index, recordKind, name.c_str(), nameNull ? " (null)" : "",
                           guidText.c_str(), guid ? "" : " (null)", type, loggingOn));

    // The refusals in their order of precedence, then the eight requests.
    std::optional<std::string> refusal;
    std::string refusalName = name;
    std::vector<Request> requests;
    // Without a logger there is no way to report the reason, so the only visible result is a null
    // instance. This comes before all other refusals, including a missing allocator.
    const bool silent = !functions || !functions->logger;
    if (silent) {
    } else if (!functions->allocateMemory || !functions->freeMemory) {
        // An empty name is reported as it is here, and only a null one becomes "?". In the next
        // branch, where the name itself is the complaint, both become "?".
        refusal = "fmi2Instantiate: Missing callback function.";
        if (nameNull)
            refusalName = "?";
    } else if (nameNull || name.empty()) {
        refusal = "fmi2Instantiate: Missing instance name.";
        refusalName = "?";
    } else if (!guid || guidText.empty()) {
        refusal = "fmi2Instantiate: Missing GUID.";
    } else if (guidText != modelGuid) {
        refusal = "fmi2Instantiate: Wrong GUID " + guidText + ". Expected " + modelGuid + ".";
    } else {
        size_t next = allocator.requests;
        auto expect = [&](size_t count, size_t size) {
            // Numbers the request as allocateMemory will: ++next starts from the count already
            // made. After 10 requests the first one predicted is number 11, so failAt = 12 hits
            // the request for the reals.
            requests.push_back({count, size, allocator.wouldFail(++next, count)});
        };
        // The size is given as 0, meaning any, because the size of the instance structure is the
        // library's own affair. If this first request fails there is nothing to hang the others on
        // and no more are expected. If a later one fails, the rest are still made.
        expect(1, 0);
        if (!requests[0].failed) {
            expect(realCount, 8);
            expect(integerCount, 4);
            expect(booleanCount, 4);
            expect(stringCount, 8);
            expect(eventIndicatorCount, 4);
            expect(name.size() + 1, 1);
            expect(guidText.size() + 1, 1);
        }
        // A null answer for no elements is no lack of memory.
        for (const Request& r : requests)
            if (r.failed && r.count != 0)
                refusal = "fmi2Instantiate: Out of memory.";
    }

    open(index);
    const fmi2Component c = fmi->fmi2Instantiate(nameNull ? nullptr : nameBuffer.data(),
                                           static_cast<fmi2Type>(type), guid, location,
                                           functions, visible, loggingOn);
    activity.open = false;
    // The terminator at the end is spared so that the buffer stays a valid string. A library that
    // had kept the pointer would now report a name full of X, which the name check on later
    // messages would catch.
    std::fill(nameBuffer.begin(), nameBuffer.end() - 1, 'X');
    trail.back() += c ? ": created" : ": refused";

    CHECK(activity.requests.size() == requests.size(),
          format("fmi2Instantiate made %zu requests, expected %zu", activity.requests.size(),
                 requests.size()));
    for (size_t i = 0; i < requests.size(); ++i)
        CHECK(activity.requests[i].count == requests[i].count &&
                  (requests[i].size == 0 || activity.requests[i].size == requests[i].size) &&
                  activity.requests[i].failed == requests[i].failed,
              format("fmi2Instantiate request %zu is %zu x %zu", i, activity.requests[i].count,
                     activity.requests[i].size));

    if (silent || refusal) {
        CHECK(c == nullptr, "fmi2Instantiate gave an instance it should have refused");
        // The slot was free before the call, so any block it owns now was obtained during this
        // attempt. After a partial failure, all blocks obtained before and after the failed one
        // must have been handed back.
        CHECK(liveBlocksOf(index) == 0, "a refused fmi2Instantiate kept blocks");
        if (silent) {
            CHECK(activity.messages.empty(), "fmi2Instantiate without a logger logged");
            return;
        }
        CHECK(activity.messages.size() == 1, "a refused fmi2Instantiate sends one message");
        const Message& m = activity.messages[0];
        CHECK(m.text == *refusal && m.category == "error" && m.status == fmi2Error &&
                  m.instanceName == refusalName && m.environment == &s.environments[0],
              format("refusal \"%s\" for \"%s\", expected \"%s\" for \"%s\"", m.text.c_str(),
                     m.instanceName.c_str(), refusal->c_str(), refusalName.c_str()));
        return;
    }

    CHECK(c != nullptr, "fmi2Instantiate refused a valid creation");
    // Requests that failed with a count of zero left no block, so only the successful ones are
    // counted. freeSlot later expects exactly this number back, plus one if a text is stored.
    size_t blocks = 0;
    for (const Request& r : requests)
        blocks += !r.failed;
    CHECK(liveBlocksOf(index) == blocks,
          format("a new instance holds %zu blocks, expected %zu", liveBlocksOf(index), blocks));
    // Assigning a fresh Slot clears the record too, so it is saved and put back. The instance
    // keeps the address &s.functions, which does not change, and no call into the library happens
    // between the two assignments.
    const fmi2CallbackFunctions kept = s.functions;
    s = Slot{};
    s.blocks = blocks;
    s.c = c;
    s.functions = kept;
    s.creationEnvironment = &s.environments[0];
    s.name = name;
    s.state = states::instantiated;
    s.type = type;
    // loggingOn sets all four categories, not only logAll. Any nonzero value counts as on, since
    // it comes from Program::boolean and need not be 1.
    for (bool& on : s.categories)
        on = loggingOn != 0;
    if (loggingOn) {
        CHECK(activity.messages.size() == 1 &&
                  activity.messages[0].text == std::string("fmi2Instantiate: GUID=") + modelGuid &&
                  activity.messages[0].instanceName == name,
              "fmi2Instantiate with logging on sends its GUID");
    } else {
        CHECK(activity.messages.empty(), "fmi2Instantiate with logging off logged");
    }
}

// Shared by the program's own free operation and the clean-up at the end of an input. The expected
// count of frees is worked out from the shadow before the call. The slot is cleared last, because
// compare() still needs its name and environment.
void freeSlot(int index) {
    Slot& s = slots[index];
    trail.push_back(format("fmi2FreeInstance on slot %d", index));
    Expect e{s, "fmi2FreeInstance", {}, {}};
    e.trace("fmi2FreeInstance");
    const size_t blocks = s.blocks + (s.text ? 1 : 0);
    open(index);
    fmi->fmi2FreeInstance(s.c);
    compare(s, e);
    CHECK(activity.frees.size() == blocks,
          format("fmi2FreeInstance handed back %zu blocks, expected %zu", activity.frees.size(),
                 blocks));
    CHECK(liveBlocksOf(index) == 0, "fmi2FreeInstance kept blocks");
    s = Slot{};
}

void freeInstance(Program& p) {
    Target t = target(p);
    if (t.slot) {
        freeSlot(t.index);
        return;
    }
    trail.push_back("fmi2FreeInstance on a null handle");
    open(noSlot);
    fmi->fmi2FreeInstance(nullptr);
    activity.open = false;
    // Freeing null must be a complete no-op. There is no status to look at, so the recorded
    // activity is the only evidence.
    CHECK(activity.messages.empty() && activity.frees.empty(),
          "fmi2FreeInstance of null did something");
}

// ----------------------------------------------------------------------------
// Logging switches, setup and the state transitions.

void setDebugLogging(Program& p) {
    Target t = target(p);
    const fmi2Boolean loggingOn = p.boolean();
    const uint8_t shape = p.byte();
    size_t n = shape % 6;
    // A null array is only tried with a nonzero count, since zero names with no array is a valid
    // request to switch everything. Shape 203 gives n = 5 with null; shape 250 gives SIZE_MAX,
    // which shows whether the library tests the pointer before it looks at the count.
    const bool nullArray = shape >= 200 && n > 0;
    std::vector<fmi2String> names;
    if (!nullArray)
        for (size_t i = 0; i < n; ++i)
            names.push_back(p.text(true));
    if (nullArray && shape >= 250)
        n = SIZE_MAX - shape % 2;
    instanceCall(
        t, "fmi2SetDebugLogging",
        [&](Expect& e) {
            // Tested without e.admitted and reported through log(), not refuse(): this is an error
            // answer that leaves the instance usable.
            if (nullArray) {
                // Refused without a change, not even of the state.
                e.log(1, fmi2Error, "fmi2SetDebugLogging: Invalid argument categories[] = NULL.");
                return fmi2Error;
            }
            Slot& s = e.s;
            e.trace("fmi2SetDebugLogging");
            // Built from nothing, so a list of names replaces the switches rather than adding to
            // them. With logAll on and the single name logEvent switched on, logAll ends up off.
            // An unknown name changes no switch but does not stop the others from taking effect.
            bool next[4] = {};
            if (n == 0)
                std::fill(std::begin(next), std::end(next), loggingOn != 0);
            for (fmi2String name : names) {
                int index = -1;
                for (int i = 0; i < 4 && name && index < 0; ++i)
                    if (strcmp(name, categoryNames[i]) == 0)
                        index = i;
                if (index >= 0) {
                    next[index] = loggingOn != 0;
                    continue;
                }
                // Pushed directly and not through log(), because this warning is expected even
                // with all logging off, and with the environment the instance was created with.
                e.messages.push_back({"logError", fmi2Warning,
                                      std::string("logging category '") +
                                          (name ? name : "(null)") +
                                          "' is not supported by model",
                                      true});
            }
            // The switches take effect between two identical traces. The first was filtered by the
            // old setting, the second by the new one, so switching all logging on from nothing
            // gives one trace and switching it off also gives one.
            std::copy(std::begin(next), std::end(next), s.categories);
            e.trace("fmi2SetDebugLogging");
            return fmi2OK;
        },
        [&](fmi2Component c) {
            return fmi->fmi2SetDebugLogging(c, loggingOn, n, nullArray ? nullptr : names.data());
        });
}

void setupExperiment(Program& p) {
    Target t = target(p);
    const fmi2Boolean toleranceDefined = p.boolean();
    const double tolerance = p.real();
    const double startTime = p.real();
    const fmi2Boolean stopDefined = p.boolean();
    const double stopTime = p.real();
    instanceCall(
        t, "fmi2SetupExperiment",
        [&](Expect& e) {
            if (!e.admitted(masks::setupExperiment))
                return fmi2Error;
            e.trace(format("fmi2SetupExperiment: toleranceDefined=%d tolerance=%g",
                           toleranceDefined, tolerance));
            // Later read back through the fmi2LastSuccessfulTime query if no step has been made by
            // then. The stop time and its flag have no place in the shadow: nothing observable is
            // expected to depend on them.
            e.s.time = bitsOf(startTime);
            return fmi2OK;
        },
        [&](fmi2Component c) {
            return fmi->fmi2SetupExperiment(c, toleranceDefined, tolerance, startTime,
                                            stopDefined, stopTime);
        });
}

struct Transition {
    const char* function;
    uint32_t mask;
    // A pointer to a member of Fmi, which is itself a function pointer. The table can thus be a
    // static constant without knowing the loaded library; fmi->*tr.call looks up the address at
    // the time of the call.
    fmi2Status (*Fmi::*call)(fmi2Component);
};

// The operations that only move an instance between states.
void lifecycle(Program& p) {
    Target t = target(p);
    static const Transition transitions[] = {
        {"fmi2EnterInitializationMode", masks::enterInitializationMode,
         &Fmi::fmi2EnterInitializationMode},
        {"fmi2ExitInitializationMode", masks::exitInitializationMode,
         &Fmi::fmi2ExitInitializationMode},
        {"fmi2Terminate", masks::terminate, &Fmi::fmi2Terminate},
        {"fmi2Reset", masks::reset, &Fmi::fmi2Reset},
        {"fmi2CancelStep", masks::cancelStep, &Fmi::fmi2CancelStep},
    };
    const Transition& tr = transitions[p.byte() % std::size(transitions)];
    instanceCall(
        t, tr.function,
        [&](Expect& e) {
            if (!e.admitted(tr.mask))
                return fmi2Error;
            e.trace(tr.function);
            Slot& s = e.s;
            // The masks double as identifiers here, which works because the five in the table
            // differ. The last branch is in effect the reset: the cancelStep mask contains no
            // state an instance reaches, so that operation was already refused above.
            if (tr.mask == masks::enterInitializationMode)
                s.state = states::initializationMode;
            else if (tr.mask == masks::exitInitializationMode)
                s.state = s.type == fmi2ModelExchange ? states::eventMode : states::stepComplete;
            else if (tr.mask == masks::terminate)
                s.state = states::terminated;
            else {
                // As a new instance, but for the log switches.
                s.state = states::instantiated;
                s.time = bitsOf(0.0);
                startValues(s);
            }
            return fmi2OK;
        },
        [&](fmi2Component c) { return (fmi->*tr.call)(c); });
}

// ----------------------------------------------------------------------------
// Variable access: one get procedure and one set procedure, one row per type.

const char* word(fmi2Boolean value) { return value ? "true" : "false"; }

// The three row types give the scalar templates what differs between variable types: the function,
// the state mask, the message texts and the place in the shadow. Adding a type means supplying the
// same members. read() and write() must reproduce the library's texts exactly, and are called only
// for references within bound.
struct RealRow {
    using T = fmi2Real;
    static constexpr fmi2ValueReference bound = realCount;
    static constexpr const char* get = "fmi2GetReal";
    static constexpr const char* set = "fmi2SetReal";
    static constexpr uint32_t setMask = masks::setReal;
    static std::string read(fmi2ValueReference vr, T v) {
        return format("fmi2GetReal: #r%u# = %.16g", vr, v);
    }
    static std::string write(fmi2ValueReference vr, T v) {
        return format("fmi2SetReal: #r%d# = %.16g", static_cast<int>(vr), v);
    }
    static T stored(const Slot& s, fmi2ValueReference vr) { return realOf(s.reals[vr]); }
    static void store(Slot& s, fmi2ValueReference vr, T v) { s.reals[vr] = bitsOf(v); }
    static T next(Program& p) { return p.real(); }
    static constexpr auto getter = &Fmi::fmi2GetReal;
    static constexpr auto setter = &Fmi::fmi2SetReal;
};

struct IntegerRow {
    using T = fmi2Integer;
    static constexpr fmi2ValueReference bound = integerCount;
    static constexpr const char* get = "fmi2GetInteger";
    static constexpr const char* set = "fmi2SetInteger";
    // Integers and booleans, like strings, have a narrower set mask than reals: 46 lacks the bit
    // 16 that is present in 62. Among the states the shadow models the two behave alike.
    static constexpr uint32_t setMask = masks::setDiscrete;
    static std::string read(fmi2ValueReference vr, T v) {
        return format("fmi2GetInteger: #i%u# = %d", vr, v);
    }
    static std::string write(fmi2ValueReference vr, T v) {
        return format("fmi2SetInteger: #i%d# = %d", static_cast<int>(vr), v);
    }
    static T stored(const Slot& s, fmi2ValueReference vr) { return s.integers[vr]; }
    static void store(Slot& s, fmi2ValueReference vr, T v) { s.integers[vr] = v; }
    static T next(Program& p) { return static_cast<T>(p.u32()); }
    static constexpr auto getter = &Fmi::fmi2GetInteger;
    static constexpr auto setter = &Fmi::fmi2SetInteger;
};

struct BooleanRow {
    using T = fmi2Boolean;
    static constexpr fmi2ValueReference bound = booleanCount;
    static constexpr const char* get = "fmi2GetBoolean";
    static constexpr const char* set = "fmi2SetBoolean";
    static constexpr uint32_t setMask = masks::setDiscrete;
    static std::string read(fmi2ValueReference vr, T v) {
        return format("fmi2GetBoolean: #b%u# = %s", vr, word(v));
    }
    static std::string write(fmi2ValueReference vr, T v) {
        return format("fmi2SetBoolean: #b%d# = %s", static_cast<int>(vr), word(v));
    }
    static T stored(const Slot& s, fmi2ValueReference vr) { return s.booleans[vr]; }
    static void store(Slot& s, fmi2ValueReference vr, T v) { s.booleans[vr] = v; }
    static T next(Program& p) { return p.boolean(); }
    static constexpr auto getter = &Fmi::fmi2GetBoolean;
    static constexpr auto setter = &Fmi::fmi2SetBoolean;
};

// The arrays of a get or a set: null or not, of nvr elements or, when one
// of them is null, of any length at all. Past a null array nothing is read,
// so the other one need not have nvr elements then.
struct Arrays {
    size_t nvr = 0;
    bool vrNull = false;
    bool valueNull = false;
    std::vector<fmi2ValueReference> vr;

    // An ordinary nvr is at most 5, so the cap of 6 matters only for the enormous lengths used
    // with a null array. It keeps the harness from trying to fill SIZE_MAX elements.
    size_t elements() const { return std::min<size_t>(nvr, 6); }
};

Arrays arrays(Program& p, fmi2ValueReference bound) {
    Arrays a;
    // One byte fixes the whole shape. Below 208 both arrays are present; from 208 to 231 vr is
    // null and from 232 value is null. Shape 208 thus means a null vr with nvr = SIZE_MAX, and 236
    // a null value with nvr taken from the next four bytes.
    const uint8_t shape = p.byte();
    a.nvr = shape % 6;
    a.vrNull = shape >= 208 && shape < 232;
    a.valueNull = shape >= 232;
    if ((a.vrNull || a.valueNull) && shape % 4 == 0)
        a.nvr = shape % 8 == 0 ? SIZE_MAX : p.u32();
    if (!a.vrNull)
        for (size_t i = 0; i < a.elements(); ++i)
            a.vr.push_back(p.vr(bound));
    return a;
}

const fmi2ValueReference* vrPointer(const Arrays& a) {
    static const fmi2ValueReference none[1] = {0};
    if (a.vrNull)
        return nullptr;
    // An empty vector may give a null data(), which would be a null array the shape did not ask
    // for. A pointer to a static element keeps the two cases apart.
    return a.vr.empty() ? none : a.vr.data();
}

// The checks every get and set makes before any element.
bool argumentsPass(Expect& e, const Arrays& a, uint32_t mask) {
    // The order decides which message is expected when several things are wrong: state first, then
    // vr, then value. With nvr = 0 a null array is accepted, because nothing would be read from
    // it.
    if (!e.admitted(mask))
        return false;
    if (a.nvr > 0 && a.vrNull) {
        e.refuse(std::string(e.function) + ": Invalid argument vr[] = NULL.");
        return false;
    }
    if (a.nvr > 0 && a.valueNull) {
        e.refuse(std::string(e.function) + ": Invalid argument value[] = NULL.");
        return false;
    }
    return true;
}

bool inRange(Expect& e, fmi2ValueReference vr, fmi2ValueReference bound) {
    if (vr < bound)
        return true;
    e.refuse(format("%s: Illegal value reference %u.", e.function, vr));
    return false;
}

template <typename Row>
void getScalars(Program& p) {
    using T = typename Row::T;
    Target t = target(p);
    const Arrays a = arrays(p, Row::bound);
    const T sentinel = static_cast<T>(-77);
    // One element more than nvr, all filled with the sentinel, so a write past the end shows up as
    // a changed value and not only under a memory checker.
    std::vector<T> values(a.valueNull ? 0 : a.elements() + 1, sentinel);
    // Shared between the prediction and the check after the call: it counts the elements written
    // before the first refusal. With three references of which the second is illegal it stops at
    // 1, so values[0] must hold the stored value and the remaining three the sentinel.
    size_t done = 0;
    instanceCall(
        t, Row::get,
        [&](Expect& e) {
            if (!argumentsPass(e, a, masks::get))
                return fmi2Error;
            for (; done < a.nvr; ++done) {
                if (!inRange(e, a.vr[done], Row::bound))
                    return fmi2Error;
                e.trace(Row::read(a.vr[done], Row::stored(e.s, a.vr[done])));
            }
            return fmi2OK;
        },
        [&](fmi2Component c) {
            return (fmi->*Row::getter)(c, vrPointer(a), a.nvr,
                                       a.valueNull ? nullptr : values.data());
        });
    for (size_t i = 0; t.slot && i < values.size(); ++i) {
        const T want = i < done ? Row::stored(*t.slot, a.vr[i]) : sentinel;
        // Compared as bytes, so that a NaN matches itself and -0.0 does not pass for 0.0.
        CHECK(memcmp(&values[i], &want, sizeof want) == 0,
              format("%s element %zu: another value than %s", Row::get, i,
                     i < done ? "was written" : "the host left there"));
    }
}

template <typename Row>
void setScalars(Program& p) {
    using T = typename Row::T;
    Target t = target(p);
    const Arrays a = arrays(p, Row::bound);
    std::vector<T> values;
    if (!a.valueNull)
        for (size_t i = 0; i < a.elements(); ++i)
            values.push_back(Row::next(p));
    static const T none[1] = {};
    instanceCall(
        t, Row::set,
        [&](Expect& e) {
            if (!argumentsPass(e, a, Row::setMask))
                return fmi2Error;
            e.trace(format("%s: nvr = %d", Row::set, static_cast<int>(a.nvr)));
            // Elements take effect one at a time. When a later reference is illegal, the earlier
            // elements stay stored in the shadow, and a following get must show them; there is no
            // rollback.
            for (size_t i = 0; i < a.nvr; ++i) {
                if (!inRange(e, a.vr[i], Row::bound))
                    return fmi2Error;
                // The trace precedes the store and shows the new value. An element whose reference
                // is illegal gets no such trace, only the refusal.
                e.trace(Row::write(a.vr[i], values[i]));
                Row::store(e.s, a.vr[i], values[i]);
            }
            return fmi2OK;
        },
        [&](fmi2Component c) {
            return (fmi->*Row::setter)(c, vrPointer(a), a.nvr,
                                       a.valueNull ? nullptr : values.empty() ? none
                                                                              : values.data());
        });
}

void getString(Program& p) {
    Target t = target(p);
    const Arrays a = arrays(p, stringCount);
    const fmi2String sentinel = "sentinel";
    std::vector<fmi2String> values(a.valueNull ? 0 : a.elements() + 1, sentinel);
    size_t done = 0;
    instanceCall(
        t, "fmi2GetString",
        [&](Expect& e) {
            if (!argumentsPass(e, a, masks::get))
                return fmi2Error;
            for (; done < a.nvr; ++done) {
                if (!inRange(e, a.vr[done], stringCount))
                    return fmi2Error;
                e.trace(format("fmi2GetString: #s%u# = '%s'", a.vr[done],
                               e.s.text ? e.s.text->c_str() : ""));
            }
            return fmi2OK;
        },
        [&](fmi2Component c) {
            return fmi->fmi2GetString(c, vrPointer(a), a.nvr,
                                      a.valueNull ? nullptr : values.data());
        });
    if (!t.slot)
        return;
    Slot& s = *t.slot;
    // Each returned pointer is judged by what the shadow holds after the prediction. All elements
    // of one call refer to the slot's single text, so with a stored text they must all point into
    // a block of this instance.
    for (size_t i = 0; i < values.size(); ++i) {
        if (i >= done) {
            CHECK(values[i] == sentinel, "fmi2GetString wrote an element past a refusal");
            continue;
        }
        if (!s.text) {
            // The library's own empty text, the same every time, in no block.
            CHECK(values[i] != nullptr && *values[i] == '\0' &&
                      !allocator.live.count(const_cast<char*>(values[i])),
                  "fmi2GetString gave other than the library's empty text where none was stored");
            // Set from the first empty text that any input in this process sees and kept from then
            // on. The library must therefore return one fixed address across calls, instances and
            // inputs.
            static const char* const emptyText = values[i];
            CHECK(values[i] == emptyText, "fmi2GetString gave another empty text");
            continue;
        }
        CHECK(values[i] != nullptr, "fmi2GetString gave null for a stored text");
        auto block = allocator.live.find(const_cast<char*>(values[i]));
        CHECK(block != allocator.live.end() && block->second.owner == t.index,
              "fmi2GetString must hand out the instance's own buffer");
        // The block must be strictly larger than the text to hold the terminator. It may be much
        // larger, since a shorter text can reuse the block of a longer one.
        CHECK(block->second.bytes > s.text->size() && *s.text == values[i],
              format("fmi2GetString gave \"%.40s\", stored was \"%.40s\"", values[i],
                     s.text->c_str()));
        // From here on Program::text may pass this address, or one inside the same block, back to
        // the library as an argument, until freeMemory sees the block returned.
        s.handedOut = values[i];
    }
}

// fmi2SetString and setString: the shadow walks the elements by the
// storage rule and predicts each request and whether it fails.
void setStrings(Program& p, bool single) {
    Target t = target(p);
    Arrays a;
    std::vector<fmi2String> values;
    // The single form goes through the setString export and is held to the same rules, messages
    // and status as fmi2SetString with one element; even the trace says nvr = 1.
    if (single) {
        a.nvr = 1;
        a.vr.push_back(p.vr(stringCount));
        values.push_back(p.text(true));
    } else {
        a = arrays(p, stringCount);
        if (!a.valueNull)
            for (size_t i = 0; i < a.elements(); ++i)
                values.push_back(p.text(true, i == 0 ? noSlot : t.index));
    }
    // Read before the call: a text may lie in the buffer that the call
    // rewrites.
    std::vector<std::optional<std::string>> texts;
    for (fmi2String v : values)
        texts.push_back(v ? std::optional<std::string>(v) : std::nullopt);
    static const fmi2String none[1] = {nullptr};
    instanceCall(
        t, "fmi2SetString",
        [&](Expect& e) {
            if (!argumentsPass(e, a, masks::setDiscrete))
                return fmi2Error;
            e.trace(format("fmi2SetString: nvr = %d", static_cast<int>(a.nvr)));
            Slot& s = e.s;
            size_t next = allocator.requests;
            for (size_t i = 0; i < a.nvr; ++i) {
                if (!inRange(e, a.vr[i], stringCount))
                    return fmi2Error;
                const std::optional<std::string>& text = texts[i];
                e.trace(format("fmi2SetString: #s%d# = '%s'", static_cast<int>(a.vr[i]),
                               text ? text->c_str() : "(null)"));
                if (!text) {
                    // A null string drops the stored text, warns and continues with the next
                    // element. It is neither an error nor a request for memory, and the final
                    // status is still fmi2OK.
                    s.text.reset();
                    e.log(1, fmi2Warning,
                          format("fmi2SetString: string argument value[%d] = NULL.",
                                 static_cast<int>(i)));
                    continue;
                }
                // The comparison is with the text stored now, not with the size of the block.
                // Storing "hello", then "ab", then "abc" expects a request for 6 bytes, none, and
                // then one for 4, although the first block would have held "abc". Equal lengths
                // reuse the block.
                if (!s.text || s.text->size() < text->size()) {
                    const bool failed = allocator.wouldFail(++next, text->size() + 1);
                    e.requests.push_back({text->size() + 1, 1, failed});
                    if (failed) {
                        // The old text is gone even though the new one could not be stored. A
                        // later get must give the empty text, and freeSlot must expect no block
                        // for it.
                        s.text.reset();
                        return e.refuse("fmi2SetString: Out of memory.");
                    }
                }
                s.text = text;
            }
            return fmi2OK;
        },
        [&](fmi2Component c) {
            if (single)
                return fmi->setString(c, a.vr[0], values[0]);
            return fmi->fmi2SetString(c, vrPointer(a), a.nvr,
                                      a.valueNull ? nullptr : values.empty() ? none
                                                                             : values.data());
        });
}

// ----------------------------------------------------------------------------
// Stepping, status queries and the capabilities the model lacks.

// The switching law, as a host states it.
void applyLaw(Slot& s) {
    const double upper = realOf(s.reals[vrUpperThreshold]);
    const double lower = realOf(s.reals[vrLowerThreshold]);
    const double level = realOf(s.reals[vrLevel]);
    // Two separate tests, not an if and an else: with the thresholds crossed, say upper 1, lower 2
    // and level 1.5, both hold and the second one wins, giving false. Strictly between the
    // thresholds, or with a NaN level, neither holds and the output keeps its value.
    if (level >= upper)
        s.booleans[vrSwitchOutput] = fmi2True;
    if (level <= lower)
        s.booleans[vrSwitchOutput] = fmi2False;
}

void doStep(Program& p) {
    Target t = target(p);
    const double point = p.real();
    const double size = p.real();
    const fmi2Boolean noSet = p.boolean();
    instanceCall(
        t, "fmi2DoStep",
        [&](Expect& e) {
            if (!e.admitted(masks::doStep))
                return fmi2Error;
            e.trace(format("fmi2DoStep: currentCommunicationPoint = %g, communicationStepSize = "
                           "%g, noSetFMUStatePriorToCurrentPoint = fmi2%s",
                           point, size, noSet ? "True" : "False"));
            // Written as a negation so that a NaN size is refused along with zero and negative
            // ones; size <= 0.0 would let NaN through. The refusal comes before the law and the
            // time, so neither changes.
            if (!(size > 0.0))
                return e.refuse(
                    format("fmi2DoStep: communication step size must be > 0. Fount %g.", size));
            applyLaw(e.s);
            // The last successful time is the end of the step as computed from the arguments. The
            // point is not compared with the previous time, so a step that goes backwards or
            // leaves a gap is accepted.
            e.s.time = bitsOf(point + size);
            return fmi2OK;
        },
        [&](fmi2Component c) { return fmi->fmi2DoStep(c, point, size, noSet); });
}

void statusQuery(Program& p) {
    Target t = target(p);
    const int query = p.byte() % 5;
    const uint8_t k = p.byte();
    const int kind = k < 200 ? k % 5 : static_cast<int>(p.u32());
    const bool valueNull = p.byte() % 4 == 0;
    static const char* const queries[] = {"fmi2GetStatus", "fmi2GetRealStatus",
                                          "fmi2GetIntegerStatus", "fmi2GetBooleanStatus",
                                          "fmi2GetStringStatus"};
    static const char* const kinds[] = {"fmi2DoStepStatus", "fmi2PendingStatus",
                                        "fmi2LastSuccessfulTime", "fmi2Terminated"};
    static const char* const awaited[] = {"fmi2Pending", "fmi2Pending", "fmi2Discard",
                                          "fmi2Discard"};
    const char* name = queries[query];
    // Only these two pairs of function and kind have an answer. The same kinds asked through
    // another function, for instance fmi2Terminated through fmi2GetStatus, are discarded like the
    // rest.
    const bool answeredHere = (query == 1 && kind == fmi2LastSuccessfulTime) ||
                              (query == 3 && kind == fmi2Terminated);
    union {
        fmi2Status status;
        fmi2Real real;
        fmi2Integer integer;
        fmi2Boolean boolean;
        fmi2String string;
        unsigned char bytes[8];
    } value;
    // Filled with a recognisable pattern so that a write by a call that should not answer is
    // noticed, even a write of zero.
    memset(value.bytes, 0x5a, sizeof value.bytes);
    unsigned char untouched[8];
    memcpy(untouched, value.bytes, sizeof untouched);
    bool answered = false;
    instanceCall(
        t, name,
        [&](Expect& e) {
            if (!e.admitted(masks::statusQuery))
                return fmi2Error;
            // An answered query sends no trace at all. Its null check applies only here: the other
            // kinds are discarded without a complaint about a null value.
            if (answeredHere) {
                if (valueNull)
                    return e.refuse(std::string(name) + ": Invalid argument value = NULL.");
                answered = true;
                return fmi2OK;
            }
            const bool known = kind >= 0 && kind < 4;
            // A kind outside 0 to 3 still gets the trace, as unknown, but no error message. The
            // same test keeps the two name tables from being indexed out of range.
            e.trace(format("%s: fmi2StatusKind = %s", name, known ? kinds[kind] : "unknown"));
            if (known)
                e.log(1, fmi2Error,
                      format("%s: Can be called with %s when fmi2DoStep returned %s. This is "
                             "not the case.",
                             name, kinds[kind], awaited[kind]));
            return fmi2Discard;
        },
        [&](fmi2Component c) {
            const auto s = static_cast<fmi2StatusKind>(kind);
            void* out = valueNull ? nullptr : &value;
            switch (query) {
            case 0: return fmi->fmi2GetStatus(c, s, static_cast<fmi2Status*>(out));
            case 1: return fmi->fmi2GetRealStatus(c, s, static_cast<fmi2Real*>(out));
            case 2: return fmi->fmi2GetIntegerStatus(c, s, static_cast<fmi2Integer*>(out));
            case 3: return fmi->fmi2GetBooleanStatus(c, s, static_cast<fmi2Boolean*>(out));
            default: return fmi->fmi2GetStringStatus(c, s, static_cast<fmi2String*>(out));
            }
        });
    // answered is set only in the prediction, which does not run for a null handle, so t.slot is
    // valid here. The time is compared by its bits, since steps may start from infinities or NaN.
    if (answered && query == 1)
        CHECK(bitsOf(value.real) == t.slot->time,
              "fmi2LastSuccessfulTime is not the end of the last step, nor the start time");
    else if (answered)
        CHECK(value.boolean == fmi2False, "fmi2Terminated answered true");
    else
        CHECK(memcmp(value.bytes, untouched, sizeof untouched) == 0,
              format("%s wrote its value without answering", name));
}

void derivatives(Program& p) {
    Target t = target(p);
    const bool output = p.byte() % 2;
    const uint8_t shape = p.byte();
    size_t nvr = shape % 5;
    const bool valueNull = shape >= 192;
    // The count becomes arbitrary only when the value array is null, so the vector below stays at
    // no more than five elements.
    if (valueNull && shape % 2)
        nvr = p.u32();
    std::vector<fmi2Real> values(valueNull ? 0 : nvr + 1, -7.0);
    const char* name = output ? "fmi2GetRealOutputDerivatives" : "fmi2SetRealInputDerivatives";
    bool accepted = false;
    instanceCall(
        t, name,
        [&](Expect& e) {
            if (!e.admitted(output ? masks::getRealOutputDerivatives
                                   : masks::setRealInputDerivatives))
                return fmi2Error;
            // Marks that the state test passed. Although the answer is fmi2Error, the output
            // variant is then expected to have zeroed its array, while the input variant and any
            // refusal leave it as it was.
            accepted = true;
            e.trace(format("%s: nvr= %d", name, static_cast<int>(nvr)));
            e.log(1, fmi2Error,
                  output ? "fmi2GetRealOutputDerivatives: ignoring function call. This model "
                           "cannot compute derivatives of outputs: MaxOutputDerivativeOrder=\"0\""
                         : "fmi2SetRealInputDerivatives: ignoring function call. This model "
                           "cannot interpolate inputs: canInterpolateInputs=\"fmi2False\"");
            return fmi2Error;
        },
        [&](fmi2Component c) {
            // vr and order are never read: null, whatever nvr says.
            if (output)
                return fmi->fmi2GetRealOutputDerivatives(c, nullptr, nvr, nullptr,
                                                         valueNull ? nullptr : values.data());
            return fmi->fmi2SetRealInputDerivatives(c, nullptr, nvr, nullptr,
                                                    valueNull ? nullptr : values.data());
        });
    for (size_t i = 0; i < values.size(); ++i) {
        // With nvr = 3 on an admitted output query, elements 0 to 2 must be 0.0 and the extra
        // fourth must still be -7.0.
        const bool zeroed = output && accepted && i < nvr;
        CHECK(bitsOf(values[i]) == bitsOf(zeroed ? 0.0 : -7.0),
              format("%s element %zu is %g", name, i, values[i]));
    }
}

void unsupported(Program& p) {
    Target t = target(p);
    const int which = p.byte() % 7;
    static const char* const names[] = {"fmi2GetFMUstate",       "fmi2SetFMUstate",
                                        "fmi2FreeFMUstate",      "fmi2SerializedFMUstateSize",
                                        "fmi2SerializeFMUstate", "fmi2DeSerializeFMUstate",
                                        "fmi2GetDirectionalDerivative"};
    // The marker is just an address the library has no reason to produce. If a call writes the
    // state, the check after it sees a different pointer.
    const fmi2FMUstate marker = &slots;
    fmi2FMUstate state = marker;
    size_t size = 4242;
    fmi2Byte bytes[4] = {1, 2, 3, 4};
    fmi2Real derivative[2] = {-7.0, -7.0};
    const fmi2ValueReference vr[2] = {0, 3};
    const fmi2Real seed[2] = {1.0, 1.0};
    instanceCall(
        t, names[which],
        [&](Expect& e) {
            if (!e.admitted(which == 6 ? masks::directionalDerivative : masks::fmuState))
                return fmi2Error;
            e.trace(names[which]);
            // An error answer without a change of state, so the instance can go on being used.
            // Only a call in a state outside the mask moves it to error.
            e.log(1, fmi2Error, std::string(names[which]) + ": Function not implemented.");
            return fmi2Error;
        },
        [&](fmi2Component c) {
            switch (which) {
            case 0: return fmi->fmi2GetFMUstate(c, &state);
            case 1: return fmi->fmi2SetFMUstate(c, state);
            case 2: return fmi->fmi2FreeFMUstate(c, &state);
            case 3: return fmi->fmi2SerializedFMUstateSize(c, state, &size);
            case 4: return fmi->fmi2SerializeFMUstate(c, state, bytes, sizeof bytes);
            case 5: return fmi->fmi2DeSerializeFMUstate(c, bytes, sizeof bytes, &state);
            default: return fmi->fmi2GetDirectionalDerivative(c, vr, 2, vr, 2, seed, derivative);
            }
        });
    CHECK(state == marker && size == 4242 && bytes[0] == 1 && bytes[3] == 4 &&
              bitsOf(derivative[0]) == bitsOf(-7.0) && bitsOf(derivative[1]) == bitsOf(-7.0),
          format("%s wrote an output argument", names[which]));
}

void constants(Program&) {
    trail.push_back("fmi2GetVersion, fmi2GetTypesPlatform");
    // No open() comes first, so an allocation or a message during either call trips the check in
    // the callbacks.
    CHECK(strcmp(fmi->fmi2GetVersion(), "2.0") == 0, "fmi2GetVersion");
    CHECK(strcmp(fmi->fmi2GetTypesPlatform(), "default") == 0, "fmi2GetTypesPlatform");
}

// The library's other exports, called with the signatures it declares for
// them. They take a live instance and are no FMI calls: they test no state,
// log nothing and obtain nothing; only setStartValues hands the stored text
// back.
using IsCategoryLogged = int(const ComponentInstance*, int);

void hooks(Program& p) {
    const int index = p.byte() % 3;
    Slot& s = slots[index];
    const int which = p.byte() % 6;
    const uint32_t argument = p.u32();
    if (!s.live())
        return;
    trail.push_back(format("hook %d on slot %d with %u", which, index, argument));
    auto* comp = static_cast<ComponentInstance*>(s.c);
    open(index);
    switch (which) {
    case 0: {
        // Gives -1 to 5, so besides the four real categories there is one number below the range
        // and two above it. The expected answer for those is 0, even with logAll on.
        const int category = static_cast<int>(argument % 7) - 1;
        const int want = category >= 0 && category < 4 && s.logs(category);
        auto* isLogged = reinterpret_cast<IsCategoryLogged*>(fmi->isCategoryLogged);
        CHECK(isLogged(comp, category) == want, "isCategoryLogged");
        break;
    }
    case 1: {
        const fmi2ValueReference vr = argument % realCount;
        auto* read = reinterpret_cast<decltype(&::getReal)>(fmi->getReal);
        CHECK(bitsOf(read(comp, vr)) == s.reals[vr], "getReal");
        break;
    }
    case 2: {
        const bool held = s.text.has_value();
        reinterpret_cast<decltype(&::setStartValues)>(fmi->setStartValues)(comp);
        CHECK(activity.frees.size() == (held ? 1u : 0u), "setStartValues and the stored text");
        // The expected free has been checked, so it is removed from the record. The common test at
        // the end can then demand that no hook leaves any activity behind.
        activity.frees.clear();
        startValues(s);
        break;
    }
    case 3: reinterpret_cast<decltype(&::calculateValues)>(fmi->calculateValues)(comp); break;
    case 4: {
        fmi2EventInfo info{};
        reinterpret_cast<decltype(&::eventUpdate)>(fmi->eventUpdate)(
            comp, argument % 2 ? &info : nullptr, static_cast<fmi2Integer>(argument));
        break;
    }
    default: {
        auto* law = reinterpret_cast<decltype(&::fmi2DoStepInternal)>(fmi->fmi2DoStepInternal);
        CHECK(law(comp, 0.0, 1.0, static_cast<fmi2Boolean>(argument)) == fmi2OK,
              "fmi2DoStepInternal");
        // Only the switch output follows the law. The shadow's time is not advanced, which
        // separates this inner function from fmi2DoStep, and no state is tested before it.
        applyLaw(s);
        break;
    }
    }
    activity.open = false;
    CHECK(activity.messages.empty() && activity.requests.empty() && activity.frees.empty(),
          "a hook logged or touched memory");
}

// The host's side: failing requests, and changing the environment its
// record names.
void hostControl(Program& p) {
    const uint8_t what = p.byte();
    switch (what % 4) {
    case 0:
        // Picks one of the next twelve requests, or clears the choice when the byte is 128 or
        // more. After 40 requests a following byte of 14 gives 40 + 1 + 2 = 43. The number passes
        // once, so a single request fails, unlike the two toggles below, which last until switched
        // back.
        allocator.failAt = what < 128 ? allocator.requests + 1 + p.byte() % 12 : 0;
        break;
    case 1: allocator.failZeroCount = !allocator.failZeroCount; break;
    case 2: allocator.failEvery = !allocator.failEvery; break;
    default: {
        const int index = p.byte() % 3;
        Slot& s = slots[index];
        // Changes the record in place, behind the library's back. Messages sent afterwards must
        // name the new address, which shows that the instance reads the record anew instead of
        // keeping a copy.
        s.functions.componentEnvironment = s.functions.componentEnvironment == &s.environments[0]
                                               ? &s.environments[1]
                                               : &s.environments[0];
        trail.push_back(format("host: slot %d's record names another environment", index));
        return;
    }
    }
    trail.push_back(format("host: fail request %zu (%zu made), zero-count %d, every %d",
                           allocator.failAt, allocator.requests, allocator.failZeroCount,
                           allocator.failEvery));
}

// The table below holds plain functions that take only the program, so the two forms of setting
// strings need one wrapper each.
void setStringArray(Program& p) { setStrings(p, false); }
void setStringExport(Program& p) { setStrings(p, true); }

// Opcodes, in this order (fuzz/make_seeds.py uses the same numbers).
void (*const operations[])(Program&) = {
    instantiate,
    freeInstance,
    setDebugLogging,
    setupExperiment,
    lifecycle,
    getScalars<RealRow>,
    getScalars<IntegerRow>,
    getScalars<BooleanRow>,
    getString,
    setScalars<RealRow>,
    setScalars<IntegerRow>,
    setScalars<BooleanRow>,
    setStringArray,
    setStringExport,
    doStep,
    statusQuery,
    derivatives,
    unsupported,
    constants,
    hooks,
    hostControl,
};

bool showTrail = false;

// Everything an input allocated goes before it ends, so that libFuzzer's
// count of the harness's own allocations balances.
void resetAll() {
    for (Slot& s : slots)
        s = Slot{};
    // Forgets the records without freeing any block. That is right only because the end of each
    // input has already checked that none is left.
    allocator = Allocator{};
    // Swapping with an empty vector gives back the storage as well; clear() would keep the
    // capacity.
    std::vector<std::string>().swap(trail);
}

}  // namespace

// BRIMGATE_FUZZ_TRAIL=1 prints every program's calls, to read what an input
// does.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Any value turns the printing on, even 0 or an empty one, as only the presence of the
    // variable is tested.
    showTrail = getenv("BRIMGATE_FUZZ_TRAIL") != nullptr;
    fmi = &shippedLibrary();
    if (!fmi->missing.empty()) {
        fprintf(stderr, "cannot load the library: %s\n", fmi->missing.front().c_str());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resetAll();
    Program program(data, size);
    // The cap of 256 operations bounds the time and the length of the trail for a large input.
    // Whatever follows in the input is ignored.
    for (int steps = 0; !program.done() && steps < 256; ++steps) {
        const uint8_t op = program.byte();
        // The remainder makes every byte a valid opcode, and the order of the table is part of the
        // input format. Inserting an operation in the middle or changing the number of entries
        // gives stored inputs another meaning.
        operations[op % std::size(operations)](program);
    }
    // The host frees what is left; then every block must be back.
    allocator.failAt = 0;
    allocator.failEvery = false;
    for (int i = 0; i < 3; ++i)
        if (slots[i].live())
            freeSlot(i);
    // Each freeSlot has checked its own slot. This covers the whole allocator, including blocks
    // obtained under a slot that never got an instance.
    CHECK(allocator.live.empty(),
          format("%zu blocks never handed back", allocator.live.size()));
    if (showTrail)
        for (const std::string& step : trail)
            fprintf(stderr, "%s\n", step.c_str());
    program.release();
    resetAll();
    return 0;
}
