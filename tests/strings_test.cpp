// The string variable as a host meets it: the instance's own copies, when a
// buffer is reused or replaced, null texts, refusals, running out of memory,
// and texts that point into the stored one.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

namespace {

constexpr char untouched[] = "untouched";

struct Message {
    fmi2Status status;
    const char* category;
    std::string text;
};

Message call(const std::string& text) { return {fmi2OK, "logFmiCall", text}; }
Message warning(const std::string& text) { return {fmi2Warning, "logError", text}; }
Message error(const std::string& text) { return {fmi2Error, "logError", text}; }

Message shown(const char* text) {
    return call(std::string("fmi2SetString: #s0# = '") + text + "'");
}

Message nvr(int count) { return call("fmi2SetString: nvr = " + std::to_string(count)); }

Message nullWarning(int position) {
    return warning("fmi2SetString: string argument value[" + std::to_string(position) +
                   "] = NULL.");
}

const Message outOfMemory = error("fmi2SetString: Out of memory.");

// One fmi2SetString call as a table gives it.
struct Write {
    std::vector<fmi2ValueReference> vr;
    std::vector<fmi2String> value;
    size_t failing = 0;  // the call's request to fail (1-based), 0: none
};

// Table rows are shown by their label, not as bytes.
template <typename Row>
auto operator<<(std::ostream& os, const Row& row) -> decltype(void(row.label), os) {
    return os << row.label;
}

class Strings : public FmuTest {
protected:
    using FmuTest::FmuTest;

    // Both reads and writes of the string are accepted here.
    fmi2Component ready() { return instanceIn("stateInitializationMode"); }

    fmi2Status set(fmi2Component c, const std::vector<fmi2ValueReference>& vr,
                   const std::vector<fmi2String>& value) {
        return fmi.fmi2SetString(c, vr.data(), vr.size(), value.data());
    }
    fmi2Status set(fmi2Component c, fmi2String text) { return set(c, {0}, {text}); }
    fmi2Status set(fmi2Component c, const Write& w) {
        return failing(w.failing, [&] { return set(c, w.vr, w.value); });
    }

    // Runs a call whose request number `request` (1-based; 0: none) fails.
    template <typename Call>
    fmi2Status failing(size_t request, Call call) {
        if (request)
            host.failRequest = host.requests.size() + request;
        const fmi2Status result = call();
        host.failRequest = 0;
        return result;
    }

    // The pointer the instance hands out for string 0. Only an observation:
    // the message of the read is dropped.
    fmi2String stored(fmi2Component c) {
        const size_t before = host.log.size();
        const fmi2ValueReference vr = 0;
        fmi2String value = untouched;
        EXPECT_EQ(fmi.fmi2GetString(c, &vr, 1, &value), fmi2OK);
        host.log.resize(before);
        return value;
    }

    // Stores a text (none for null) and returns the instance's buffer.
    fmi2String hold(fmi2Component c, fmi2String text) {
        if (text) {
            EXPECT_EQ(set(c, text), fmi2OK);
        }
        host.clear();
        return stored(c);
    }

    std::vector<LogEntry> entries(const std::vector<Message>& messages) const {
        std::vector<LogEntry> result;
        for (const Message& m : messages)
            result.push_back(host.entry(m.status, m.category, m.text));
        return result;
    }

    struct Mark {
        size_t requests;
        size_t frees;
    };
    Mark mark() const { return {host.requests.size(), host.frees.size()}; }

    // Bytes asked for since the mark; a text's buffer is asked for as bytes.
    std::vector<size_t> requestedSince(Mark m) const {
        std::vector<size_t> bytes;
        for (size_t i = m.requests; i < host.requests.size(); ++i) {
            EXPECT_EQ(host.requests[i].size, 1u);
            bytes.push_back(host.requests[i].count);
        }
        return bytes;
    }
    std::vector<void*> freedSince(Mark m) const {
        return {host.frees.begin() + static_cast<std::ptrdiff_t>(m.frees), host.frees.end()};
    }
    void* obtainedSince(Mark m, size_t k) const { return host.requests[m.requests + k].block; }

    // Holding no text, the variable reads as the empty text, in no block of
    // the host's.
    ::testing::AssertionResult holdsNoText(fmi2Component c) {
        const fmi2String text = stored(c);
        if (!text)
            return ::testing::AssertionFailure() << "a null text";
        if (*text || host.blockSize(text) != 0)
            return ::testing::AssertionFailure() << "holds '" << text << "'";
        return ::testing::AssertionSuccess();
    }
};

// A variable without a text hands out the library's own empty text: never
// null, obtained from nobody, and still there once the instance is gone.
TEST_F(Strings, NeverSetReadsAsTheEmptyText) {
    fmi2Component c = ready();
    const Mark m = mark();
    const fmi2ValueReference vr = 0;
    fmi2String value = untouched;
    EXPECT_EQ(fmi.fmi2GetString(c, &vr, 1, &value), fmi2OK);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(host.log, entries({call("fmi2GetString: #s0# = ''")}));
    EXPECT_THAT(requestedSince(m), IsEmpty());
    EXPECT_TRUE(holdsNoText(c));
    fmi.fmi2FreeInstance(c);
    forget(c);
    EXPECT_STREQ(value, "");
}

TEST_F(Strings, KeepsItsOwnCopyOfTheHostsText) {
    fmi2Component c = ready();
    char source[] = "level";
    const Mark m = mark();
    ASSERT_EQ(set(c, source), fmi2OK);
    EXPECT_EQ(host.log, entries({nvr(1), shown("level")}));
    fmi2String copy = stored(c);
    EXPECT_NE(copy, source);
    EXPECT_EQ(copy, obtainedSince(m, 0));
    strcpy(source, "xxxxx");
    EXPECT_EQ(stored(c), copy);
    EXPECT_STREQ(copy, "level");

    host.clear();
    const fmi2ValueReference vr = 0;
    fmi2String value = untouched;
    ASSERT_EQ(fmi.fmi2GetString(c, &vr, 1, &value), fmi2OK);
    EXPECT_EQ(host.log, entries({call("fmi2GetString: #s0# = 'level'")}));
}

// A text no longer than the stored one is written over it; any other gets a
// buffer of its own, sized for it, and the old one goes back.
struct Step {
    fmi2String text;
    bool reuses;
};

struct BufferCase {
    const char* label;
    std::vector<Step> steps;
};

class StringBuffers : public Strings, public ::testing::WithParamInterface<BufferCase> {};

TEST_P(StringBuffers, AreReusedOnlyForTextsNoLongerThanTheStoredOne) {
    fmi2Component c = ready();
    fmi2String held = nullptr;
    size_t heldBytes = 0;
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(std::string("setting '") + step.text + "'");
        const Mark m = mark();
        ASSERT_EQ(set(c, step.text), fmi2OK);
        fmi2String now = stored(c);
        EXPECT_STREQ(now, step.text);
        EXPECT_NE(now, step.text);
        if (step.reuses) {
            EXPECT_EQ(now, held);
            EXPECT_THAT(requestedSince(m), IsEmpty());
            EXPECT_THAT(freedSince(m), IsEmpty());
            EXPECT_EQ(host.blockSize(now), heldBytes);
        } else {
            heldBytes = strlen(step.text) + 1;
            EXPECT_THAT(requestedSince(m), ElementsAre(heldBytes));
            EXPECT_EQ(now, obtainedSince(m, 0));
            EXPECT_EQ(host.blockSize(now), heldBytes);
            EXPECT_EQ(freedSince(m), held ? std::vector<void*>{const_cast<char*>(held)}
                                          : std::vector<void*>{});
        }
        held = now;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringBuffers,
    ::testing::Values(
        // The comparison is with the stored text, not with the buffer's size.
        BufferCase{"SixThenTwoThenFour", {{"abcdef", false}, {"ab", true}, {"abcd", false}}},
        BufferCase{"SameLength", {{"abc", false}, {"xyz", true}}},
        BufferCase{"LongerByOne", {{"abc", false}, {"abcd", false}}},
        BufferCase{"EmptyOnNull", {{"", false}}},
        BufferCase{"EmptyOnText", {{"abc", false}, {"", true}, {"a", false}}}),
    ByLabel());

// Calls that end with the variable null: null texts (accepted, warned about)
// and failed allocations (refused). In each the old text goes back, and so
// does every buffer the call obtained.
enum class Freed { nothing, previous, obtained };

struct NullingCase {
    const char* label;
    fmi2String before;
    Write write;
    fmi2Status status;
    std::vector<size_t> requested;
    Freed freed;
    std::vector<Message> log;
};

class StringNulling : public Strings, public ::testing::WithParamInterface<NullingCase> {};

TEST_P(StringNulling, FreesTheOldTextAndLeavesNull) {
    const NullingCase& t = GetParam();
    fmi2Component c = ready();
    fmi2String previous = hold(c, t.before);
    const Mark m = mark();
    EXPECT_EQ(set(c, t.write), t.status);
    EXPECT_EQ(host.log, entries(t.log));
    EXPECT_EQ(requestedSince(m), t.requested);
    switch (t.freed) {
    case Freed::nothing:
        EXPECT_THAT(freedSince(m), IsEmpty());
        break;
    case Freed::previous:
        EXPECT_THAT(freedSince(m), ElementsAre(previous));
        break;
    case Freed::obtained:
        EXPECT_THAT(freedSince(m), ElementsAre(obtainedSince(m, 0)));
        break;
    }
    for (size_t k = 0; k < t.requested.size(); ++k)
        EXPECT_EQ(host.blockSize(obtainedSince(m, k)), 0u) << "request " << k << " still held";
    if (t.status == fmi2Error)
        expectErrorState(c);
    EXPECT_TRUE(holdsNoText(c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringNulling,
    ::testing::Values(
        NullingCase{"NullOnText", "abc", {{0}, {nullptr}}, fmi2OK, {}, Freed::previous,
                    {nvr(1), shown("(null)"), nullWarning(0)}},
        NullingCase{"NullOnNull", nullptr, {{0}, {nullptr}}, fmi2OK, {}, Freed::nothing,
                    {nvr(1), shown("(null)"), nullWarning(0)}},
        // The warning names the position in the arrays, not the reference.
        NullingCase{"TextThenNull", nullptr, {{0, 0}, {"abc", nullptr}}, fmi2OK, {4},
                    Freed::obtained,
                    {nvr(2), shown("abc"), shown("(null)"), nullWarning(1)}},
        NullingCase{"OutOfMemoryOnNull", nullptr, {{0}, {"abc"}, 1}, fmi2Error, {4},
                    Freed::nothing, {nvr(1), shown("abc"), outOfMemory}},
        NullingCase{"OutOfMemoryOnShorterText", "ab", {{0}, {"abcdef"}, 1}, fmi2Error, {7},
                    Freed::previous, {nvr(1), shown("abcdef"), outOfMemory}},
        // The elements after the failed one are not looked at: a refused
        // reference or a null text there would send a message.
        NullingCase{"OutOfMemoryMidArray", nullptr, {{0, 0, 1}, {"ab", "abcdef", "x"}, 2},
                    fmi2Error, {3, 7}, Freed::obtained,
                    {nvr(3), shown("ab"), shown("abcdef"), outOfMemory}},
        NullingCase{"OutOfMemoryAfterReuse", "abcdef",
                    {{0, 0, 0}, {"ab", "abcdefg", nullptr}, 1}, fmi2Error, {8}, Freed::previous,
                    {nvr(3), shown("ab"), shown("abcdefg"), outOfMemory}}),
    ByLabel());

// Refused before the stored text is looked at: nothing is stored, freed or
// obtained for the refused element; the elements before it are done.
struct RefusedCase {
    const char* label;
    std::vector<fmi2ValueReference> vr;
    std::vector<fmi2String> value;
    bool nullVr;
    bool nullValue;
    const char* after;
    std::vector<Message> log;
};

class StringRefusal : public Strings, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(StringRefusal, StoresFreesAndObtainsNothing) {
    const RefusedCase& t = GetParam();
    fmi2Component c = ready();
    fmi2String held = hold(c, "old");
    const Mark m = mark();
    EXPECT_EQ(fmi.fmi2SetString(c, t.nullVr ? nullptr : t.vr.data(), t.vr.size(),
                                t.nullValue ? nullptr : t.value.data()),
              fmi2Error);
    EXPECT_EQ(host.log, entries(t.log));
    EXPECT_THAT(requestedSince(m), IsEmpty());
    EXPECT_THAT(freedSince(m), IsEmpty());
    expectErrorState(c);
    EXPECT_EQ(stored(c), held);
    EXPECT_STREQ(held, t.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringRefusal,
    ::testing::Values(
        RefusedCase{"ReferenceOne", {1}, {"new"}, false, false, "old",
                    {nvr(1), error("fmi2SetString: Illegal value reference 1.")}},
        RefusedCase{"LargestReference", {0xFFFFFFFFu}, {"new"}, false, false, "old",
                    {nvr(1), error("fmi2SetString: Illegal value reference 4294967295.")}},
        // "new" fits the buffer of "old", so the first element obtains nothing.
        RefusedCase{"SecondRefused", {0, 1}, {"new", "other"}, false, false, "new",
                    {nvr(2), shown("new"), error("fmi2SetString: Illegal value reference 1.")}},
        RefusedCase{"NullVr", {0}, {"new"}, true, false, "old",
                    {error("fmi2SetString: Invalid argument vr[] = NULL.")}},
        RefusedCase{"NullValue", {0}, {"new"}, false, true, "old",
                    {error("fmi2SetString: Invalid argument value[] = NULL.")}}),
    ByLabel());

TEST_F(Strings, ReadRefusedAtTheSecondReferenceHandsOutTheFirst) {
    fmi2Component c = ready();
    fmi2String held = hold(c, "old");
    const fmi2ValueReference vr[] = {0, 1};
    fmi2String value[] = {untouched, untouched};
    EXPECT_EQ(fmi.fmi2GetString(c, vr, 2, value), fmi2Error);
    EXPECT_EQ(value[0], held);
    EXPECT_EQ(value[1], untouched);
    EXPECT_EQ(host.log, entries({call("fmi2GetString: #s0# = 'old'"),
                                 error("fmi2GetString: Illegal value reference 1.")}));
    expectErrorState(c);
}

// Texts that point into the stored one: the host handing back what it read.
TEST_F(Strings, TextInsideTheStoredOneIsCopiedInPlace) {
    const struct {
        size_t offset;
        const char* result;
    } cases[] = {{0, "abcdef"}, {2, "cdef"}, {6, ""}};
    for (const auto& t : cases) {
        SCOPED_TRACE(t.result);
        fmi2Component c = ready();
        fmi2String held = hold(c, "abcdef");
        const Mark m = mark();
        EXPECT_EQ(set(c, held + t.offset), fmi2OK);
        EXPECT_EQ(stored(c), held);
        EXPECT_STREQ(held, t.result);
        EXPECT_THAT(requestedSince(m), IsEmpty());
        EXPECT_THAT(freedSince(m), IsEmpty());
        EXPECT_EQ(host.log, entries({nvr(1), shown(t.result)}));
    }
}

// The allocator's calls in order. Every block is overwritten before it goes
// back, so that a text read from a freed block shows.
struct Traffic {
    static inline std::vector<std::pair<char, void*>> calls;
    static inline fmi2CallbackAllocateMemory allocate = nullptr;
    static inline fmi2CallbackFreeMemory release = nullptr;

    static void* recordAllocate(size_t count, size_t size) {
        void* block = allocate(count, size);
        calls.emplace_back('+', block);
        return block;
    }
    static void recordFree(void* block) {
        calls.emplace_back('-', block);
        if (block)
            memset(block, 'X', Host::current()->blockSize(block));
        release(block);
    }
    // The instance reads the callback record at every use, so this takes
    // effect on instances that exist already.
    static void install(fmi2CallbackFunctions& functions) {
        calls.clear();
        allocate = functions.allocateMemory;
        release = functions.freeMemory;
        functions.allocateMemory = recordAllocate;
        functions.freeMemory = recordFree;
    }
};

TEST_F(Strings, LongerTextLeftInTheOldBufferIsCopiedBeforeTheBufferGoesBack) {
    fmi2Component c = ready();
    fmi2String old = hold(c, "abcdef");
    ASSERT_EQ(set(c, "ab"), fmi2OK);
    ASSERT_EQ(stored(c), old);
    ASSERT_EQ(memcmp(old, "ab\0def", 7), 0);  // "def" still lies past the stored end
    host.clear();
    Traffic::install(host.functions);

    EXPECT_EQ(set(c, old + 3), fmi2OK);
    fmi2String now = stored(c);
    EXPECT_STREQ(now, "def");
    EXPECT_EQ(host.blockSize(now), 4u);
    EXPECT_THAT(Traffic::calls, ElementsAre(Pair('+', now), Pair('-', old)));
    EXPECT_EQ(host.log, entries({nvr(1), shown("def")}));
}

TEST_F(Strings, BytesAreCopiedAsTheyAre) {
    for (const char* text : {"Füllstand ✓", "\x80\xfe\xff\x01 end", "%s%n%d"}) {
        SCOPED_TRACE(text);
        fmi2Component c = ready();
        const size_t bytes = strlen(text) + 1;
        ASSERT_EQ(set(c, text), fmi2OK);
        fmi2String copy = stored(c);
        EXPECT_EQ(host.blockSize(copy), bytes);
        EXPECT_EQ(memcmp(copy, text, bytes), 0);
        EXPECT_EQ(host.log, entries({nvr(1), shown(text)}));
    }
}

// setString is fmi2SetString with one element: the same calls side by side
// on two instances must look the same to the host.
struct SingleCase {
    const char* label;
    const char* state;
    fmi2String before;
    fmi2ValueReference vr;
    fmi2String value;
    size_t failing;
};

struct Observed {
    fmi2Status status;
    std::vector<LogEntry> log;
    std::vector<size_t> requested;
    size_t frees;
    std::string text;

    bool operator==(const Observed& other) const {
        return status == other.status && log == other.log && requested == other.requested &&
               frees == other.frees && text == other.text;
    }
};

void PrintTo(const Observed& o, std::ostream* os) {
    *os << "status " << o.status << ", " << ::testing::PrintToString(o.log) << ", requested "
        << ::testing::PrintToString(o.requested) << ", " << o.frees << " freed, text '"
        << o.text << "'";
}

class SetStringExport : public Strings, public ::testing::WithParamInterface<SingleCase> {
protected:
    template <typename Call>
    Observed observe(Call setOne) {
        const SingleCase& t = GetParam();
        fmi2Component c = instanceIn(t.state);
        hold(c, t.before);
        const Mark m = mark();
        Observed o{failing(t.failing, [&] { return setOne(c, t.vr, t.value); }), host.log,
                   requestedSince(m), freedSince(m).size(), ""};
        fmi2String text = stored(c);
        o.text = text ? text : "<null>";
        host.clear();
        return o;
    }
};

TEST_P(SetStringExport, DoesWhatFmi2SetStringDoesWithOneElement) {
    ASSERT_NE(fmi.setString, nullptr);
    const Observed viaArrays =
        observe([&](fmi2Component c, fmi2ValueReference vr, fmi2String value) {
            return fmi.fmi2SetString(c, &vr, 1, &value);
        });
    const Observed viaExport =
        observe([&](fmi2Component c, fmi2ValueReference vr, fmi2String value) {
            return fmi.setString(c, vr, value);
        });
    EXPECT_EQ(viaExport, viaArrays);
    if (std::string(GetParam().state) != "stateTerminated") {
        ASSERT_FALSE(viaExport.log.empty());
        EXPECT_EQ(viaExport.log.front(), entries({nvr(1)}).front());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetStringExport,
    ::testing::Values(SingleCase{"Text", "stateStepComplete", nullptr, 0, "abc", 0},
                      SingleCase{"Reuse", "stateInitializationMode", "abcdef", 0, "ab", 0},
                      SingleCase{"Null", "stateInitializationMode", "abc", 0, nullptr, 0},
                      SingleCase{"RefusedReference", "stateInitializationMode", "abc", 1, "x", 0},
                      SingleCase{"OutOfMemory", "stateInitializationMode", "ab", 0, "abcdef", 1},
                      SingleCase{"RefusedState", "stateTerminated", nullptr, 0, "abc", 0}),
    ByLabel());

struct MaskCase {
    const char* state;
    bool setAccepted;
    bool getAccepted;
};

void PrintTo(const MaskCase& row, std::ostream* os) { *os << row.state; }

class StringMasks : public Strings, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(StringMasks, SetAndGetAreAcceptedInTheirStates) {
    const MaskCase& t = GetParam();
    fmi2Component writer = instanceIn(t.state);
    const Mark m = mark();
    if (t.setAccepted) {
        EXPECT_EQ(set(writer, "abc"), fmi2OK);
        EXPECT_EQ(host.log, entries({nvr(1), shown("abc")}));
        EXPECT_THAT(requestedSince(m), ElementsAre(4u));
    } else {
        EXPECT_EQ(set(writer, "abc"), fmi2Error);
        EXPECT_EQ(host.log, entries({error("fmi2SetString: Illegal call sequence.")}));
        EXPECT_THAT(requestedSince(m), IsEmpty());
        expectErrorState(writer);
    }
    host.clear();

    fmi2Component reader = instanceIn(t.state);
    const fmi2ValueReference vr = 0;
    fmi2String value = untouched;
    if (t.getAccepted) {
        EXPECT_EQ(fmi.fmi2GetString(reader, &vr, 1, &value), fmi2OK);
        EXPECT_STREQ(value, "");
        EXPECT_EQ(host.log, entries({call("fmi2GetString: #s0# = ''")}));
    } else {
        EXPECT_EQ(fmi.fmi2GetString(reader, &vr, 1, &value), fmi2Error);
        EXPECT_EQ(value, untouched);
        EXPECT_EQ(host.log, entries({error("fmi2GetString: Illegal call sequence.")}));
        expectErrorState(reader);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StringMasks,
                         ::testing::Values(MaskCase{"stateInstantiated", true, false},
                                           MaskCase{"stateInitializationMode", true, true},
                                           MaskCase{"stateEventMode", true, true},
                                           MaskCase{"stateStepComplete", true, true},
                                           MaskCase{"stateTerminated", false, true},
                                           MaskCase{"stateError", false, true}),
                         [](const auto& p) { return std::string(p.param.state); });

TEST_F(Strings, ResetHandsBackTheStoredText) {
    fmi2Component c = instanceIn("stateStepComplete");
    fmi2String held = hold(c, "kept");
    const Mark m = mark();
    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    EXPECT_THAT(freedSince(m), ElementsAre(held));
    EXPECT_THAT(requestedSince(m), IsEmpty());
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_TRUE(holdsNoText(c));
    // Held again, the text takes a buffer of its own as on a new instance.
    EXPECT_EQ(set(c, "kept"), fmi2OK);
    EXPECT_THAT(requestedSince(m), ElementsAre(5u));
}

// With the probe model, whose calculateValues counts its calls into
// boolean 3, a write that raises valuesDirty shows as one more call at the
// next read.
struct DirtyCase {
    const char* label;
    Write write;
    bool raises;
};

class StringDirty : public Strings, public ::testing::WithParamInterface<DirtyCase> {
protected:
    StringDirty() : Strings(probeLibrary()) {}

    fmi2Boolean calculations(fmi2Component c) {
        const fmi2ValueReference vr = 3;
        fmi2Boolean count = -1;
        EXPECT_EQ(fmi.fmi2GetBoolean(c, &vr, 1, &count), fmi2OK);
        return count;
    }
};

TEST_P(StringDirty, ACompletedWriteRaisesValuesDirty) {
    const DirtyCase& t = GetParam();
    fmi2Component c = ready();
    const fmi2Boolean before = calculations(c);
    set(c, t.write);
    EXPECT_EQ(calculations(c), before + (t.raises ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringDirty,
    ::testing::Values(DirtyCase{"Text", {{0}, {"abc"}}, true},
                      DirtyCase{"OnlyNull", {{0}, {nullptr}}, true},
                      DirtyCase{"TextThenNull", {{0, 0}, {"abc", nullptr}}, true},
                      DirtyCase{"NoElements", {{}, {}}, false},
                      DirtyCase{"RefusedReference", {{0, 1}, {"abc", "x"}}, false},
                      DirtyCase{"OutOfMemory", {{0}, {"abc"}, 1}, false}),
    ByLabel());

}  // namespace
