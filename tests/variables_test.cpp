// Reading and writing the real, integer and boolean variables as a host sees
// it: the bounds, the messages, the refusals and what they leave behind,
// values kept bit for bit, and when the model's recompute hook runs.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "host.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// The same bits read as another type of their size.
template <typename To, typename From>
To bitsAs(From from) {
    // If To were larger, the copy would read past the end of from; if it were smaller, part of the
    // bits would be dropped without notice.
    static_assert(sizeof(To) == sizeof(From), "the same size");
    To to;
    // A cast would convert the value, and reading through a cast pointer would break the aliasing
    // rules; copying the bytes does neither.
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// One text serves both directions, as the set and the get message are expected to show a value
// alike.
template <typename V>
struct Sample {
    V value;
    std::string text;  // as the messages show it
};

// A real as the host's printf writes it for the messages' "%.16g". The C
// library chooses the text of a NaN (glibc shows its sign, MinGW-w64's
// does not), so the NaN samples expect what this host prints.
std::string printed(fmi2Real value) {
    // The longest result is a sign, 16 digits with a point and an exponent such as e-308, 23
    // characters in all, so nothing is cut off.
    char text[64];
    std::snprintf(text, sizeof text, "%.16g", value);
    return text;
}

// What the typed tests need to know of one kind of variable. They are written once against these
// names, so each kind must define the same set of members.
struct RealKind {
    using Value = fmi2Real;
    static constexpr const char* getName = "fmi2GetReal";
    static constexpr const char* setName = "fmi2SetReal";
    static constexpr char tag = 'r';
    // The number of variables, so the valid references are 0 to count - 1, here 0 to 3.
    static constexpr fmi2ValueReference count = 4;
    // A pointer to member, applied to the fixture's own library object, so the same test can run
    // against the shipped library or the probe.
    static constexpr auto get = &Fmi::fmi2GetReal;
    static constexpr auto set = &Fmi::fmi2SetReal;
    static constexpr const char* zeroText = "0";
    // Fills the result array before a read. It must differ from zero and from the samples, or an
    // element left unwritten would pass for one that was read.
    static constexpr Value untouched = -999.5;
    static constexpr Value quietNan = std::numeric_limits<double>::quiet_NaN();
    // The sign and the low bits are set on purpose: a copy that puts a standard NaN in its place
    // shows up in the bit comparison. This and the next constant must stay above samples, which
    // reads them during initialization.
    static inline const Value negativeNan = bitsAs<double>(uint64_t{0xfff8000000000123});
    // The top mantissa bit is clear, which makes the NaN signalling. Arithmetic on it would set
    // that bit, so it comes back unchanged only if the value is merely copied.
    static inline const Value signallingNan = bitsAs<double>(uint64_t{0x7ff0000000000001});
    // The order matters: several tests take samples 0 and 1 as two distinct, non-zero values, and
    // the whole-array test gives sample n to reference n.
    static inline const std::vector<Sample<Value>> samples = {
        {1.0 / 3.0, "0.3333333333333333"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.3"},  // shown with 16 digits, stored with all
        {1e300, "1e+300"},
        {std::numeric_limits<double>::denorm_min(), "4.940656458412465e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {-0.0, "-0"},
        {quietNan, printed(quietNan)},
        {negativeNan, printed(negativeNan)},
        {signallingNan, printed(signallingNan)},
    };
    // Bits are compared because == finds a NaN unequal to itself and takes -0.0 for 0.0, so it
    // would fail good copies and pass a lost sign.
    static bool same(Value a, Value b) {
        return bitsAs<uint64_t>(a) == bitsAs<uint64_t>(b);
    }
};

// With a single variable, reference 0 is the last valid one and 1 is already refused; the
// whole-array test runs with one element.
struct IntegerKind {
    using Value = fmi2Integer;
    static constexpr const char* getName = "fmi2GetInteger";
    static constexpr const char* setName = "fmi2SetInteger";
    static constexpr char tag = 'i';
    static constexpr fmi2ValueReference count = 1;
    static constexpr auto get = &Fmi::fmi2GetInteger;
    static constexpr auto set = &Fmi::fmi2SetInteger;
    static constexpr const char* zeroText = "0";
    static constexpr Value untouched = -999;
    static inline const std::vector<Sample<Value>> samples = {
        {42, "42"}, {-7, "-7"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
    static bool same(Value a, Value b) { return a == b; }
};

// Booleans are integers in the FMI 2 types, so a value such as 2 can be stored; it must come back
// as 2 although its message says true.
struct BooleanKind {
    using Value = fmi2Boolean;
    static constexpr const char* getName = "fmi2GetBoolean";
    static constexpr const char* setName = "fmi2SetBoolean";
    static constexpr char tag = 'b';
    static constexpr fmi2ValueReference count = 5;
    static constexpr auto get = &Fmi::fmi2GetBoolean;
    static constexpr auto set = &Fmi::fmi2SetBoolean;
    static constexpr const char* zeroText = "false";
    static constexpr Value untouched = -999;
    // Any value is kept as given; every non-zero one reads as true.
    static inline const std::vector<Sample<Value>> samples = {
        {fmi2True, "true"}, {2, "true"}, {-1, "true"}, {INT_MIN, "true"}, {fmi2False, "false"}};
    static bool same(Value a, Value b) { return a == b; }
};

// The fixture of the typed tests: calls that go through Kind's function pointers, and builders of
// the log entries these calls are expected to leave. The tests reach its members through this->
// because the base class depends on the type parameter.
template <typename Kind>
class Variables : public FmuTest {
protected:
    using Value = typename Kind::Value;
    using Values = std::vector<Value>;
    using Refs = std::vector<fmi2ValueReference>;

    explicit Variables(const Fmi& library = shippedLibrary()) : FmuTest(library) {}

    // The index wraps round, so any reference has a sample: with the four integer samples, index 5
    // gives sample 1.
    static const Sample<Value>& sample(size_t i) {
        return Kind::samples[i % Kind::samples.size()];
    }

    // Resizes value to match vr and refills it with untouched, so what an earlier read left there
    // can't be mistaken for a result.
    fmi2Status get(fmi2Component c, const Refs& vr, std::vector<Value>& value) {
        value.assign(vr.size(), Kind::untouched);
        return (fmi.*Kind::get)(c, vr.data(), vr.size(), value.data());
    }
    // The length passed is that of vr, so value must hold at least as many elements.
    fmi2Status set(fmi2Component c, const Refs& vr, const std::vector<Value>& value) {
        return (fmi.*Kind::set)(c, vr.data(), vr.size(), value.data());
    }
    // The read leaves a message of its own, so a test must compare the log before it calls this.
    // After a failed read the answer is untouched.
    Value getOne(fmi2Component c, fmi2ValueReference vr) {
        std::vector<Value> value;
        EXPECT_EQ(get(c, {vr}, value), fmi2OK);
        return value[0];
    }

    LogEntry trace(const std::string& text) { return host.entry(fmi2OK, "logFmiCall", text); }
    // For the real variable 0 of a new instance this gives "fmi2GetReal: #r0# = 0".
    LogEntry gotten(fmi2ValueReference vr, const std::string& text) {
        return trace(std::string(Kind::getName) + ": #" + Kind::tag + std::to_string(vr) +
                     "# = " + text);
    }
    LogEntry stored(fmi2ValueReference vr, const std::string& text) {
        return trace(std::string(Kind::setName) + ": #" + Kind::tag + std::to_string(vr) +
                     "# = " + text);
    }
    // A set call is expected to log this once, before its elements; a get call has no such line.
    LogEntry counted(size_t nvr) {
        return trace(std::string(Kind::setName) + ": nvr = " + std::to_string(nvr));
    }
    LogEntry refused(const std::string& function, const std::string& text) {
        return host.entry(fmi2Error, "logError", function + ": " + text);
    }
    LogEntry outOfRange(const char* function, fmi2ValueReference vr) {
        return refused(function, "Illegal value reference " + std::to_string(vr) + ".");
    }

    // The size check comes first because the loop indexes both arrays by the length of read. It
    // ends this helper only, and the calling test goes on.
    void expectSame(const std::vector<Value>& read, const std::vector<Value>& expected) {
        ASSERT_EQ(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i)
            EXPECT_TRUE(Kind::same(read[i], expected[i]))
                << "element " << i << ": " << read[i] << " for " << expected[i];
    }
};

// Numbered in this order (GoogleTest's names for types): ctest names a typed
// test Variables.Test<N> only where the types are numbered, and with a name
// of its own it would keep GoogleTest's "# TypeParam = ..." in the name.
using Kinds = ::testing::Types<RealKind, IntegerKind, BooleanKind>;

// The empty last argument names no name generator, so the types are numbered; it is written out
// because pedantic compilers want an argument for a macro's variadic part.
TYPED_TEST_SUITE(Variables, Kinds, );

TYPED_TEST(Variables, NewInstanceReadsZeros) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    std::vector<fmi2ValueReference> all;
    std::vector<LogEntry> expected;
    for (fmi2ValueReference vr = 0; vr < TypeParam::count; ++vr) {
        all.push_back(vr);
        expected.push_back(this->gotten(vr, TypeParam::zeroText));
    }
    typename TestFixture::Values value;
    EXPECT_EQ(this->get(c, all, value), fmi2OK);
    // For reals the comparison is by bits, so a new variable must hold +0.0; -0.0 would fail.
    this->expectSame(value, typename TestFixture::Values(TypeParam::count, 0));
    EXPECT_THAT(this->host.log, ElementsAreArray(expected));
}

TYPED_TEST(Variables, EveryValueReadsBackAsWrittenAndShowsInTheMessages) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    for (const auto& [value, text] : TypeParam::samples) {
        SCOPED_TRACE(text);
        // One instance takes all the samples in turn, so each round must drop the messages of the
        // round before.
        this->host.clear();
        EXPECT_EQ(this->set(c, {0}, {value}), fmi2OK);
        typename TestFixture::Values read;
        EXPECT_EQ(this->get(c, {0}, read), fmi2OK);
        this->expectSame(read, {value});
        EXPECT_THAT(this->host.log,
                    ElementsAre(this->counted(1), this->stored(0, text), this->gotten(0, text)));
    }
}

// Each element is logged in the order given, and each reference reaches its
// own variable.
TYPED_TEST(Variables, WholeArraysInAnyOrder) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    std::vector<fmi2ValueReference> forward, backward;
    typename TestFixture::Values values, reversed;
    std::vector<LogEntry> setLog = {this->counted(TypeParam::count)}, getLog;
    for (fmi2ValueReference vr = 0; vr < TypeParam::count; ++vr) {
        forward.push_back(vr);
        values.push_back(this->sample(vr).value);
        setLog.push_back(this->stored(vr, this->sample(vr).text));
    }
    // The test comes before the decrement, so with a count of 4 the body sees 3, 2, 1, 0. The
    // reference is unsigned, and a condition vr >= 0 would never end the loop.
    for (fmi2ValueReference vr = TypeParam::count; vr-- > 0;) {
        backward.push_back(vr);
        reversed.push_back(this->sample(vr).value);
        getLog.push_back(this->gotten(vr, this->sample(vr).text));
    }
    EXPECT_EQ(this->set(c, forward, values), fmi2OK);
    EXPECT_THAT(this->host.log, ElementsAreArray(setLog));
    this->host.clear();
    typename TestFixture::Values read;
    EXPECT_EQ(this->get(c, backward, read), fmi2OK);
    this->expectSame(read, reversed);
    EXPECT_THAT(this->host.log, ElementsAreArray(getLog));
}

// Both writes are carried out and logged in order; for integers, 42 is stored first, then -7, and
// -7 is read back.
TYPED_TEST(Variables, TheSameReferenceTwiceKeepsTheLaterValue) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    const auto& first = this->sample(0);
    const auto& second = this->sample(1);
    EXPECT_EQ(this->set(c, {0, 0}, {first.value, second.value}), fmi2OK);
    EXPECT_THAT(this->host.log, ElementsAre(this->counted(2), this->stored(0, first.text),
                                            this->stored(0, second.text)));
    EXPECT_TRUE(TypeParam::same(this->getOne(c, 0), second.value));
}

// The last reference below the count is accepted; the count and the largest
// reference (printed unsigned) are refused.
TYPED_TEST(Variables, ReferencesAreBoundedByTheCount) {
    const std::vector<std::pair<fmi2ValueReference, bool>> bounds = {
        {TypeParam::count - 1, true}, {TypeParam::count, false}, {0xFFFFFFFFu, false}};
    for (const auto& [vr, accepted] : bounds) {
        SCOPED_TRACE(vr);
        // Reading and writing each get a new instance, since a refusal leaves the error state,
        // where a write would be refused for that reason and not for its reference.
        fmi2Component reader = this->instanceIn("stateInitializationMode");
        typename TestFixture::Values read;
        const std::vector<LogEntry> getLog = {
            accepted ? this->gotten(vr, TypeParam::zeroText)
                     : this->outOfRange(TypeParam::getName, vr)};
        EXPECT_EQ(this->get(reader, {vr}, read), accepted ? fmi2OK : fmi2Error);
        EXPECT_THAT(this->host.log, ElementsAreArray(getLog));
        if (!accepted)
            this->expectErrorState(reader);

        fmi2Component writer = this->instanceIn("stateInitializationMode");
        const auto& s = this->sample(0);
        const std::vector<LogEntry> setLog = {
            this->counted(1), accepted ? this->stored(vr, s.text)
                                       : this->outOfRange(TypeParam::setName, vr)};
        EXPECT_EQ(this->set(writer, {vr}, {s.value}), accepted ? fmi2OK : fmi2Error);
        EXPECT_THAT(this->host.log, ElementsAreArray(setLog));
        if (!accepted)
            this->expectErrorState(writer);
    }
}

// A length of 0 makes null pointers acceptable. The get call logs nothing at all, while the set
// call still reports "nvr = 0".
TYPED_TEST(Variables, NoReferencesNeedNoArrays) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    EXPECT_EQ((this->fmi.*TypeParam::get)(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_TRUE(this->host.log.empty());
    EXPECT_EQ((this->fmi.*TypeParam::set)(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_THAT(this->host.log, ElementsAre(this->counted(0)));
}

// The reference array is checked first; nothing is stored or logged
// beyond the refusal.
TYPED_TEST(Variables, NullArraysAreRefused) {
    const fmi2ValueReference vr = 0;
    typename TypeParam::Value value = this->sample(0).value;
    const std::vector<std::tuple<bool, bool, const char*>> cases = {
        {true, false, "vr[]"}, {false, true, "value[]"}, {true, true, "vr[]"}};
    for (const auto& [vrNull, valueNull, argument] : cases) {
        SCOPED_TRACE(std::string(argument) + (vrNull && valueNull ? " of both" : ""));
        const fmi2ValueReference* vrs = vrNull ? nullptr : &vr;
        // Not const, because the same pointer is handed to the get function, which writes through
        // it.
        typename TypeParam::Value* values = valueNull ? nullptr : &value;
        const std::string invalid = std::string("Invalid argument ") + argument + " = NULL.";

        fmi2Component reader = this->instanceIn("stateInitializationMode");
        EXPECT_EQ((this->fmi.*TypeParam::get)(reader, vrs, 1, values), fmi2Error);
        EXPECT_THAT(this->host.log, ElementsAre(this->refused(TypeParam::getName, invalid)));
        this->expectErrorState(reader);

        fmi2Component writer = this->instanceIn("stateInitializationMode");
        EXPECT_EQ((this->fmi.*TypeParam::set)(writer, vrs, 1, values), fmi2Error);
        EXPECT_THAT(this->host.log, ElementsAre(this->refused(TypeParam::setName, invalid)));
        this->expectErrorState(writer);
        // Reads are still accepted in the error state, which lets the test see that the refused
        // write left the variable at zero.
        EXPECT_TRUE(TypeParam::same(this->getOne(writer, 0), 0));
    }
}

// Elements before a refused reference are done and not undone.
TYPED_TEST(Variables, WorkBeforeARefusedReferenceStays) {
    fmi2Component c = this->instanceIn("stateInitializationMode");
    const auto& first = this->sample(0);
    // 7 lies beyond the count of every kind (4, 1 and 5), so the same call is refused for all of
    // them.
    EXPECT_EQ(this->set(c, {0, 7}, {first.value, this->sample(1).value}), fmi2Error);
    EXPECT_THAT(this->host.log,
                ElementsAre(this->counted(2), this->stored(0, first.text),
                            this->outOfRange(TypeParam::setName, 7)));
    this->expectErrorState(c);

    this->host.clear();
    typename TestFixture::Values read;
    EXPECT_EQ(this->get(c, {0, 7}, read), fmi2Error);
    // The element before the refused reference was delivered, and the one at it was not written.
    this->expectSame(read, {first.value, TypeParam::untouched});
    EXPECT_THAT(this->host.log, ElementsAre(this->gotten(0, first.text),
                                            this->outOfRange(TypeParam::getName, 7)));
}

// The probe counts its calculateValues calls in boolean 3. Reading the count
// runs the hook first while values are dirty, so a write before the count
// tells whether the hook still had to run.
template <typename Kind>
class ProbeVariables : public Variables<Kind> {
protected:
    ProbeVariables() : Variables<Kind>(probeLibrary()) {}

    // Reads the boolean counter whatever Kind is. The answer includes a hook run this very read
    // sets off, and the read also adds to the log.
    fmi2Boolean calculations(fmi2Component c) {
        const fmi2ValueReference counter = 3;
        fmi2Boolean value = -1;
        EXPECT_EQ(this->fmi.fmi2GetBoolean(c, &counter, 1, &value), fmi2OK);
        return value;
    }
    // Real 2 is used for every Kind, so that the values turn dirty without touching variable 0,
    // which the tests write and read.
    void makeDirty(fmi2Component c) {
        const fmi2ValueReference spare = 2;
        const fmi2Real value = 1.0;
        ASSERT_EQ(this->fmi.fmi2SetReal(c, &spare, 1, &value), fmi2OK);
    }

    // In stateInitializationMode with values clean and one hook call made.
    fmi2Component cleanInstance() {
        fmi2Component c = this->instanceIn("stateInitializationMode");
        // A new instance starts dirty, so this first read runs the hook once and leaves the values
        // clean. The counts in the tests start from this 1.
        EXPECT_EQ(calculations(c), 1);
        this->host.clear();
        return c;
    }

    // stateStepFailed: the probe's step asks to stop while boolean 0 is set.
    fmi2Component stepFailedInstance() {
        fmi2Component c = this->instanceIn("stateStepComplete");
        const fmi2ValueReference request = 0;
        const fmi2Boolean on = fmi2True;
        EXPECT_EQ(this->fmi.fmi2SetBoolean(c, &request, 1, &on), fmi2OK);
        // The discarded step is what leads to stateStepFailed; the messages of getting there are
        // cleared so that tests see only their own.
        EXPECT_EQ(this->fmi.fmi2DoStep(c, 0.0, 1.0, fmi2False), fmi2Discard);
        this->host.clear();
        return c;
    }
};

TYPED_TEST_SUITE(ProbeVariables, Kinds, );

// The count goes from 1 to 2: the two writes share one hook run, made by the first read. A run at
// each write would give 3, a run at each read 4.
TYPED_TEST(ProbeVariables, WritesThenReadsRecomputeOnce) {
    fmi2Component c = this->cleanInstance();
    const auto& s = this->sample(0);
    EXPECT_EQ(this->set(c, {0}, {s.value}), fmi2OK);
    EXPECT_EQ(this->set(c, {0}, {s.value}), fmi2OK);
    this->getOne(c, 0);
    this->getOne(c, 0);
    EXPECT_EQ(this->calculations(c), 2);
}

TYPED_TEST(ProbeVariables, NoReferencesNeitherRecomputeNorDirty) {
    fmi2Component c = this->cleanInstance();
    EXPECT_EQ((this->fmi.*TypeParam::set)(c, nullptr, 0, nullptr), fmi2OK);
    EXPECT_EQ(this->calculations(c), 1);

    this->makeDirty(c);
    EXPECT_EQ((this->fmi.*TypeParam::get)(c, nullptr, 0, nullptr), fmi2OK);
    // Dirties the values a second time. Had the empty read run the hook, this would call for
    // another run and the count would be 3 instead of 2.
    this->makeDirty(c);
    EXPECT_EQ(this->calculations(c), 2);
}

// Element 0 is stored before the second reference is refused, yet the count stays at 1: a refused
// call does not mark the values dirty.
TYPED_TEST(ProbeVariables, RefusedWriteLeavesValuesClean) {
    fmi2Component c = this->cleanInstance();
    EXPECT_EQ(this->set(c, {0, TypeParam::count}, {this->sample(0).value, this->sample(1).value}),
              fmi2Error);
    EXPECT_EQ(this->calculations(c), 1);
}

// Terminated, failed or refused, an instance still gives its values but takes
// no new ones.
TYPED_TEST(ProbeVariables, AfterTheRunReadsAreAcceptedAndWritesRefused) {
    // Held as std::string so that the comparison below is by content and not by pointer.
    for (const std::string state : {"stateTerminated", "stateStepFailed", "stateError"}) {
        SCOPED_TRACE(state);
        fmi2Component c =
            state == "stateStepFailed" ? this->stepFailedInstance() : this->instanceIn(state);
        typename TestFixture::Values before, after;
        EXPECT_EQ(this->get(c, {0}, before), fmi2OK);
        EXPECT_EQ(this->host.log.size(), 1u);
        this->host.clear();
        EXPECT_EQ(this->set(c, {0}, {this->sample(0).value}), fmi2Error);
        EXPECT_THAT(this->host.log,
                    ElementsAre(this->refused(TypeParam::setName, "Illegal call sequence.")));
        // The refused write itself moves a terminated or step-failed instance to the error state,
        // so the last read is made from there in all three cases.
        this->expectErrorState(c);
        EXPECT_EQ(this->get(c, {0}, after), fmi2OK);
        this->expectSame(after, before);
    }
}

// The hook runs before any reference is checked, so a read refused at its
// second reference has already returned the recomputed count.
using ProbeBooleans = ProbeVariables<BooleanKind>;

TEST_F(ProbeBooleans, RefusedReadRecomputesFirst) {
    fmi2Component c = cleanInstance();
    makeDirty(c);
    std::vector<fmi2Boolean> read;
    EXPECT_EQ(get(c, {3, BooleanKind::count}, read), fmi2Error);
    // The count was 1 and the values dirty, so the hook raises it to 2 before element 0 is read;
    // the refused element keeps its filler.
    EXPECT_EQ(read, (std::vector<fmi2Boolean>{2, BooleanKind::untouched}));
    // Still 2: the refused read left the values clean, so counting again runs no further hook.
    EXPECT_EQ(calculations(c), 2);
}

}  // namespace
