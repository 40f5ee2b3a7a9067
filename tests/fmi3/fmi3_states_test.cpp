// The whole state table: every function that takes an instance, called in
// every state an instance can be in, is accepted or refused as the chapters
// on the common states and on Co-Simulation say. The table below is this
// test's own reading of them, line by line, not the library's.
#include <functional>
#include <string>
#include <vector>

#include "fmi3_host.h"

namespace {

using Probe = std::function<fmi3Status(Fmi3Test&, const Fmi3&, fmi3Instance)>;

// Sets what a call in an allowed state must give: carriedOut expects fmi3OK and no refusal in the
// log, refusedCapability expects fmi3Error and a "not supported" message. In a state that is not
// allowed the result is fmi3Error either way.
enum Support { carriedOut, refusedCapability };

// One function of the table. The test crosses each row with each state, runs the probe on an
// instance in that state and works out the expected answer from allowed and support alone, so a
// change in the library's behaviour is followed by editing data here, not test code.
struct Row {
    // Must be the exact C name: it is looked for in the logged messages, compared with the export
    // list, and cut after its first four characters to make the test names.
    const char* name;
    // An empty list is a case of its own, not just "refused everywhere": the test then expects
    // "not supported" in every state instead of "Illegal call sequence".
    std::vector<State> allowed;
    Support support;
    // Makes one call with arguments that are as plain as possible, so that the state or the
    // missing capability decides the answer. It is also run with a null instance, so a probe must
    // not itself read through the instance.
    Probe probe;
};

// One-letter names keep the rows short. S and A are both Step Mode; A is the part of it after a
// set and before the next fmi3DoStep, and is kept apart because the gets are refused there while
// the sets and the step are not.
constexpr State I = State::instantiated;
constexpr State N = State::initializationMode;
constexpr State S = State::stepMode;
constexpr State A = State::stepModeAfterSet;
constexpr State T = State::terminated;

// Super state FMU State Settable: every state.
const std::vector<State> settable = {I, N, S, A, T};
// Get{VariableType}: Initialization Mode, Step Mode (not after a set before
// fmi3DoStep: 4.2, Step Mode), Terminated. Instantiated's list of allowed
// calls has no get, though its table of equations names getting start
// values: the list rules.
const std::vector<State> gets = {N, S, T};
// Set{VariableType}: Instantiated, Initialization Mode, Step Mode.
const std::vector<State> sets = {I, N, S, A};
// Rows with this list end in the "not supported" branch of the test, whichever state the instance
// is in.
const std::vector<State> none = {};

// For functions whose only argument is the instance. Despite its name it says nothing about the
// outcome: the rows for fmi3Terminate and fmi3Reset use it too and are carried out.
#define REFUSED_INSTANCE_ONLY(function) \
    [](Fmi3Test&, const Fmi3& f, fmi3Instance c) { return f.function(c); }

// The order of the rows is checked: CoverEveryFunctionThatTakesAnInstance compares the names with
// the export list as sequences, so a new row has to stand where the export stands. The state lists
// above are copied into the rows at start-up and must stay defined before the table, since objects
// in one source file are initialised in the order of their definitions.
const std::vector<Row> table = {
    // 2.3 FMU State Settable
    {"fmi3SetDebugLogging", settable, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Zero categories with a null array is a valid call, so fmi3OK is expected in every
         // state.
         return f.fmi3SetDebugLogging(c, true, 0, nullptr);
     }},
    {"fmi3FreeInstance", settable, carriedOut,
     [](Fmi3Test& t, const Fmi3& f, fmi3Instance c) {
         // The C function returns nothing, so the probe supplies fmi3OK itself and the row really
         // checks that no refusal was logged. The fixture is told to forget the instance, which
         // must not be used after this; the test keeps to that because the accepted branch returns
         // before it looks at the instance again.
         f.fmi3FreeInstance(c);
         t.forget(c);
         return fmi3OK;
     }},
    // 2.3 Instantiated
    {"fmi3EnterInitializationMode", {I}, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // No tolerance and no stop time are defined, so the zeros that follow the two false flags
         // carry no meaning; only the start time 0.0 does.
         return f.fmi3EnterInitializationMode(c, false, 0.0, 0.0, false, 0.0);
     }},
    // 2.3 Initialization Mode
    {"fmi3ExitInitializationMode", {N}, carriedOut,
     REFUSED_INSTANCE_ONLY(fmi3ExitInitializationMode)},
    // 4.2 Step Mode: only with eventModeUsed, which is refused.
    {"fmi3EnterEventMode", none, refusedCapability, REFUSED_INSTANCE_ONLY(fmi3EnterEventMode)},
    // 2.3 Initialized; not Terminated, which is not within it.
    {"fmi3Terminate", {S, A}, carriedOut, REFUSED_INSTANCE_ONLY(fmi3Terminate)},
    {"fmi3Reset", settable, carriedOut, REFUSED_INSTANCE_ONLY(fmi3Reset)},
#define GET_ROW(type)                                                                     \
    {"fmi3Get" #type, gets, carriedOut, [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {   \
         return f.fmi3Get##type(c, nullptr, 0, nullptr, 0);                                \
     }}
    GET_ROW(Float32), GET_ROW(Float64), GET_ROW(Int8), GET_ROW(UInt8), GET_ROW(Int16),
    GET_ROW(UInt16), GET_ROW(Int32), GET_ROW(UInt32), GET_ROW(Int64), GET_ROW(UInt64),
    GET_ROW(Boolean), GET_ROW(String),
    {"fmi3GetBinary", gets, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Zero references and zero values go with the null arrays, so there is nothing to read or
         // write and the state alone decides. The other get and set rows work the same way.
         return f.fmi3GetBinary(c, nullptr, 0, nullptr, nullptr, 0);
     }},
    // 2.2: Clocks are got and set as any other variable.
    {"fmi3GetClock", gets, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Clocks have no separate count of values, hence one argument fewer than in the numeric
         // gets.
         return f.fmi3GetClock(c, nullptr, 0, nullptr);
     }},
#define SET_ROW(type)                                                                     \
    {"fmi3Set" #type, sets, carriedOut, [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {   \
         return f.fmi3Set##type(c, nullptr, 0, nullptr, 0);                                \
     }}
    SET_ROW(Float32), SET_ROW(Float64), SET_ROW(Int8), SET_ROW(UInt8), SET_ROW(Int16),
    SET_ROW(UInt16), SET_ROW(Int32), SET_ROW(UInt32), SET_ROW(Int64), SET_ROW(UInt64),
    SET_ROW(Boolean), SET_ROW(String),
    {"fmi3SetBinary", sets, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetBinary(c, nullptr, 0, nullptr, nullptr, 0);
     }},
    {"fmi3SetClock", sets, carriedOut,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetClock(c, nullptr, 0, nullptr);
     }},
    // 2.2: no state named; they answer before and after initialisation.
    {"fmi3GetNumberOfVariableDependencies", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // A real variable and a valid place for the result are passed, so the refusal cannot be
         // put down to a bad argument.
         size_t n = 0;
         return f.fmi3GetNumberOfVariableDependencies(c, vr::switchOutput, &n);
     }},
    {"fmi3GetVariableDependencies", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetVariableDependencies(c, vr::switchOutput, nullptr, nullptr, nullptr,
                                              nullptr, 0);
     }},
    // 2.3 FMU State Settable
    {"fmi3GetFMUState", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         fmi3FMUState state = nullptr;
         return f.fmi3GetFMUState(c, &state);
     }},
    {"fmi3SetFMUState", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) { return f.fmi3SetFMUState(c, nullptr); }},
    {"fmi3FreeFMUState", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // There is no state to free behind this pointer, yet fmi3Error is expected: the function
         // is refused as a capability, whatever it is given.
         fmi3FMUState state = nullptr;
         return f.fmi3FreeFMUState(c, &state);
     }},
    {"fmi3SerializedFMUStateSize", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         size_t size = 0;
         return f.fmi3SerializedFMUStateSize(c, nullptr, &size);
     }},
    {"fmi3SerializeFMUState", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SerializeFMUState(c, nullptr, nullptr, 0);
     }},
    {"fmi3DeserializeFMUState", settable, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         fmi3FMUState state = nullptr;
         return f.fmi3DeserializeFMUState(c, nullptr, 0, &state);
     }},
    // 2.3 Initialization Mode, Terminated; 4.2 Step Mode.
    {"fmi3GetDirectionalDerivative", {N, S, A, T}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Refused in all five states but with two messages: Instantiated is not in the list and
         // gives "Illegal call sequence", the other four give "not supported".
         return f.fmi3GetDirectionalDerivative(c, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
     }},
    {"fmi3GetAdjointDerivative", {N, S, A, T}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetAdjointDerivative(c, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0);
     }},
    // 2.3 Instantiated, 4.2 Step Mode: never without structural parameters.
    {"fmi3EnterConfigurationMode", none, refusedCapability,
     REFUSED_INSTANCE_ONLY(fmi3EnterConfigurationMode)},
    // 2.3 (Re)configuration Mode, never entered.
    {"fmi3ExitConfigurationMode", none, refusedCapability,
     REFUSED_INSTANCE_ONLY(fmi3ExitConfigurationMode)},
    // 2.3 Initialization Mode (and Event Mode, never entered).
    {"fmi3GetIntervalDecimal", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // With {N} only Initialization Mode yields "not supported". The same call in Step Mode,
         // for example, must yield "Illegal call sequence: not allowed in Step Mode." The other
         // interval and shift rows follow this pattern.
         return f.fmi3GetIntervalDecimal(c, nullptr, 0, nullptr, nullptr);
     }},
    {"fmi3GetIntervalFraction", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetIntervalFraction(c, nullptr, 0, nullptr, nullptr, nullptr);
     }},
    {"fmi3GetShiftDecimal", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetShiftDecimal(c, nullptr, 0, nullptr);
     }},
    {"fmi3GetShiftFraction", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetShiftFraction(c, nullptr, 0, nullptr, nullptr);
     }},
    {"fmi3SetIntervalDecimal", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetIntervalDecimal(c, nullptr, 0, nullptr);
     }},
    {"fmi3SetIntervalFraction", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetIntervalFraction(c, nullptr, 0, nullptr, nullptr);
     }},
    {"fmi3SetShiftDecimal", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetShiftDecimal(c, nullptr, 0, nullptr);
     }},
    {"fmi3SetShiftFraction", {N}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetShiftFraction(c, nullptr, 0, nullptr, nullptr);
     }},
    // 2.3 Event Mode, never entered.
    {"fmi3EvaluateDiscreteStates", none, refusedCapability,
     REFUSED_INSTANCE_ONLY(fmi3EvaluateDiscreteStates)},
    {"fmi3UpdateDiscreteStates", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // The five flags and the time are all outputs; each gets its own valid address so that no
         // null argument can be the reason for the refusal.
         fmi3Boolean flags[5] = {};
         fmi3Float64 next = 0.0;
         return f.fmi3UpdateDiscreteStates(c, &flags[0], &flags[1], &flags[2], &flags[3],
                                           &flags[4], &next);
     }},
    // Model Exchange only ("not allowed in Co-Simulation").
    {"fmi3EnterContinuousTimeMode", none, refusedCapability,
     REFUSED_INSTANCE_ONLY(fmi3EnterContinuousTimeMode)},
    {"fmi3CompletedIntegratorStep", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         fmi3Boolean enter = false, terminate = false;
         return f.fmi3CompletedIntegratorStep(c, false, &enter, &terminate);
     }},
    {"fmi3SetTime", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) { return f.fmi3SetTime(c, 0.0); }},
    {"fmi3SetContinuousStates", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3SetContinuousStates(c, nullptr, 0);
     }},
    {"fmi3GetContinuousStateDerivatives", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetContinuousStateDerivatives(c, nullptr, 0);
     }},
    {"fmi3GetEventIndicators", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetEventIndicators(c, nullptr, 0);
     }},
    {"fmi3GetContinuousStates", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetContinuousStates(c, nullptr, 0);
     }},
    {"fmi3GetNominalsOfContinuousStates", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         return f.fmi3GetNominalsOfContinuousStates(c, nullptr, 0);
     }},
    {"fmi3GetNumberOfEventIndicators", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         size_t n = 0;
         return f.fmi3GetNumberOfEventIndicators(c, &n);
     }},
    {"fmi3GetNumberOfContinuousStates", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         size_t n = 0;
         return f.fmi3GetNumberOfContinuousStates(c, &n);
     }},
    // 2.3 Event Mode, never entered.
    {"fmi3EnterStepMode", none, refusedCapability, REFUSED_INSTANCE_ONLY(fmi3EnterStepMode)},
    // 4.2 Step Mode, 2.3 Terminated.
    {"fmi3GetOutputDerivatives", {S, A, T}, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Unlike the list for the variable gets, this one includes the time after a set, so the
         // answer there is "not supported" and not a sequence error.
         return f.fmi3GetOutputDerivatives(c, nullptr, 0, nullptr, nullptr, 0);
     }},
    // 4.2 Step Mode; the first step starts at the start time, 0 here.
    {"fmi3DoStep", {S, A}, carriedOut,
     [](Fmi3Test& t, const Fmi3&, fmi3Instance c) { return t.doStep(c, 0.0, 0.5); }},
    // Scheduled Execution only.
    {"fmi3ActivateModelPartition", none, refusedCapability,
     [](Fmi3Test&, const Fmi3& f, fmi3Instance c) {
         // Not allowed in any state of a Co-Simulation instance, so the message has to name the
         // capability rather than the state.
         return f.fmi3ActivateModelPartition(c, 0, 0.0);
     }},
};

// The state as the library's refusals name it.
std::string shownName(State state) {
    // These texts are compared with the library's message as a whole, so they must match it to the
    // letter. They are separate from nameOf, which serves the test names.
    switch (state) {
    case State::instantiated:
        return "Instantiated";
    case State::initializationMode:
        return "Initialization Mode";
    case State::stepMode:
        return "Step Mode";
    case State::stepModeAfterSet:
        return "Step Mode after a set, before fmi3DoStep";
    case State::terminated:
        return "Terminated";
    }
    // Reached only by a value outside the enumerators above; the text would then match no expected
    // message.
    return "?";
}

// Holds the index of the row, not a copy of it, so a case stays small and both the printer and the
// test look the row up in the table.
struct Case {
    size_t row;
    State state;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Failures then show a function and a state instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << table[c.row].name << " in " << nameOf(c.state);
}

// The full product of rows and states, with all states of one row next to each other. A row added
// to the table is tested in each state without further work.
std::vector<Case> everyCase() {
    std::vector<Case> cases;
    for (size_t row = 0; row < table.size(); ++row)
        for (State state : everyState)
            cases.push_back({row, state});
    return cases;
}

class StateTable : public Fmi3Test, public ::testing::WithParamInterface<Case> {};

// Puts a fresh instance into the state, makes the one call and compares status and log with what
// the row says. Three outcomes are possible: accepted, refused as not supported, or refused as out
// of sequence.
TEST_P(StateTable, AcceptsOrRefusesAsTheChapterSays) {
    const Row& row = table[GetParam().row];
    const State state = GetParam().state;
    fmi3Instance instance = instanceIn(state);
    ASSERT_NE(instance, nullptr);
    const fmi3Status status = row.probe(*this, fmi, instance);
    const std::string name = row.name;
    const bool allowed =
        std::find(row.allowed.begin(), row.allowed.end(), state) != row.allowed.end();
    // Both flags are read after the probe has run. The function's name is part of the text looked
    // for, so a message about another function sets neither.
    const bool outOfSequence = host.logged(name + ": Illegal call sequence");
    const bool notSupported = host.logged(name + ": not supported: ");
    // The only way to fmi3OK: the state is listed and the function is carried out. Example:
    // fmi3GetFloat64 in Step Mode comes here, but after a set it does not, as that state is
    // missing from its list.
    if (allowed && row.support == carriedOut) {
        EXPECT_EQ(status, fmi3OK) << ::testing::PrintToString(host.texts());
        EXPECT_FALSE(outOfSequence || notSupported) << ::testing::PrintToString(host.texts());
        return;
    }
    // The status is the same for both kinds of refusal; only the message tells them apart.
    EXPECT_EQ(status, fmi3Error);
    if (allowed || row.allowed.empty()) {
        // What is refused wherever it may be called is named, in every state.
        EXPECT_TRUE(notSupported) << ::testing::PrintToString(host.texts());
        // A function that may be called in no state must not be blamed on the sequence, since no
        // other order of calls would help the host.
        EXPECT_FALSE(outOfSequence);
    } else {
        // Checks the whole message including the state's name, so it also proves that the library
        // knew which state the instance was in.
        EXPECT_THAT(host.texts(),
                    ::testing::Contains(name + ": Illegal call sequence: not allowed in " +
                                        shownName(state) + "."));
    }
    // Every fmi3Error sends the instance to Terminated.
    expectTerminated(instance);
}

// GoogleTest allows only letters, digits and underscores in these names and needs them to be
// unique. Skipping four characters drops "fmi3", so that fmi3Reset gives names that begin with
// "Reset_".
INSTANTIATE_TEST_SUITE_P(EveryFunction, StateTable, ::testing::ValuesIn(everyCase()),
                         [](const ::testing::TestParamInfo<Case>& p) {
                             return std::string(table[p.param.row].name + 4) + "_" +
                                    nameOf(p.param.state);
                         });

// Every export but fmi3GetVersion and the three instantiations takes an
// instance and so has its row.
TEST(StateTableRows, CoverEveryFunctionThatTakesAnInstance) {
    std::vector<std::string> names;
// The export list calls the macro it is given once per function; this one turns each function's
// name into a string.
#define BRIMGATE_FMI3_NAME(name) names.push_back(#name);
    BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_NAME)
#undef BRIMGATE_FMI3_NAME
    std::vector<std::string> rows;
    // Collected in table order, because the comparison at the end depends on it.
    for (const Row& row : table)
        rows.push_back(row.name);
    // rfind with position 0 can match only at the start of the string, so this drops the names
    // that begin with "fmi3Instantiate".
    std::vector<std::string> takingAnInstance;
    for (const std::string& name : names)
        if (name != "fmi3GetVersion" && name.rfind("fmi3Instantiate", 0) != 0)
            takingAnInstance.push_back(name);
    // Equal vectors mean the same names, the same number of them and the same order: a missing,
    // doubled or misplaced row fails here.
    EXPECT_EQ(rows, takingAnInstance);
}

// A null instance is refused by every function, with no message: there is
// nobody to send it to.
TEST_F(Fmi3Test, EveryFunctionRefusesANullInstance) {
    // Reuses the probes of the table, so a new row is covered here as well. The state lists play
    // no part, as there is no instance to be in a state.
    for (const Row& row : table) {
        // The probe of this row returns fmi3OK by itself whatever the function does, so the check
        // below could not hold for it.
        if (std::string(row.name) == "fmi3FreeInstance")
            continue;  // ignores a null instance, tested with the instantiation
        EXPECT_EQ(row.probe(*this, fmi, nullptr), fmi3Error) << row.name;
    }
    // Checked once after the loop, so a message caused by any of the calls would show.
    EXPECT_THAT(host.log, ::testing::IsEmpty());
}

}  // namespace
