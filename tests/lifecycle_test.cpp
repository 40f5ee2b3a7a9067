// The phases of a run as a host drives them: which calls each state accepts
// and where an accepted call leads, the trace of each phase, the start time,
// what a reset keeps, and when the model's start-value and recompute hooks run.
#include <functional>
#include <map>
#include <set>

#include "host.h"

using ::testing::ElementsAre;

namespace {

using Call = std::function<fmi2Status(const Fmi&, fmi2Component)>;

// Each call by name, with nothing to read or write where it takes arrays.
const std::map<std::string, Call> calls = {
    {"fmi2SetupExperiment",
     [](const Fmi& f, fmi2Component c) {
         return f.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
     }},
    {"fmi2EnterInitializationMode",
     [](const Fmi& f, fmi2Component c) { return f.fmi2EnterInitializationMode(c); }},
    {"fmi2ExitInitializationMode",
     [](const Fmi& f, fmi2Component c) { return f.fmi2ExitInitializationMode(c); }},
    {"fmi2Terminate", [](const Fmi& f, fmi2Component c) { return f.fmi2Terminate(c); }},
    {"fmi2Reset", [](const Fmi& f, fmi2Component c) { return f.fmi2Reset(c); }},
    {"fmi2GetReal",
     [](const Fmi& f, fmi2Component c) { return f.fmi2GetReal(c, nullptr, 0, nullptr); }},
    {"fmi2GetInteger",
     [](const Fmi& f, fmi2Component c) { return f.fmi2GetInteger(c, nullptr, 0, nullptr); }},
    {"fmi2GetBoolean",
     [](const Fmi& f, fmi2Component c) { return f.fmi2GetBoolean(c, nullptr, 0, nullptr); }},
    {"fmi2SetReal",
     [](const Fmi& f, fmi2Component c) { return f.fmi2SetReal(c, nullptr, 0, nullptr); }},
    {"fmi2SetInteger",
     [](const Fmi& f, fmi2Component c) { return f.fmi2SetInteger(c, nullptr, 0, nullptr); }},
    {"fmi2SetBoolean",
     [](const Fmi& f, fmi2Component c) { return f.fmi2SetBoolean(c, nullptr, 0, nullptr); }},
};

std::string illegal(const std::string& call) { return call + ": Illegal call sequence."; }

// Brings instances to a chosen state and observes what follows through host calls. The tests tell
// the state from which calls are accepted, by expectInState() and expectErrorState(). Both switch
// log categories on, and the former may move the instance on, so they come after the checks of the
// log. The library is a parameter so that ProbeHooks can use the same helpers on the probe
// library.
class Lifecycle : public FmuTest {
protected:
    explicit Lifecycle(const Fmi& library = shippedLibrary()) : FmuTest(library) {}

    // Ends the initialization of an instance in stateInitializationMode and
    // reads the time that a host sees after the steps of the run.
    fmi2Real reportedTime(fmi2Component c) {
        // Exit leads to stateStepComplete or stateEventMode by type, and fmi2Terminate is accepted
        // in both, so this works for either type. The instance is left in stateTerminated, and
        // with no step taken the last successful time is the start time.
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
        fmi2Real time = -1.0;
        EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
        return time;
    }

    fmi2Status setup(fmi2Component c, fmi2Real startTime) {
        return fmi.fmi2SetupExperiment(c, fmi2False, 0.0, startTime, fmi2False, 0.0);
    }

    // stateEventMode is reached by model exchange instances only; the other states are tested with
    // co-simulation.
    fmi2Component instantiateFor(const std::string& state) {
        return instantiate(fmi2True,
                           state == "stateEventMode" ? fmi2ModelExchange : fmi2CoSimulation);
    }
};

// One row of the state table: an operation, the states that accept it, and the state it leads to
// from there. A call from a state not listed is refused and leads to stateError, so the row does
// not say so.
struct Mask {
    std::string operation;
    std::set<std::string> permitted;
    std::string after;  // empty: the state is unchanged
};

// Reading is refused in stateInstantiated, which is why tests enter initialization before they
// read a value; it still works in stateTerminated and stateError.
const std::set<std::string> gettable = {"stateInitializationMode", "stateEventMode",
                                        "stateStepComplete", "stateTerminated", "stateError"};
const std::set<std::string> settable = {"stateInstantiated", "stateInitializationMode",
                                        "stateEventMode", "stateStepComplete"};

// The states after a call are those of the instances instanceIn() makes:
// fmi2ExitInitializationMode leads to stateStepComplete here because stateInitializationMode is
// reached with a co-simulation instance, while a model exchange instance would go to
// stateEventMode. The rows copy gettable and settable, which therefore have to be defined above.
const std::vector<Mask> masks = {
    {"fmi2SetupExperiment", {"stateInstantiated"}, ""},
    {"fmi2EnterInitializationMode", {"stateInstantiated"}, "stateInitializationMode"},
    {"fmi2ExitInitializationMode", {"stateInitializationMode"}, "stateStepComplete"},
    {"fmi2Terminate", {"stateEventMode", "stateStepComplete"}, "stateTerminated"},
    {"fmi2Reset",
     {"stateInstantiated", "stateInitializationMode", "stateEventMode", "stateStepComplete",
      "stateTerminated", "stateError"},
     "stateInstantiated"},
    {"fmi2GetReal", gettable, ""},
    {"fmi2GetInteger", gettable, ""},
    {"fmi2GetBoolean", gettable, ""},
    {"fmi2SetReal", settable, ""},
    {"fmi2SetInteger", settable, ""},
    {"fmi2SetBoolean", settable, ""},
};

void PrintTo(const Mask& mask, std::ostream* os) { *os << mask.operation; }

class StateMask : public Lifecycle,
                  public ::testing::WithParamInterface<std::tuple<Mask, std::string>> {};

TEST_P(StateMask, AcceptsOrRefusesAsTheTableSays) {
    const auto& [mask, state] = GetParam();
    fmi2Component c = instanceIn(state);
    const fmi2Status status = calls.at(mask.operation)(fmi, c);
    if (mask.permitted.count(state)) {
        EXPECT_EQ(status, fmi2OK);
        for (const LogEntry& e : host.log)
            EXPECT_NE(e.category, "logError") << e;
        expectInState(c, mask.after.empty() ? state : mask.after);
    } else {
        EXPECT_EQ(status, fmi2Error);
        // instanceIn() leaves the log empty, so the refusal has to be the only message.
        EXPECT_THAT(host.log,
                    ElementsAre(host.entry(fmi2Error, "logError", illegal(mask.operation))));
        expectErrorState(c);
    }
}

// Names join the operation and the state, such as fmi2Reset_stateError. GoogleTest runs the
// generators when it registers the tests, after static initialization, so reachableStates from
// another source file is filled by then.
INSTANTIATE_TEST_SUITE_P(
    Table, StateMask,
    ::testing::Combine(::testing::ValuesIn(masks), ::testing::ValuesIn(reachableStates)),
    [](const auto& p) { return std::get<0>(p.param).operation + "_" + std::get<1>(p.param); });

TEST_F(Lifecycle, EachPhaseSendsItsTrace) {
    fmi2Component c = instantiate();
    host.clear();
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 10.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    auto trace = [&](const std::string& text) { return host.entry(fmi2OK, "logFmiCall", text); };
    EXPECT_THAT(host.log,
                ElementsAre(trace("fmi2SetupExperiment: toleranceDefined=1 tolerance=1e-06"),
                            trace("fmi2EnterInitializationMode"),
                            trace("fmi2ExitInitializationMode"), trace("fmi2Terminate"),
                            trace("fmi2Reset")));
}

struct SetupCall {
    const char* label;
    fmi2Boolean toleranceDefined;
    fmi2Real tolerance;
    fmi2Real startTime;
    fmi2Boolean stopTimeDefined;
    fmi2Real stopTime;
    const char* text;
};

void PrintTo(const SetupCall& call, std::ostream* os) { *os << call.label; }

class SetupArguments : public Lifecycle, public ::testing::WithParamInterface<SetupCall> {};

// Nothing is checked: the tolerance shows even when not defined, and only the
// start time is kept.
TEST_P(SetupArguments, AreAcceptedAndLoggedAsGiven) {
    const SetupCall& s = GetParam();
    fmi2Component c = instanceIn("stateInstantiated");
    EXPECT_EQ(fmi.fmi2SetupExperiment(c, s.toleranceDefined, s.tolerance, s.startTime,
                                      s.stopTimeDefined, s.stopTime),
              fmi2OK);
    // Checked before the next call adds a trace of its own.
    EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2OK, "logFmiCall", s.text)));
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(reportedTime(c), s.startTime);
}

// Flags are logged as numbers, so toleranceDefined 2 shows as 2 and not as 1. The tolerance is
// written in the manner of %g, which gives 0.0001 for 1e-4 but 1e-06 for the 1e-6 of the test
// before. The last row stops at 1 after a start at 5, and the start time is still reported as 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupArguments,
    ::testing::Values(
        SetupCall{"Defined", fmi2True, 1e-4, 1.5, fmi2True, 10.0,
              "fmi2SetupExperiment: toleranceDefined=1 tolerance=0.0001"},
        SetupCall{"UndefinedTolerance", fmi2False, 0.25, 0.0, fmi2False, 0.0,
              "fmi2SetupExperiment: toleranceDefined=0 tolerance=0.25"},
        SetupCall{"NegativeToleranceStopBeforeStart", 2, -1.0, 5.0, fmi2True, 1.0,
              "fmi2SetupExperiment: toleranceDefined=2 tolerance=-1"}),
    ByLabel());

// Start times given one after the other, and the time reported at the end; an empty list means
// fmi2SetupExperiment is not called.
struct StartTimes {
    const char* label;
    std::vector<fmi2Real> given;
    fmi2Real reported;
};

class StartTime : public Lifecycle, public ::testing::WithParamInterface<StartTimes> {};

TEST_P(StartTime, IsTheLastGiven) {
    fmi2Component c = instanceIn("stateInstantiated");
    for (fmi2Real t : GetParam().given)
        EXPECT_EQ(setup(c, t), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(reportedTime(c), GetParam().reported);
}

// -4.0 comes after 2.5, so a library that kept the first or the larger time would fail.
INSTANTIATE_TEST_SUITE_P(Cases, StartTime,
                         ::testing::Values(StartTimes{"NeverSetIsZero", {}, 0.0},
                                           StartTimes{"Once", {2.5}, 2.5},
                                           StartTimes{"TwiceTheLaterWins", {2.5, -4.0}, -4.0}),
                         ByLabel());

class ExitInitialization : public Lifecycle,
                           public ::testing::WithParamInterface<std::pair<int, std::string>> {};

// Only model exchange leads elsewhere than to steps; any other value, even
// outside the enumeration, counts as co-simulation.
TEST_P(ExitInitialization, EndsInTheStateOfTheType) {
    const auto& [type, state] = GetParam();
    fmi2Component c = instantiate(fmi2True, static_cast<fmi2Type>(type));
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    expectInState(c, state);
}

INSTANTIATE_TEST_SUITE_P(Types, ExitInitialization,
                         ::testing::Values(std::pair{0, "stateEventMode"},
                                           std::pair{1, "stateStepComplete"},
                                           std::pair{2, "stateStepComplete"},
                                           std::pair{-1, "stateStepComplete"}),
                         [](const auto& p) {
                             // A test name may not contain a minus sign, so -1 becomes
                             // TypeMinus1_stateStepComplete.
                             const int type = p.param.first;
                             return "Type" + (type < 0 ? "Minus" + std::to_string(-type)
                                                       : std::to_string(type)) +
                                    "_" + p.param.second;
                         });

// Two instances are needed: the refused step leaves the first in stateError, where fmi2Terminate
// would be refused as well.
TEST_F(Lifecycle, ModelExchangeInstanceRefusesStepsButTerminates) {
    fmi2Component stepped = instanceIn("stateEventMode");
    EXPECT_EQ(fmi.fmi2DoStep(stepped, 0.0, 1.0, fmi2False), fmi2Error);
    EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2Error, "logError", illegal("fmi2DoStep"))));
    expectErrorState(stepped);

    fmi2Component terminated = instanceIn("stateEventMode");
    EXPECT_EQ(fmi.fmi2Terminate(terminated), fmi2OK);
    expectInState(terminated, "stateTerminated");
}

class ResetFrom : public Lifecycle, public ::testing::WithParamInterface<std::string> {};

// fmi2Reset gives the instance it had after fmi2Instantiate: every variable
// at its start value, the time 0 whatever the last setup gave, but the log
// switches as the host last set them.
TEST_P(ResetFrom, ReturnsToANewInstanceKeepingTheLogSwitches) {
    const std::string& state = GetParam();
    // Created in stateInstantiated and driven on later, because fmi2SetupExperiment is accepted
    // only there.
    fmi2Component c = instantiateFor(state);
    const std::vector<fmi2ValueReference> reals = {0, 1, 2, 3}, integers = {0},
                                          booleans = {0, 1, 2, 3, 4};
    // The reals and the integer all differ from their start value 0, so a variable the reset
    // missed would show.
    const std::vector<fmi2Real> realMarks = {1.5, -2.0, 3.25, 4.0};
    const std::vector<fmi2Integer> integerMarks = {-42};
    const std::vector<fmi2Boolean> booleanMarks = {1, 0, 2, 0, -1};
    ASSERT_EQ(setup(c, 2.5), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetReal(c, reals.data(), 4, realMarks.data()), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetInteger(c, integers.data(), 1, integerMarks.data()), fmi2OK);
    ASSERT_EQ(fmi.fmi2SetBoolean(c, booleans.data(), 5, booleanMarks.data()), fmi2OK);
    const fmi2String onlyErrors[] = {"logError"};
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 1, onlyErrors), fmi2OK);
    driveTo(c, state);
    // Nor does a later start time, whether this state accepts it or not.
    setup(c, 9.0);
    // Outside stateInstantiated the late setup was refused, with a message and a move to
    // stateError, which fmi2Reset accepts too; the message is dropped here.
    host.clear();
    const size_t requests = host.requests.size();

    EXPECT_EQ(fmi.fmi2Reset(c), fmi2OK);
    EXPECT_EQ(host.requests.size(), requests) << "a reset obtains no memory";
    EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);  // only from stateInstantiated
    std::vector<fmi2Real> realValues(4, -1.0);
    std::vector<fmi2Integer> integerValues(1, -1);
    std::vector<fmi2Boolean> booleanValues(5, -1);
    EXPECT_EQ(fmi.fmi2GetReal(c, reals.data(), 4, realValues.data()), fmi2OK);
    EXPECT_EQ(fmi.fmi2GetInteger(c, integers.data(), 1, integerValues.data()), fmi2OK);
    EXPECT_EQ(fmi.fmi2GetBoolean(c, booleans.data(), 5, booleanValues.data()), fmi2OK);
    EXPECT_EQ(realValues, std::vector<fmi2Real>(4, 0.0));
    EXPECT_EQ(integerValues, std::vector<fmi2Integer>(1, 0));
    EXPECT_EQ(booleanValues, std::vector<fmi2Boolean>(5, fmi2False));
    // Neither 2.5 nor 9.0 survives. This also leaves the instance in stateTerminated.
    EXPECT_EQ(reportedTime(c), 0.0);
    EXPECT_TRUE(host.log.empty()) << "logFmiCall switched back on";

    // A second fmi2Terminate is refused from stateTerminated, and its message shows that logError
    // is still on.
    EXPECT_EQ(fmi.fmi2Terminate(c), fmi2Error);
    EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2Error, "logError", illegal("fmi2Terminate"))));
}

INSTANTIATE_TEST_SUITE_P(States, ResetFrom, ::testing::ValuesIn(reachableStates),
                         [](const auto& p) { return p.param; });

TEST_F(Lifecycle, LoggingSwitchedOffStaysOffThroughReset) {
    fmi2Component c = instanceIn("stateStepComplete");
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2False, 0, nullptr), fmi2OK);
    host.clear();
    EXPECT_EQ(fmi.fmi2Reset(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    // The second call is refused because the first left stateInstantiated; the refusal is silent,
    // as logging is off.
    EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2Error);
    EXPECT_TRUE(host.log.empty());
    // Comes last, because it switches the log categories on again.
    expectErrorState(c);
}

// The probe counts its hook calls in booleans 3 (calculateValues) and 4
// (setStartValues).
class ProbeHooks : public Lifecycle {
protected:
    ProbeHooks() : Lifecycle(probeLibrary()) {}

    // Reading runs calculateValues first while values are dirty.
    fmi2Boolean count(fmi2Component c, fmi2ValueReference vr) {
        fmi2Boolean value = -1;
        // Needs a state in which booleans can be read. A hook run caused by this read is already
        // part of the count it returns.
        EXPECT_EQ(fmi.fmi2GetBoolean(c, &vr, 1, &value), fmi2OK);
        return value;
    }
};

TEST_F(ProbeHooks, SetStartValuesRunsAtCreationAndAtEveryReset) {
    fmi2Component fresh = instanceIn("stateInstantiated");
    ASSERT_EQ(setup(fresh, 1.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(fresh), fmi2OK);
    // Only the creation has run the hook; setup and the start of initialization do not.
    EXPECT_EQ(count(fresh, 4), 1);

    for (const std::string& state : reachableStates) {
        fmi2Component c = instanceIn(state);
        ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
        ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        // One call at creation and one for each of the two resets make 3, so the counter itself is
        // not cleared by a reset.
        EXPECT_EQ(count(c, 4), 3) << state;
    }
}

TEST_F(ProbeHooks, TerminateLeavesValuesClean) {
    fmi2Component c = instanceIn("stateInitializationMode");
    // The values are dirty from creation, so this first read runs calculateValues and sees 1.
    EXPECT_EQ(count(c, 3), 1);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    // Exit found the values clean and fmi2Terminate did not mark them dirty; otherwise this read
    // would run the hook again and return 2.
    EXPECT_EQ(count(c, 3), 1);
}

enum class Action { enter, exit, read, write, reset };

// A sequence of calls and the number of calculateValues runs it has to cause by itself, without
// the one the test adds when it reads the counter.
struct Script {
    const char* label;
    std::vector<Action> actions;
    fmi2Boolean calculations;
};

void PrintTo(const Script& script, std::ostream* os) { *os << script.label; }

class CalculateAtExit : public ProbeHooks, public ::testing::WithParamInterface<Script> {};

TEST_P(CalculateAtExit, RunsOnlyWhileValuesAreDirty) {
    fmi2Component c = instanceIn("stateInstantiated");
    const fmi2ValueReference spare = 2;
    const fmi2Real value = 0.5;
    fmi2Real read = 0.0;
    for (Action action : GetParam().actions) {
        switch (action) {
        case Action::enter: ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK); break;
        case Action::exit: ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK); break;
        case Action::read: ASSERT_EQ(fmi.fmi2GetReal(c, &spare, 1, &read), fmi2OK); break;
        case Action::write: ASSERT_EQ(fmi.fmi2SetReal(c, &spare, 1, &value), fmi2OK); break;
        case Action::reset: ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK); break;
        }
    }
    // A write makes the counting read run the hook once more: a hook call
    // that the script owed would otherwise be made by that read.
    ASSERT_EQ(fmi.fmi2SetReal(c, &spare, 1, &value), fmi2OK);
    // For DirtyFromCreation the exit runs the hook once and this read once more, 2 in all. Had the
    // exit left it out, the write and the read would still cause just one run, and 1 would not
    // match.
    EXPECT_EQ(count(c, 3), GetParam().calculations + 1);
}

constexpr Action enter = Action::enter, exit = Action::exit, read = Action::read,
                 write = Action::write, reset = Action::reset;
// The hook runs at a read or at the exit, whichever first finds values dirty; creation, a write
// and a reset make them dirty. In WrittenAfterARead the read makes run 1, the write dirties the
// values and the exit makes run 2. In WrittenBeforeInitialization the values were dirty already,
// so the write adds nothing. In ResetAfterARead the reset, not a write, is what brings the second
// run at the exit.
INSTANTIATE_TEST_SUITE_P(
    Scripts, CalculateAtExit,
    ::testing::Values(Script{"DirtyFromCreation", {enter, exit}, 1},
                      Script{"WrittenBeforeInitialization", {write, enter, exit}, 1},
                      Script{"CleanAfterARead", {enter, read, exit}, 1},
                      Script{"WrittenAfterARead", {enter, read, write, exit}, 2},
                      Script{"DirtyAgainAfterReset", {enter, exit, reset, enter, exit}, 2},
                      Script{"ResetAfterARead", {enter, read, reset, enter, exit}, 2}),
    ByLabel());

}  // namespace
