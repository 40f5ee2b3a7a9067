// The logging switches as a host sets and observes them: which messages get
// through, the one unfiltered warning and where it goes, the shared argument
// refusals, and the FMU capabilities this model declines.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host.h"
#include "model_hooks.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The outer two lie just outside the four switches and must read as not logged. The expected
// arrays below follow this order, so an entry's position is its index plus one: "logError" has
// index 1 and sits in position 2.
constexpr std::array<int, 6> filterIndices = {-1, 0, 1, 2, 3, 4};

// Holds what the plain tests and the three parameterised suites share: a way to set the switches
// and a way to read them back as one comparable array.
class Logging : public FmuTest {
protected:
    // Leaves exactly the named switches on; an empty list turns all off.
    void switchOnly(fmi2Component c, const std::vector<const char*>& names) {
        // With no names the call carries a count of 0, so fmi2False applies to every switch. A
        // failed ASSERT leaves just this helper; the calling test runs on.
        ASSERT_EQ(fmi.fmi2SetDebugLogging(c, names.empty() ? fmi2False : fmi2True, names.size(),
                                          names.data()),
                  fmi2OK);
        // The call may log itself, under the switches before it and again under the new ones.
        // Dropping those messages lets a test compare the log with the messages of its own calls.
        host.clear();
    }

    // Gives the effective answer for each index, not the raw switch: with "logAll" alone on, all
    // four categories read as logged.
    std::array<int, 6> filter(fmi2Component c) const {
        std::array<int, 6> result{};
        for (size_t i = 0; i < filterIndices.size(); ++i)
            result[i] = fmi.isCategoryLogged(c, filterIndices[i]);
        return result;
    }
};

// The part of a LogEntry that varies between cases. The test completes it through host.entry(),
// because the table is built without access to a fixture's host.
struct Message {
    fmi2Status status;
    const char* category;
    std::string text;
};

// fmi2SetDebugLogging can send this twice, once before it touches the switches and once after.
// Each copy is filtered by the switches of that moment, so a case lists it zero, one or two times.
const Message trace{fmi2OK, "logFmiCall", "fmi2SetDebugLogging"};

// Carries category "logError" but status fmi2Warning, and it is expected even where "logError" is
// off. An empty name leaves two adjacent quotes, and a null entry is expected as "(null)".
Message unsupportedCategory(const std::string& name) {
    return {fmi2Warning, "logError",
            "logging category '" + name + "' is not supported by model"};
}

// One call of fmi2SetDebugLogging on a fresh instance: the messages the host
// receives, and the filter afterwards for the indices -1, 0..3 and 4.
struct DebugLoggingCase {
    const char* label;
    // Sets the switches in force before the call, and so decides whether the opening message gets
    // through.
    fmi2Boolean createdWith;
    fmi2Boolean loggingOn;
    std::vector<const char*> categories;
    // In the order of sending, since the log is compared element by element.
    std::vector<Message> messages;
    std::array<int, 6> filter;
};

constexpr std::array<int, 6> allOff = {0, 0, 0, 0, 0, 0};
// The ends stay 0 even with everything on: an index outside the switches is answered with 0
// instead of being read from beyond them.
constexpr std::array<int, 6> allOn = {0, 1, 1, 1, 1, 0};
constexpr std::array<int, 6> onlyLogError = {0, 0, 1, 0, 0, 0};
constexpr std::array<int, 6> onlyLogFmiCall = {0, 0, 0, 1, 0, 0};
constexpr std::array<int, 6> onlyLogEvent = {0, 0, 0, 0, 1, 0};

// GoogleTest finds this overload through the parameter's type, so it has to stay in the same
// namespace. Without it a failure would show the struct as raw bytes.
void PrintTo(const DebugLoggingCase& c, std::ostream* os) { *os << c.label; }

class SetDebugLogging : public Logging, public ::testing::WithParamInterface<DebugLoggingCase> {};

// Traced for "UnknownBetweenRecognised": created with logging on, the opening message passes; the
// list then clears all switches, turns on "logFmiCall", warns of "verbose" and turns on
// "logError". The closing message passes because "logFmiCall" is on again, and the filter reads
// {0, 0, 1, 1, 0, 0}.
TEST_P(SetDebugLogging, SendsWhatTheSwitchesAllowAndSetsThem) {
    const DebugLoggingCase& p = GetParam();
    fmi2Component c = instantiate(p.createdWith);
    // Creation may have logged messages of its own, which are not part of the case.
    host.clear();
    EXPECT_EQ(fmi.fmi2SetDebugLogging(c, p.loggingOn, p.categories.size(), p.categories.data()),
              fmi2OK);
    std::vector<LogEntry> expected;
    for (const Message& m : p.messages)
        expected.push_back(host.entry(m.status, m.category, m.text));
    // An empty expectation is a real check here: it matches nothing but an empty log.
    EXPECT_THAT(host.log, ElementsAreArray(expected));
    EXPECT_EQ(filter(c), p.filter);
}

// With a list, every switch is cleared first and then the listed ones take loggingOn. So
// "OnlyLogError", created with logging on, sends the opening message but not the closing one,
// while "ListedSwitchTakesNonZeroLoggingOn", created with it off, sends neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDebugLogging,
    ::testing::Values(
        // Without a list every switch takes loggingOn; the switches before the
        // call decide the opening message, the new ones the closing message.
        DebugLoggingCase{"OffThenAllOn", fmi2False, fmi2True, {}, {trace}, allOn},
        DebugLoggingCase{"OnThenAllOff", fmi2True, fmi2False, {}, {trace}, allOff},
        DebugLoggingCase{"OnThenOnAgain", fmi2True, fmi2True, {}, {trace, trace}, allOn},
        DebugLoggingCase{"OffThenOffAgain", fmi2False, fmi2False, {}, {}, allOff},
        DebugLoggingCase{"NonZeroCountsAsOn", 7, 7, {}, {trace, trace}, allOn},
        DebugLoggingCase{"OnlyLogAllLetsEverythingThrough", fmi2False, fmi2True, {"logAll"},
                         {trace}, allOn},
        DebugLoggingCase{"OnlyLogError", fmi2True, fmi2True, {"logError"}, {trace},
                         onlyLogError},
        DebugLoggingCase{"OnlyLogFmiCall", fmi2False, fmi2True, {"logFmiCall"}, {trace},
                         onlyLogFmiCall},
        DebugLoggingCase{"OnlyLogEvent", fmi2True, fmi2True, {"logEvent"}, {trace},
                         onlyLogEvent},
        DebugLoggingCase{"ListedSwitchTakesNonZeroLoggingOn", fmi2False, 7, {"logError"}, {},
                         onlyLogError},
        DebugLoggingCase{"AllFourListed", fmi2False, fmi2True,
                         {"logEvent", "logFmiCall", "logError", "logAll"}, {trace}, allOn},
        DebugLoggingCase{"RepeatedName", fmi2False, fmi2True, {"logFmiCall", "logFmiCall"},
                         {trace}, onlyLogFmiCall},
        // The warning is sent although every switch was just cleared.
        DebugLoggingCase{"RecognisedAndUnknown", fmi2False, fmi2True, {"logError", "logVerbose"},
                         {unsupportedCategory("logVerbose")}, onlyLogError},
        DebugLoggingCase{"UnknownBetweenRecognised", fmi2True, fmi2True,
                         {"logFmiCall", "verbose", "logError"},
                         {trace, unsupportedCategory("verbose"), trace},
                         {0, 0, 1, 1, 0, 0}},
        DebugLoggingCase{"OtherLetterCaseIsUnknown", fmi2False, fmi2True,
                         {"LogError", "logfmicall", "LOGALL"},
                         {unsupportedCategory("LogError"), unsupportedCategory("logfmicall"),
                          unsupportedCategory("LOGALL")},
                         allOff},
        DebugLoggingCase{"PrefixesAndExtensionsAreUnknown", fmi2False, fmi2True,
                         {"logErr", "logErrors", ""},
                         {unsupportedCategory("logErr"), unsupportedCategory("logErrors"),
                          unsupportedCategory("")},
                         allOff},
        DebugLoggingCase{"OnlyUnknownSwitchesEverythingOff", fmi2True, fmi2True, {"bogus"},
                         {trace, unsupportedCategory("bogus")}, allOff},
        DebugLoggingCase{"NullEntryIsUnknown", fmi2True, fmi2True, {nullptr, "logFmiCall"},
                         {trace, unsupportedCategory("(null)"), trace}, onlyLogFmiCall},
        // loggingOn false turns every listed switch off as well.
        DebugLoggingCase{"OffWithLogAllListed", fmi2True, fmi2False, {"logAll"}, {trace},
                         allOff},
        DebugLoggingCase{"OffStillWarnsOfUnknown", fmi2False, fmi2False, {"logError", "bogus"},
                         {unsupportedCategory("bogus")}, allOff}),
    ByLabel());

// The warning is addressed with the environment the instance was created
// with; every other message with the host record's member as it is now.
TEST_F(Logging, OnlyTheUnknownCategoryWarningUsesTheEnvironmentGivenAtCreation) {
    fmi2Component c = instantiate();
    host.clear();
    Host second;
    // The instance already exists, so this changes the record behind its back. The two
    // destinations now differ, and each message shows which one it was addressed with.
    host.functions.componentEnvironment = &second;
    const fmi2String categories[] = {"logFmiCall", "logVerbose"};
    // Sends three messages: the opening one to second, the warning to host, and the closing one to
    // second, which passes because "logFmiCall" is now on.
    EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 2, categories), fmi2OK);
    EXPECT_EQ(fmi.fmi2Terminate(c), fmi2Error);  // refused, but logError is off
    // Accepted even after the refused call, and its message shows that calls after the switch
    // change follow the altered record too.
    EXPECT_EQ(fmi.fmi2Reset(c), fmi2OK);
    // second is destroyed at the end of this test body, before the fixture is. Without this line a
    // message sent during teardown would go to a dead object.
    host.functions.componentEnvironment = &host;

    // Names the receiving host explicitly, since the environment pointer is the very thing
    // compared here.
    const auto at = [](Host& target, fmi2Status status, const char* category,
                       const std::string& text) {
        return LogEntry{&target, "inst", status, category, text};
    };
    EXPECT_THAT(host.log, ElementsAre(at(host, fmi2Warning, "logError",
                                         "logging category 'logVerbose' is not supported by "
                                         "model")));
    EXPECT_THAT(second.log, ElementsAre(at(second, fmi2OK, "logFmiCall", "fmi2SetDebugLogging"),
                                        at(second, fmi2OK, "logFmiCall", "fmi2SetDebugLogging"),
                                        at(second, fmi2OK, "logFmiCall", "fmi2Reset")));
}

TEST_F(Logging, SetDebugLoggingKeepsEveryState) {
    for (const std::string& state : reachableStates) {
        fmi2Component c = instanceIn(state);
        // A null list is legal with a count of 0: it means that no list is given, and all switches
        // take loggingOn. Logging was on before and stays on, hence the two messages.
        EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK) << state;
        EXPECT_THAT(host.texts(), ElementsAre("fmi2SetDebugLogging", "fmi2SetDebugLogging"))
            << state;
        expectInState(c, state);
        host.clear();
    }
}

// Without an instance there is no logger to call, so the status is the only sign of the refusal.
// Both forms of the call are tried, with a list and without.
TEST_F(Logging, SetDebugLoggingRefusesANullInstanceSilently) {
    const fmi2String categories[] = {"logAll"};
    EXPECT_EQ(fmi.fmi2SetDebugLogging(nullptr, fmi2True, 1, categories), fmi2Error);
    EXPECT_EQ(fmi.fmi2SetDebugLogging(nullptr, fmi2False, 0, nullptr), fmi2Error);
    EXPECT_THAT(host.log, IsEmpty());
}

// A list that is announced but missing changes nothing: neither the switches
// nor the state. Its refusal is filtered like any other.
TEST_F(Logging, SetDebugLoggingRefusesAMissingListAndChangesNothing) {
    // Each set of switches is paired with whether the refusal should reach the host.
    const std::vector<std::pair<std::vector<const char*>, bool>> patterns = {
        {{"logAll"}, true}, {{"logError"}, true}, {{"logFmiCall"}, false}, {{}, false}};
    for (const auto& [switches, sent] : patterns) {
        fmi2Component c = instantiate();
        switchOnly(c, switches);
        const std::array<int, 6> before = filter(c);
        // fmi2False makes a premature change visible: had the switches been cleared before the
        // list was checked, filter() would differ from before. With "logFmiCall" alone on the log
        // must stay empty, so the refusal also comes ahead of the opening message.
        EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2False, 2, nullptr), fmi2Error);
        std::vector<LogEntry> expected;
        if (sent)
            expected.push_back(host.entry(fmi2Error, "logError",
                                          "fmi2SetDebugLogging: Invalid argument categories[] "
                                          "= NULL."));
        EXPECT_THAT(host.log, ElementsAreArray(expected)) << testing::PrintToString(switches);
        EXPECT_EQ(filter(c), before);
        // Unlike the refusals tested by RefusedCall, this one does not lead to stateError.
        expectInState(c, "stateInstantiated");
    }
}

TEST_F(Logging, OnlyLogEventLetsNoMessageThrough) {
    fmi2Component c = instantiate();
    switchOnly(c, {"logEvent"});
    fmi2FMUstate state = nullptr;
    // The three calls cover the kinds of message that must be held back: an accepted call's log,
    // an unimplemented function's log and error, and a refusal by state.
    EXPECT_EQ(fmi.fmi2Reset(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2GetFMUstate(c, &state), fmi2Error);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2True), fmi2Error);
    EXPECT_THAT(host.log, IsEmpty());
    // The cause is fmi2DoStep, called too early; an unimplemented function leaves the state as it
    // was.
    expectErrorState(c);
}

// What the unsupported functions may write, preset so that a write shows.
struct Outputs {
    // A non-null address, so that a function resetting the pointer to null would be noticed.
    fmi2FMUstate state = &sentinel;
    size_t size = 12345;
    std::array<fmi2Byte, 4> bytes = {'a', 'b', 'c', 'd'};
    std::array<fmi2Real, 2> derivatives = {-7.5, 8.25};

    // Static, so that all Outputs hold the same address. As an ordinary member it would differ
    // between objects, and an untouched Outputs would not equal a fresh one.
    static inline int sentinel = 0;
    bool operator==(const Outputs& other) const {
        return state == other.state && size == other.size && bytes == other.bytes &&
               derivatives == other.derivatives;
    }
};

struct Unsupported {
    const char* name;
    // False when the function is refused in stateInstantiated; in the other reachable states every
    // function listed is permitted.
    bool permittedAfterCreation;
    // A plain function pointer, so the lambdas in the table cannot capture; whatever they need
    // arrives as an argument or lives at namespace scope.
    fmi2Status (*call)(const Fmi&, fmi2Component, Outputs&);
};

void PrintTo(const Unsupported& u, std::ostream* os) { *os << u.name; }

class UnsupportedFunction : public Logging, public ::testing::WithParamInterface<Unsupported> {};

TEST_P(UnsupportedFunction, AnswersErrorInEveryPermittedStateAndKeepsIt) {
    const Unsupported& p = GetParam();
    const std::string name = p.name;
    for (const std::string& state : reachableStates) {
        fmi2Component c = instanceIn(state);
        Outputs outputs;
        EXPECT_EQ(p.call(fmi, c, outputs), fmi2Error) << state;
        EXPECT_EQ(outputs, Outputs{}) << state << ": an output was written";
        // The state check comes first: it sends one error, no call log, and leads to stateError. A
        // permitted call is logged, then answered as not implemented, and the state is kept.
        if (state == "stateInstantiated" && !p.permittedAfterCreation) {
            EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2Error, "logError",
                                                         name + ": Illegal call sequence.")));
            expectErrorState(c);
        } else {
            EXPECT_THAT(host.log,
                        ElementsAre(host.entry(fmi2OK, "logFmiCall", name),
                                    host.entry(fmi2Error, "logError",
                                               name + ": Function not implemented.")))
                << state;
            expectInState(c, state);
        }
        host.clear();
    }
}

TEST_P(UnsupportedFunction, RefusesANullInstanceSilently) {
    Outputs outputs;
    EXPECT_EQ(GetParam().call(fmi, nullptr, outputs), fmi2Error);
    EXPECT_EQ(outputs, Outputs{});
    EXPECT_THAT(host.log, IsEmpty());
}

TEST_P(UnsupportedFunction, WithLoggingOffSendsNothing) {
    // All functions in the table are permitted in this state, so the silence comes from the
    // switches and the state must survive.
    fmi2Component c = instanceIn("stateStepComplete", fmi2False);
    Outputs outputs;
    EXPECT_EQ(GetParam().call(fmi, c, outputs), fmi2Error);
    EXPECT_THAT(host.log, IsEmpty());
    expectInState(c, "stateStepComplete");
}

// Serves as both reference lists of the directional derivative. Its length has to match the two
// counts of 2 in that call, the seed and Outputs::derivatives.
const fmi2ValueReference derivativeVr[] = {vrSwitchOutput, vrLevel};
const fmi2Real seed[] = {1.0, 1.0};

INSTANTIATE_TEST_SUITE_P(
    Cases, UnsupportedFunction,
    ::testing::Values(
        Unsupported{"fmi2GetFMUstate", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        return fmi.fmi2GetFMUstate(c, &o.state);
                    }},
        Unsupported{"fmi2SetFMUstate", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        return fmi.fmi2SetFMUstate(c, o.state);
                    }},
        Unsupported{"fmi2FreeFMUstate", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        // Passes the address of the pointer, so clearing it, as a working free
                        // might, would show up in the comparison of outputs.
                        return fmi.fmi2FreeFMUstate(c, &o.state);
                    }},
        Unsupported{"fmi2SerializedFMUstateSize", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        return fmi.fmi2SerializedFMUstateSize(c, o.state, &o.size);
                    }},
        Unsupported{"fmi2SerializeFMUstate", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        return fmi.fmi2SerializeFMUstate(c, o.state, o.bytes.data(),
                                                         o.bytes.size());
                    }},
        Unsupported{"fmi2DeSerializeFMUstate", true,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        // Here the bytes are input and the state is output, the reverse of the
                        // serialising call above.
                        return fmi.fmi2DeSerializeFMUstate(c, o.bytes.data(), o.bytes.size(),
                                                           &o.state);
                    }},
        Unsupported{"fmi2GetDirectionalDerivative", false,
                    [](const Fmi& fmi, fmi2Component c, Outputs& o) {
                        return fmi.fmi2GetDirectionalDerivative(c, derivativeVr, 2, derivativeVr,
                                                                2, seed, o.derivatives.data());
                    }}),
    [](const auto& p) { return std::string(p.param.name); });

// A refused call answers fmi2Error and leaves stateError whatever the
// switches; only "logError" or "logAll" lets its message through.
struct Refusal {
    const char* label;
    // Where the instance is brought before the call; the argument cases use a state that permits
    // fmi2GetReal, so that the argument check is reached.
    const char* state;
    fmi2Status (*call)(const Fmi&, fmi2Component);
    const char* text;
};

// These three are named objects because fmi2GetReal takes an array of references, and a lambda
// without captures can still use the address of a namespace-scope constant.
const fmi2ValueReference levelVr = vrLevel;
// References count from 0, so the count itself is the first illegal one: with four reals, 0 to 3
// are valid and 4 is refused.
const fmi2ValueReference firstBeyondReals = realCount;
const fmi2ValueReference largestVr = UINT32_MAX;

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class RefusedCall : public Logging, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCall, LeavesStateErrorAndIsSentOnlyUnderLogErrorOrLogAll) {
    const Refusal& p = GetParam();
    // "logFmiCall" alone expects silence as well: these refused calls do not log themselves before
    // the refusal.
    const std::vector<std::pair<std::vector<const char*>, bool>> patterns = {
        {{"logAll"}, true},      {{"logError"}, true},
        {{"logFmiCall"}, false}, {{"logEvent"}, false},
        {{}, false}};
    for (const auto& [switches, sent] : patterns) {
        // A new instance for each pattern, since the refused call leaves the previous one in
        // stateError.
        fmi2Component c = instanceIn(p.state);
        switchOnly(c, switches);
        EXPECT_EQ(p.call(fmi, c), fmi2Error);
        std::vector<LogEntry> expected;
        if (sent)
            expected.push_back(host.entry(fmi2Error, "logError", p.text));
        EXPECT_THAT(host.log, ElementsAreArray(expected)) << testing::PrintToString(switches);
        expectErrorState(c);
        host.clear();
    }
}

// With logging off from creation, not even a refusal reaches the host.
TEST_P(RefusedCall, IsNotSentWhenCreatedWithLoggingOff) {
    // Here the switches come from the argument at creation, not from fmi2SetDebugLogging, so the
    // initial filter is tested by itself.
    fmi2Component c = instanceIn(GetParam().state, fmi2False);
    EXPECT_EQ(GetParam().call(fmi, c), fmi2Error);
    EXPECT_THAT(host.log, IsEmpty());
    expectErrorState(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCall,
    ::testing::Values(
        Refusal{"StateTest", "stateInstantiated",
                [](const Fmi& fmi, fmi2Component c) {
                    return fmi.fmi2DoStep(c, 0.0, 1.0, fmi2True);
                },
                "fmi2DoStep: Illegal call sequence."},
        Refusal{"NullVr", "stateStepComplete",
                [](const Fmi& fmi, fmi2Component c) {
                    // A real buffer leaves the null vr as the single reason to refuse.
                    fmi2Real value = 0.0;
                    return fmi.fmi2GetReal(c, nullptr, 1, &value);
                },
                "fmi2GetReal: Invalid argument vr[] = NULL."},
        Refusal{"NullValue", "stateStepComplete",
                [](const Fmi& fmi, fmi2Component c) {
                    // The reference is valid, so the refusal can only be due to the missing
                    // buffer.
                    return fmi.fmi2GetReal(c, &levelVr, 1, nullptr);
                },
                "fmi2GetReal: Invalid argument value[] = NULL."},
        Refusal{"VrEqualToCount", "stateStepComplete",
                [](const Fmi& fmi, fmi2Component c) {
                    fmi2Real value = 0.0;
                    return fmi.fmi2GetReal(c, &firstBeyondReals, 1, &value);
                },
                "fmi2GetReal: Illegal value reference 4."},
        Refusal{"LargestVrPrintedUnsigned", "stateStepComplete",
                [](const Fmi& fmi, fmi2Component c) {
                    fmi2Real value = 0.0;
                    // All 32 bits are set. Printed or compared as a signed number it would be -1,
                    // which could pass a plain "less than count" test.
                    return fmi.fmi2GetReal(c, &largestVr, 1, &value);
                },
                "fmi2GetReal: Illegal value reference 4294967295."}),
    ByLabel());

}  // namespace
