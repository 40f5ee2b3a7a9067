// Communication steps: the switching law over a step, what fmi3DoStep
// answers, the first step at the start time, the stop time with its
// rounding tolerance, and the refused arguments.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Comparisons of NaN with <, <=, > and >= are false and it is not equal even to itself. The cases
// below rely on this: a NaN level meets neither threshold, and a NaN step size is not > 0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Adds to the common fixture a ready switch in Step Mode and a reader for its output.
class Stepping : public Fmi3Test {
protected:
    // An instance in Step Mode with the thresholds and the output's start
    // set before initialisation ended.
    fmi3Instance switchWith(double upper, double lower, bool outputBefore = false) {
        // The checks here are EXPECT, not ASSERT, because a fatal assertion returns without a
        // value and cannot stand in a function that returns one. The log is cleared last, so a
        // test that compares it sees only what its own calls caused.
        fmi3Instance instance = instanceIn(State::initializationMode);
        EXPECT_EQ(setFloat64(instance, vr::upperThreshold, upper), fmi3OK);
        EXPECT_EQ(setFloat64(instance, vr::lowerThreshold, lower), fmi3OK);
        EXPECT_EQ(setBoolean(instance, vr::switchOutput, outputBefore), fmi3OK);
        EXPECT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        host.clear();
        return instance;
    }

    // Call it after a step or in Terminated: between a set in Step Mode and the next fmi3DoStep
    // gets are refused, and a refusal would end the instance.
    bool output(fmi3Instance instance) {
        bool value = false;
        EXPECT_EQ(getBoolean(instance, vr::switchOutput, value), fmi3OK);
        return value;
    }
};

// One application of the switching law: before is the output set during initialisation, after the
// output expected once a step has been made with this level.
struct LawCase {
    const char* label;
    double upper, lower, level;
    bool before, after;
};

void PrintTo(const LawCase& c, std::ostream* os) { *os << c.label; }

// On at or above the upper threshold, off at or below the lower one (which
// wins where both hold), held in between; a NaN level holds.
const std::vector<LawCase> lawCases = {
    {"AboveUpperTurnsOn", 0.8, 0.2, 0.9, false, true},
    {"AtUpperTurnsOn", 0.8, 0.2, 0.8, false, true},
    {"BelowLowerTurnsOff", 0.8, 0.2, 0.1, true, false},
    {"AtLowerTurnsOff", 0.8, 0.2, 0.2, true, false},
    {"BetweenHoldsOn", 0.8, 0.2, 0.5, true, true},
    {"BetweenHoldsOff", 0.8, 0.2, 0.5, false, false},
    {"OverlapTurnsOff", 0.2, 0.8, 0.5, true, false},
    {"NanHoldsOn", 0.8, 0.2, nan, true, true},
    {"NanHoldsOff", 0.8, 0.2, nan, false, false},
    {"InfinityTurnsOn", 0.8, 0.2, inf, false, true},
};

class Law : public Stepping, public ::testing::WithParamInterface<LawCase> {};

// Sets the output and thresholds, then the level, then steps twice. For OverlapTurnsOff the
// thresholds are 0.2 and 0.8, so the level 0.5 is both at or above the upper and at or below the
// lower one; the output goes from on to off and stays off.
TEST_P(Law, SwitchesOnTheLevelHeldOverTheStep) {
    const LawCase& c = GetParam();
    fmi3Instance instance = switchWith(c.upper, c.lower, c.before);
    // Until a step, the output is what it was: the law runs in steps only.
    ASSERT_EQ(setFloat64(instance, vr::level, c.level), fmi3OK);
    // The step must come between setting the level and reading the output, both because the law
    // runs in the step and because a get straight after a set is refused.
    ASSERT_EQ(doStep(instance, 0.0, 0.25), fmi3OK);
    EXPECT_EQ(output(instance), c.after);
    // The level holds over the next step, which changes nothing more.
    ASSERT_EQ(doStep(instance, 0.25, 0.25), fmi3OK);
    EXPECT_EQ(output(instance), c.after);
}

// The label becomes part of the test's name, so it has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, Law, ::testing::ValuesIn(lawCases),
                         [](const ::testing::TestParamInfo<LawCase>& p) {
                             return std::string(p.param.label);
                         });

TEST_F(Stepping, AnswersTheEndOfTheStepAndNoEventsOrEarlyReturn) {
    fmi3Instance instance = switchWith(0.8, 0.2);
    ASSERT_EQ(doStep(instance, 0.0, 0.1), fmi3OK);
    // Compared exactly, with the same sum that the host would form, not to within a tolerance.
    EXPECT_EQ(lastSuccessfulTime, 0.0 + 0.1);
    EXPECT_FALSE(eventHandlingNeeded);
    EXPECT_FALSE(terminateSimulation);
    EXPECT_FALSE(earlyReturn);
    double time = -1.0;
    ASSERT_EQ(getFloat64(instance, vr::time, time), fmi3OK);
    EXPECT_EQ(time, 0.1);
    // Steps of another size follow (canHandleVariableCommunicationStepSize),
    // each from the host's own communication point.
    ASSERT_EQ(doStep(instance, 0.1, 0.7), fmi3OK);
    EXPECT_EQ(lastSuccessfulTime, 0.1 + 0.7);
    // The previous step ended at 0.1 + 0.7, which in doubles is 0.7999999999999999 and not 0.8.
    // The step from 0.8 is still accepted, so the communication point need match only to within
    // rounding.
    ASSERT_EQ(doStep(instance, 0.8, 1e-9), fmi3OK);
    EXPECT_EQ(lastSuccessfulTime, 0.8 + 1e-9);
}

// earlyReturnAllowed changes nothing: the FMU never returns early.
TEST_F(Stepping, NeverReturnsEarly) {
    // Instantiated directly in order to pass true for earlyReturnAllowed, the fourth flag; the
    // third, eventModeUsed, stays false. Logging is on.
    fmi3Instance instance = fmi.fmi3InstantiateCoSimulation(
        "early", fmi3Token, nullptr, false, true, false, true, nullptr, 0, &host, Host3::logger,
        nullptr);
    ASSERT_NE(instance, nullptr);
    // An instance made by hand has to be entered in the fixture's list by hand.
    instances.push_back(instance);
    driveTo(instance, State::stepMode);
    for (int k = 0; k < 10; ++k) {
        ASSERT_EQ(doStep(instance, k * 0.5, 0.5), fmi3OK);
        EXPECT_FALSE(earlyReturn);
        // Multiples of 0.5 of this size are exact in binary, so plain equality is right here.
        EXPECT_EQ(lastSuccessfulTime, k * 0.5 + 0.5);
    }
}

// The first step starts at the start time, to within rounding.
TEST_F(Stepping, TheFirstStepStartsAtTheStartTime) {
    // A start time given to initialisation, the communication point of the first step, and whether
    // the two count as equal.
    struct Case {
        double start, first;
        bool accepted;
    };
    const double start = 2.5;
    // The neighbouring doubles of 2.5 are accepted and 2.5 + 1e-9 is not. At start time 0 a margin
    // that is only a multiple of the start would be zero, yet 1e-300 must pass while 1e-12 must
    // fail.
    for (const Case& c : std::vector<Case>{{start, start, true},
                                           {start, std::nextafter(start, 3.0), true},
                                           {start, std::nextafter(start, 0.0), true},
                                           {start, start + 1e-9, false},
                                           {start, 0.0, false},
                                           {0.0, 0.0, true},
                                           {0.0, 1e-300, true},
                                           {0.0, 1e-12, false},
                                           {-1e6, -1e6, true},
                                           {0.0, nan, false}}) {
        // A new instance for each case, since a refused step leaves the old one in Terminated and
        // an accepted one has moved its time on.
        fmi3Instance instance = instantiate();
        ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, c.start, false, 0.0),
                  fmi3OK);
        ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        host.clear();
        EXPECT_EQ(doStep(instance, c.first, 1.0), c.accepted ? fmi3OK : fmi3Error)
            << c.start << " " << c.first;
        // For the NaN case only the status is checked, neither the message nor the state
        // afterwards.
        if (!c.accepted && !std::isnan(c.first)) {
            EXPECT_THAT(host.textsOf("logStatusError"),
                        ElementsAre(::testing::StartsWith(
                            "fmi3DoStep: Invalid argument currentCommunicationPoint = ")));
            expectTerminated(instance);
        }
    }
}

// A step that ends past a defined stop time is refused; one that ends on it,
// or past it by rounding only, is not.
TEST_F(Stepping, RefusesAStepPastTheStopTime) {
    // The stop time, the start and size of the step, and whether its end counts as within the stop
    // time.
    struct Case {
        double stop, from, size;
        bool accepted;
    };
    const double tenth = 0.1;
    // With stop time 1 an excess of 4 * DBL_EPSILON, about 8.9e-16, passes and 1e-9 does not. With
    // 1e6 the excess of 2 * DBL_EPSILON * 1e6 is about 4.4e-10, a few doubles at that size, and
    // passes. With stop time 0 a margin proportional to it would be zero, but 1e-300 must still
    // pass.
    for (const Case& c : std::vector<Case>{{1.0, 0.0, 1.0, true},
                                           {1.0, 0.0, std::nextafter(1.0, 2.0), true},
                                           {1.0, 0.0, 1.0 + 4 * DBL_EPSILON, true},
                                           {1.0, 0.0, 1.0 + 1e-9, false},
                                           {1.0, 0.0, 2.0, false},
                                           {1e6, 0.0, 1e6 * (1 + 2 * DBL_EPSILON), true},
                                           {1e6, 0.0, 1e6 + 1e-3, false},
                                           {0.3, 0.0, 3 * tenth, true},  // 0.30000000000000004
                                           {0.0, 0.0, 1e-300, true}}) {
        fmi3Instance instance = instantiate();
        ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, true, c.stop),
                  fmi3OK);
        ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        host.clear();
        EXPECT_EQ(doStep(instance, c.from, c.size), c.accepted ? fmi3OK : fmi3Error)
            << c.stop << " " << c.size;
        if (!c.accepted) {
            EXPECT_THAT(host.textsOf("logStatusError"),
                        ElementsAre(::testing::MatchesRegex(
                            "fmi3DoStep: The step would end at .*, past the stop time .*\\.")));
            expectTerminated(instance);
        }
    }
    // Without a stop time, any step.
    fmi3Instance instance = instanceIn(State::stepMode);
    // The step is huge but its end is finite, so neither the stop time nor the check for a finite
    // end applies.
    EXPECT_EQ(doStep(instance, 0.0, 1e300), fmi3OK);
}

// Covers both sides of the limit: a stop before the start is refused, a stop equal to it is
// accepted.
TEST_F(Stepping, RefusesAStopTimeBeforeTheStartTime) {
    fmi3Instance instance = instantiate();
    host.clear();
    EXPECT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 1.0, true, 0.5), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3EnterInitializationMode: Invalid argument "
                                          "stopTime = 0.5: before startTime = 1."));
    expectTerminated(instance);
    // The refusal sent the first instance to Terminated, where initialisation cannot be entered,
    // so each further call needs a new one.
    instance = instantiate();
    EXPECT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 1.0, true, 1.0), fmi3OK);
    instance = instantiate();
    // The flag before the stop time is false, so -5.0 is not looked at although it lies before the
    // start.
    EXPECT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 1.0, false, -5.0), fmi3OK);
}

// The message is compared whole, so it fixes the wording and the way the numbers are printed as
// well.
struct BadStep {
    const char* label;
    double from, size;
    std::string message;
};

// Two checks are at work. Zero, negative and NaN sizes fail "must be > 0"; infinity passes that
// one and is caught because 0 + inf is not a finite end, which has its own message.
TEST_F(Stepping, RefusesAStepOfNoSizeOrNoEnd) {
    for (const BadStep& c : std::vector<BadStep>{
             {"Zero", 0.0, 0.0,
              "fmi3DoStep: Invalid argument communicationStepSize = 0: must be > 0."},
             {"Negative", 0.0, -1.0,
              "fmi3DoStep: Invalid argument communicationStepSize = -1: must be > 0."},
             {"NaN", 0.0, nan,
              "fmi3DoStep: Invalid argument communicationStepSize = nan: must be > 0."},
             {"Infinite", 0.0, inf,
              "fmi3DoStep: Invalid arguments: a step of inf from 0 does not end at a finite "
              "time."}}) {
        fmi3Instance instance = instanceIn(State::stepMode);
        EXPECT_EQ(doStep(instance, c.from, c.size), fmi3Error) << c.label;
        // Exactly one message is expected and nothing here clears the log, so instanceIn has to
        // leave it empty on each pass of the loop.
        EXPECT_THAT(host.texts(), ElementsAre(c.message)) << c.label;
        expectTerminated(instance);
    }
}

TEST_F(Stepping, RefusesNullOutputArguments) {
    // In the order of the output arguments of fmi3DoStep, because the index missing picks both the
    // argument passed as null and the name expected in the message.
    const char* names[] = {"eventHandlingNeeded", "terminateSimulation", "earlyReturn",
                           "lastSuccessfulTime"};
    // Leaves out one argument at a time, so each message can be traced to a single null pointer.
    for (int missing = 0; missing < 4; ++missing) {
        fmi3Instance instance = instanceIn(State::stepMode);
        fmi3Boolean flags[3];
        fmi3Float64 time = 0.0;
        EXPECT_EQ(fmi.fmi3DoStep(instance, 0.0, 1.0, false, missing == 0 ? nullptr : &flags[0],
                                 missing == 1 ? nullptr : &flags[1],
                                 missing == 2 ? nullptr : &flags[2],
                                 missing == 3 ? nullptr : &time),
                  fmi3Error);
        EXPECT_THAT(host.texts(), ElementsAre(std::string("fmi3DoStep: Invalid argument ") +
                                              names[missing] + " = NULL."));
    }
}

// Each switching is an event, told under logEvents; a held step tells none.
TEST_F(Stepping, TellsEachSwitchingUnderLogEvents) {
    // The levels give on, held, off, held, on. The time told is the end of the step: the third
    // step runs from 1.0 to 1.5 and turns the output off "at t = 1.5".
    fmi3Instance instance = switchWith(0.8, 0.2);
    const double levels[] = {0.9, 0.5, 0.1, 0.1, 1.0};
    double t = 0.0;
    for (double level : levels) {
        ASSERT_EQ(setFloat64(instance, vr::level, level), fmi3OK);
        ASSERT_EQ(doStep(instance, t, 0.5), fmi3OK);
        t += 0.5;
    }
    EXPECT_THAT(host.textsOf("logEvents"),
                ElementsAre("fmi3DoStep: switchOutput turned on at t = 0.5",
                            "fmi3DoStep: switchOutput turned off at t = 1.5",
                            "fmi3DoStep: switchOutput turned on at t = 2.5"));
}

// A run from start to stop as a host makes it: the output after each step.
TEST_F(Stepping, FollowsATriangleWave) {
    fmi3Instance instance = switchWith(0.8, 0.2);
    // From 0.8 the output is on, 0.6 lies between the thresholds and holds it, 0.2 turns it off,
    // 0.5 holds it off and 0.9 turns it on again. The same kind of level thus gives different
    // outputs depending on what came before.
    const double levels[] = {0.0, 0.4, 0.8, 1.0, 0.6, 0.2, 0.0, 0.5, 0.9};
    const bool expected[] = {false, false, true, true, true, false, false, false, true};
    for (size_t k = 0; k < 9; ++k) {
        ASSERT_EQ(setFloat64(instance, vr::level, levels[k]), fmi3OK);
        // The start is computed anew from k, so it can differ in the last digit from the end of
        // the step before: 6 * 0.1 is 0.6000000000000001, while 0.5 + 0.1 is 0.6. Such a step has
        // to be accepted.
        ASSERT_EQ(doStep(instance, k * 0.1, 0.1), fmi3OK);
        EXPECT_EQ(output(instance), expected[k]) << k;
    }
    ASSERT_EQ(fmi.fmi3Terminate(instance), fmi3OK);
    EXPECT_TRUE(output(instance));  // the final values, in Terminated
    double time = 0.0;
    ASSERT_EQ(getFloat64(instance, vr::time, time), fmi3OK);
    // Allows for a few units in the last place, as the final time is a sum of rounded values.
    EXPECT_DOUBLE_EQ(time, 0.9);
}

}  // namespace
