// Communication steps as a host drives them: the switch seen through
// fmi2SetReal, fmi2DoStep and fmi2GetBoolean; the refusals of fmi2DoStep and
// fmi2CancelStep; the status queries; the derivative exchange this model does
// not offer; and, through the probe model, what the step promises its hook.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "host.h"
#include "model_hooks.h"

namespace {

// Ordered comparisons with a NaN are false, so a NaN threshold can never be reached and a NaN
// level reaches neither threshold.
constexpr fmi2Real nan = std::numeric_limits<fmi2Real>::quiet_NaN();
constexpr fmi2Real inf = std::numeric_limits<fmi2Real>::infinity();

constexpr fmi2Boolean on = fmi2True;
constexpr fmi2Boolean off = fmi2False;

// The call log of a step with the arguments step() uses.
const std::string plainStepLog =
    "fmi2DoStep: currentCommunicationPoint = 0, communicationStepSize = 0.5, "
    "noSetFMUStatePriorToCurrentPoint = fmi2False";

// Compared as a whole with the text the logger received, after the function's own call-log entry;
// an edit to the library's wording has to be made here too.
const std::string inputDerivativesIgnored =
    "fmi2SetRealInputDerivatives: ignoring function call. This model cannot interpolate "
    "inputs: canInterpolateInputs=\"fmi2False\"";
const std::string outputDerivativesIgnored =
    "fmi2GetRealOutputDerivatives: ignoring function call. This model cannot compute "
    "derivatives of outputs: MaxOutputDerivativeOrder=\"0\"";

// Upper 2.0, lower 1.0, output off to start with.
constexpr fmi2Real sequenceLevels[] = {0.5, 1.5, 2.0, 1.5, 1.0, 1.5};
// Entry i is the output after the step taken at sequenceLevels[i], and each step starts from the
// output before it. That is why the level 1.5 appears three times with different answers: off on
// the way up, on after 2.0 was reached, off again after 1.0 was reached.
constexpr fmi2Boolean sequenceOutputs[] = {off, off, on, on, off, off};

// Gives the expected log of a test that runs with logging on and off: the same calls must leave
// the entries in one run and nothing at all in the other.
std::vector<LogEntry> ifLogged(bool logging, std::vector<LogEntry> entries) {
    return logging ? entries : std::vector<LogEntry>{};
}

// Becomes the last part of a generated test name. GoogleTest accepts only letters, digits and
// underscores there, and the names within one suite must differ, so the logging half of each pair
// needs its own word.
std::string loggingLabel(bool logging) { return logging ? "Logged" : "Silent"; }

// Parameters print as their labels in failure messages.
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(void(c.label), os) {
    // The trailing return type removes this template for types without a label member, so it does
    // not compete for them. StatusQuery and DerivativeCase have no label and supply a PrintTo
    // instead.
    return os << c.label;
}

// Fixture shared by the tests here. ready() takes an instance through initialization, the set and
// get helpers check that their own call answers fmi2OK, and trace(), error() and illegal() build
// the log entries a test expects, so that whole logs can be compared.
class Stepping : public FmuTest {
protected:
    // A default constructor is needed because GoogleTest creates the fixture itself. Hook uses the
    // parameter to run the same helpers against the probe library.
    explicit Stepping(const Fmi& library = shippedLibrary()) : FmuTest(library) {}

    // A co-simulation instance ready to step, its log cleared.
    fmi2Component ready(fmi2Boolean loggingOn = fmi2True,
                        std::optional<fmi2Real> startTime = std::nullopt) {
        // The checks in here are EXPECT, not ASSERT: an ASSERT returns without a value, which a
        // function returning the instance cannot do.
        fmi2Component c = instantiate(loggingOn);
        // Without a start time fmi2SetupExperiment is not called at all, so those tests also cover
        // a host that skips it; the time is then expected to start at 0.
        if (startTime) {
            EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, *startTime, fmi2False, 0.0),
                      fmi2OK);
        }
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        // Drops the entries of the set-up calls, so a test can compare the log with just what it
        // did itself.
        host.clear();
        return c;
    }

    // Repeated calls all start from point 0. That works because the step is not tied to where the
    // last one ended. plainStepLog spells out these arguments, so the two must change together.
    fmi2Status step(fmi2Component c) { return fmi.fmi2DoStep(c, 0.0, 0.5, fmi2False); }

    void setReal(fmi2Component c, fmi2ValueReference vr, fmi2Real value) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but carries on with the old value.
        ASSERT_EQ(fmi.fmi2SetReal(c, &vr, 1, &value), fmi2OK);
    }
    void setInteger(fmi2Component c, fmi2ValueReference vr, fmi2Integer value) {
        ASSERT_EQ(fmi.fmi2SetInteger(c, &vr, 1, &value), fmi2OK);
    }
    void setBoolean(fmi2Component c, fmi2ValueReference vr, fmi2Boolean value) {
        ASSERT_EQ(fmi.fmi2SetBoolean(c, &vr, 1, &value), fmi2OK);
    }
    // Writes the two thresholds and the level in one call. The output is left as it was, so a test
    // that needs a known previous output has to write it separately.
    void setSwitch(fmi2Component c, fmi2Real upper, fmi2Real lower, fmi2Real level) {
        const fmi2ValueReference vr[] = {vrUpperThreshold, vrLowerThreshold, vrLevel};
        const fmi2Real value[] = {upper, lower, level};
        ASSERT_EQ(fmi.fmi2SetReal(c, vr, 3, value), fmi2OK);
    }
    fmi2Real real(fmi2Component c, fmi2ValueReference vr) {
        // The preset makes a getter that answers fmi2OK without writing visible, as long as the
        // test does not expect -1.
        fmi2Real value = -1.0;
        EXPECT_EQ(fmi.fmi2GetReal(c, &vr, 1, &value), fmi2OK);
        return value;
    }
    fmi2Boolean boolean(fmi2Component c, fmi2ValueReference vr) {
        // Neither fmi2True nor fmi2False, so a value that was never written fails a comparison
        // with either.
        fmi2Boolean value = -1;
        EXPECT_EQ(fmi.fmi2GetBoolean(c, &vr, 1, &value), fmi2OK);
        return value;
    }
    fmi2Boolean output(fmi2Component c) { return boolean(c, vrSwitchOutput); }

    LogEntry trace(const std::string& text) const { return host.entry(fmi2OK, "logFmiCall", text); }
    LogEntry error(const std::string& text) const { return host.entry(fmi2Error, "logError", text); }
    // A call refused for the state is expected to leave this entry alone: the call log that an
    // accepted call writes first is missing.
    LogEntry illegal(const std::string& function) const {
        return error(function + ": Illegal call sequence.");
    }
};

// ---------------------------------------------------------------------------
// The switching law

struct LawCase {
    const char* label;
    fmi2Real upper;
    fmi2Real lower;
    fmi2Real level;
    // The output the host writes before the step; it decides the result only where neither
    // threshold is reached.
    fmi2Boolean before;
    fmi2Boolean after;
};

class Law : public Stepping, public ::testing::WithParamInterface<LawCase> {};

// The table fits one rule: off if level <= lower, otherwise on if level >= upper, otherwise the
// output stays. With upper 2 and lower 1, level 2.0 gives on, 1.0 gives off and 1.5 keeps what was
// there. With upper 1 and lower 2, level 1.5 passes both tests and gives off, because the lower
// test takes precedence.
TEST_P(Law, OneStepGivesTheOutput) {
    const LawCase& l = GetParam();
    fmi2Component c = ready(fmi2False);
    setSwitch(c, l.upper, l.lower, l.level);
    // Needed for the rows that start from on, since an instance that was only initialized steps to
    // off. Without this write a holding row could not tell keeping the output from switching it
    // off.
    setBoolean(c, vrSwitchOutput, l.before);
    EXPECT_EQ(step(c), fmi2OK);
    EXPECT_EQ(output(c), l.after);
}

// The nextafter rows use the double next to a threshold, inside the band, and must hold; together
// with the rows exactly at a threshold they rule out both a tolerance and a strict comparison. The
// infinite rows do the same at the ends of the range: the largest finite level stays below an
// infinite upper threshold, while an infinite level reaches it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Law,
    ::testing::ValuesIn(std::vector<LawCase>{
        {"OnAtUpper", 2.0, 1.0, 2.0, off, on},
        {"OnAboveUpper", 2.0, 1.0, 3.0, off, on},
        {"StaysOnAboveUpper", 2.0, 1.0, 3.0, on, on},
        {"OffAtLower", 2.0, 1.0, 1.0, on, off},
        {"OffBelowLower", 2.0, 1.0, 0.5, on, off},
        {"StaysOffBelowLower", 2.0, 1.0, 0.5, off, off},
        {"HoldsOffBetween", 2.0, 1.0, 1.5, off, off},
        {"HoldsOnBetween", 2.0, 1.0, 1.5, on, on},
        {"HoldsOnJustBelowUpper", 2.0, 1.0, std::nextafter(2.0, 0.0), on, on},
        {"HoldsOffJustBelowUpper", 2.0, 1.0, std::nextafter(2.0, 0.0), off, off},
        {"HoldsOnJustAboveLower", 2.0, 1.0, std::nextafter(1.0, 2.0), on, on},
        // Upper below lower: both tests can hold, and switching off wins.
        {"CrossedBothHoldFromOn", 1.0, 2.0, 1.5, on, off},
        {"CrossedBothHoldFromOff", 1.0, 2.0, 1.5, off, off},
        {"CrossedAtUpper", 1.0, 2.0, 1.0, on, off},
        {"CrossedAtLower", 1.0, 2.0, 2.0, off, off},
        {"CrossedAboveLower", 1.0, 2.0, 3.0, off, on},
        {"CrossedBelowUpper", 1.0, 2.0, 0.5, on, off},
        {"EqualThresholdsAtBothFromOn", 1.0, 1.0, 1.0, on, off},
        {"EqualThresholdsAtBothFromOff", 1.0, 1.0, 1.0, off, off},
        {"EqualThresholdsAbove", 1.0, 1.0, 1.5, off, on},
        {"EqualThresholdsBelow", 1.0, 1.0, 0.5, on, off},
        {"AllZeroFromOn", 0.0, 0.0, 0.0, on, off},
        {"NaNLevelHoldsOn", 2.0, 1.0, nan, on, on},
        {"NaNLevelHoldsOff", 2.0, 1.0, nan, off, off},
        {"NaNLevelCrossedHoldsOn", 1.0, 2.0, nan, on, on},
        {"NaNUpperOffAtLower", nan, 1.0, 1.0, on, off},
        {"NaNUpperOffBelowLower", nan, 1.0, 0.5, on, off},
        {"NaNUpperHoldsOffAboveLower", nan, 1.0, 5.0, off, off},
        {"NaNUpperHoldsOnAboveLower", nan, 1.0, 5.0, on, on},
        {"NaNUpperNaNLevelHoldsOn", nan, 1.0, nan, on, on},
        {"NaNLowerOnAtUpper", 2.0, nan, 2.0, off, on},
        {"NaNLowerOnAboveUpper", 2.0, nan, 3.0, off, on},
        {"NaNLowerHoldsOnBelowUpper", 2.0, nan, -5.0, on, on},
        {"NaNLowerHoldsOffBelowUpper", 2.0, nan, -5.0, off, off},
        {"NaNLowerNaNLevelHoldsOff", 2.0, nan, nan, off, off},
        {"AllNaNHoldsOn", nan, nan, nan, on, on},
        {"AllNaNHoldsOff", nan, nan, nan, off, off},
        {"InfiniteLevelOn", 2.0, 1.0, inf, off, on},
        {"MinusInfiniteLevelOff", 2.0, 1.0, -inf, on, off},
        {"InfiniteUpperNotReachedByLargestFinite", inf, 1.0,
         std::numeric_limits<fmi2Real>::max(), off, off},
        {"InfiniteUpperReachedByInfiniteLevel", inf, 1.0, inf, off, on},
        {"MinusInfiniteLowerNotReachedByLowestFinite", 2.0, -inf,
         std::numeric_limits<fmi2Real>::lowest(), on, on},
        {"MinusInfiniteLowerReachedByMinusInfiniteLevel", 2.0, -inf, -inf, on, off},
        {"WidestBandHoldsOn", inf, -inf, 0.0, on, on},
        {"BothMinusInfiniteOn", -inf, -inf, 0.0, off, on},
        {"BothInfiniteOff", inf, inf, 0.0, on, off},
    }),
    ByLabel());

// The output is never written here, so each step has to work from what the previous step left in
// the instance. The single-step cases above cannot show that.
TEST_F(Stepping, HysteresisOverASequenceOfSteps) {
    fmi2Component c = ready(fmi2False);
    setSwitch(c, 2.0, 1.0, 0.0);
    for (size_t i = 0; i < std::size(sequenceLevels); ++i) {
        setReal(c, vrLevel, sequenceLevels[i]);
        EXPECT_EQ(step(c), fmi2OK);
        EXPECT_EQ(output(c), sequenceOutputs[i]) << "step " << i;
    }
}

// No variable is written before the step, so the result depends on the start values alone.
TEST_F(Stepping, AFreshInstanceStepsToOff) {
    fmi2Component c = ready(fmi2False);
    EXPECT_EQ(step(c), fmi2OK);
    EXPECT_EQ(output(c), off);
}

TEST_F(Stepping, BetweenTheThresholdsTheOutputTheHostWroteIsKept) {
    fmi2Component c = ready(fmi2False);
    setSwitch(c, 2.0, 1.0, 1.5);
    // The values include both changes and a repeat, so an output that is remembered from the
    // previous step rather than read from the variable would fail.
    for (fmi2Boolean written : {on, off, on, on, off}) {
        setBoolean(c, vrSwitchOutput, written);
        EXPECT_EQ(step(c), fmi2OK);
        EXPECT_EQ(output(c), written);
    }
}

// Fills variables the switch does not use with recognizable values, takes a step that must change
// the output, and reads everything back. The time is checked as well, since the step moves it.
TEST_F(Stepping, AStepWritesOnlyTheOutput) {
    fmi2Component c = ready(fmi2False, 1.25);
    // Level 3 lies above the upper threshold, so this step really switches the output on; a step
    // that merely held would prove little about what else is written.
    setSwitch(c, 2.0, 1.0, 3.0);
    setReal(c, 2, 4.5);
    setInteger(c, 0, -17);
    const fmi2ValueReference spareBooleans[] = {0, 1, 2, 3};
    const fmi2Boolean spareValues[] = {on, off, on, on};
    ASSERT_EQ(fmi.fmi2SetBoolean(c, spareBooleans, 4, spareValues), fmi2OK);
    const fmi2ValueReference stringVr = 0;
    const fmi2String text = "kept";
    ASSERT_EQ(fmi.fmi2SetString(c, &stringVr, 1, &text), fmi2OK);
    // Keeps the pointer the library hands out before the step. Comparing it with the one read
    // afterwards checks the address, so a step that replaced the string by an equal copy would
    // fail too.
    fmi2String stored = nullptr;
    ASSERT_EQ(fmi.fmi2GetString(c, &stringVr, 1, &stored), fmi2OK);

    EXPECT_EQ(step(c), fmi2OK);

    EXPECT_EQ(output(c), on);
    const fmi2ValueReference reals[] = {0, 1, 2, 3};
    fmi2Real realValues[4] = {};
    ASSERT_EQ(fmi.fmi2GetReal(c, reals, 4, realValues), fmi2OK);
    EXPECT_THAT(realValues, ::testing::ElementsAre(2.0, 1.0, 4.5, 3.0));
    fmi2Integer integer = 0;
    const fmi2ValueReference integerVr = 0;
    ASSERT_EQ(fmi.fmi2GetInteger(c, &integerVr, 1, &integer), fmi2OK);
    EXPECT_EQ(integer, -17);
    fmi2Boolean booleans[4] = {};
    ASSERT_EQ(fmi.fmi2GetBoolean(c, spareBooleans, 4, booleans), fmi2OK);
    EXPECT_THAT(booleans, ::testing::ElementsAreArray(spareValues));
    fmi2String after = nullptr;
    ASSERT_EQ(fmi.fmi2GetString(c, &stringVr, 1, &after), fmi2OK);
    EXPECT_EQ(after, stored);
    EXPECT_STREQ(after, "kept");
    fmi2Real time = -1.0;
    EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    // The step ran from 0 for 0.5, so the time is 0.5 although the experiment started at 1.25: it
    // comes from the step's own arguments, not from adding the size to the start time, which would
    // give 1.75.
    EXPECT_EQ(time, 0.5) << "the end of the step";
}

// ---------------------------------------------------------------------------
// The arguments of fmi2DoStep: shown in the call log, otherwise without effect

struct StepArguments {
    const char* label;
    fmi2Real point;
    fmi2Real size;
    // An int in effect, so values other than 0 and 1 can be passed. The call log shows any
    // non-zero value in the table as fmi2True, while the hook must receive the number itself.
    fmi2Boolean noSetPrior;
    const char* callLog;
};

// Used twice: StepArgs checks the log and the switching in the shipped library, HookArguments
// checks what arrives at the probe's hook. The texts fix the number format at six significant
// digits, so the smallest positive double appears as 4.94066e-324.
const std::vector<StepArguments> stepArguments = {
    {"Plain", 0.0, 0.5, fmi2False,
     "fmi2DoStep: currentCommunicationPoint = 0, communicationStepSize = 0.5, "
     "noSetFMUStatePriorToCurrentPoint = fmi2False"},
    {"NoSetPriorOne", 1.5, 0.25, fmi2True,
     "fmi2DoStep: currentCommunicationPoint = 1.5, communicationStepSize = 0.25, "
     "noSetFMUStatePriorToCurrentPoint = fmi2True"},
    {"NoSetPriorTwo", -2.0, 1e-10, 2,
     "fmi2DoStep: currentCommunicationPoint = -2, communicationStepSize = 1e-10, "
     "noSetFMUStatePriorToCurrentPoint = fmi2True"},
    {"SmallestPositiveSize", 1e20, std::numeric_limits<fmi2Real>::denorm_min(), -1,
     "fmi2DoStep: currentCommunicationPoint = 1e+20, communicationStepSize = 4.94066e-324, "
     "noSetFMUStatePriorToCurrentPoint = fmi2True"},
    {"HugeSize", 7.0, 1e300, fmi2False,
     "fmi2DoStep: currentCommunicationPoint = 7, communicationStepSize = 1e+300, "
     "noSetFMUStatePriorToCurrentPoint = fmi2False"},
    {"InfiniteSize", -inf, inf, fmi2True,
     "fmi2DoStep: currentCommunicationPoint = -inf, communicationStepSize = inf, "
     "noSetFMUStatePriorToCurrentPoint = fmi2True"},
};

class StepArgs : public Stepping, public ::testing::WithParamInterface<StepArguments> {};

// Each step of the sequence lies one time unit before the previous one.
TEST_P(StepArgs, AreLoggedAndChangeNothing) {
    // Runs the whole switching sequence with each row's size and flag. The outputs must match
    // those of the plain run, which shows that neither the time nor the flag enters the switching
    // law.
    const StepArguments& a = GetParam();
    fmi2Component c = ready();
    setSwitch(c, 2.0, 1.0, 0.0);
    for (size_t i = 0; i < std::size(sequenceLevels); ++i) {
        setReal(c, vrLevel, sequenceLevels[i]);
        // Removes whatever the write of the level logged, so that the log below holds the step
        // alone.
        host.clear();
        // The points run backwards and still have to be accepted, even with the flag saying that
        // no earlier state will be set. For the rows at 1e20 and at minus infinity, subtracting a
        // few units does not change the double, so there the point stays put.
        EXPECT_EQ(fmi.fmi2DoStep(c, a.point - static_cast<fmi2Real>(i), a.size, a.noSetPrior),
                  fmi2OK);
        // Only the first step uses exactly the point written in callLog; later points differ, so
        // for those just the number of entries is checked.
        if (i == 0)
            EXPECT_THAT(host.log, ::testing::ElementsAre(trace(a.callLog)));
        else
            EXPECT_EQ(host.log.size(), 1u);
        EXPECT_EQ(output(c), sequenceOutputs[i]) << "step " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StepArgs, ::testing::ValuesIn(stepArguments), ByLabel());

struct BadSize {
    const char* label;
    fmi2Real size;
    // The size as the log prints it. Negative zero keeps its sign there, which shows that the
    // value is passed on as it came.
    const char* shown;
};

class StepSizeRefusal : public Stepping,
                        public ::testing::WithParamInterface<std::tuple<BadSize, bool>> {};

// The refused call is logged first and then reported as an error. The step before it switches the
// output on, and the level is then set to 0, where an accepted step would switch it off; an output
// that is still on therefore proves that the model did not run.
TEST_P(StepSizeRefusal, LeavesTheOutputAndTheInstanceInError) {
    const auto& [bad, logging] = GetParam();
    fmi2Component c = ready(logging);
    setSwitch(c, 2.0, 1.0, 3.0);
    ASSERT_EQ(step(c), fmi2OK);
    setReal(c, vrLevel, 0.0);
    host.clear();
    EXPECT_EQ(fmi.fmi2DoStep(c, 1.0, bad.size, fmi2True), fmi2Error);
    const std::string shown = bad.shown;
    EXPECT_EQ(host.log,
              ifLogged(logging, {trace("fmi2DoStep: currentCommunicationPoint = 1, "
                                       "communicationStepSize = " + shown +
                                       ", noSetFMUStatePriorToCurrentPoint = fmi2True"),
                                 error("fmi2DoStep: communication step size must be > 0. "
                                       "Fount " + shown + ".")}));
    // Read after the refusal, so the getter is also shown to answer fmi2OK in stateError.
    EXPECT_EQ(output(c), on);
    expectErrorState(c);
}

// The NaN row matters for the form of the test: size <= 0 is false for NaN and would let it
// through, while a test that size > 0 must hold refuses it. Negative zero equals zero and is
// refused the same way.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepSizeRefusal,
    ::testing::Combine(::testing::Values(BadSize{"Zero", 0.0, "0"},
                                         BadSize{"NegativeZero", -0.0, "-0"},
                                         BadSize{"MinusOne", -1.0, "-1"},
                                         BadSize{"MinusInfinity", -inf, "-inf"},
                                         BadSize{"NaN", nan, "nan"}),
                       ::testing::Bool()),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).label) + loggingLabel(std::get<1>(p.param));
    });

// A logger that calls back into the library while a refusal is reported:
// it asks for fmi2LastSuccessfulTime, which stateStepComplete accepts and
// stateError refuses, and so sees whether the state has changed yet.
struct ReentrantLogger {
    // The state is static because the callback is a plain function pointer and cannot capture
    // anything. A test has to set fmi and instance and clear answers before it installs the
    // logger, since the values outlive the test.
    static inline const Fmi* fmi = nullptr;
    static inline fmi2Component instance = nullptr;
    static inline bool inside = false;
    static inline std::vector<fmi2Status> answers;

    static void logger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String,
                       fmi2String, ...) {
        // Call-log entries arrive with fmi2OK and are skipped, so one refusal yields one answer.
        // The inside flag stops the recursion: when the query is itself refused, its error message
        // comes back to this logger, and without the flag it would ask again without end.
        if (status != fmi2Error || inside)
            return;
        inside = true;
        fmi2Real time = 0.0;
        answers.push_back(fmi->fmi2GetRealStatus(instance, fmi2LastSuccessfulTime, &time));
        inside = false;
    }
};

struct RefusalOrder {
    const char* label;
    // A plain function pointer, so the lambdas in the table must not capture; they get the library
    // and the instance as arguments.
    fmi2Status (*refused)(const Fmi&, fmi2Component);
    fmi2Status seen;  // what the query made from the logger answered
};

class RefusalOrders : public Stepping, public ::testing::WithParamInterface<RefusalOrder> {};

// The step-size refusal sends its message before the instance enters
// stateError; every other refusal changes the state first.
TEST_P(RefusalOrders, ShowTheStateToALoggerThatCallsBack) {
    // Logging must be on, as it is by default here, because the check rests on the logger being
    // called.
    fmi2Component c = ready();
    ReentrantLogger::fmi = &fmi;
    ReentrantLogger::instance = c;
    ReentrantLogger::answers.clear();
    // The logger is exchanged when the instance already exists, so the test relies on the library
    // reading it from host.functions for each message.
    const fmi2CallbackLogger recording = host.functions.logger;
    host.functions.logger = ReentrantLogger::logger;
    EXPECT_EQ(GetParam().refused(fmi, c), fmi2Error);
    // Put back before expectErrorState, so that any messages from that check go to the recording
    // logger and not into answers.
    host.functions.logger = recording;
    // Compares the whole vector, so a refusal that sent no error message, or more than one, fails
    // as well. For the step size the answer is fmi2OK, since the state has not changed when the
    // message goes out; for the others it is fmi2Error.
    EXPECT_EQ(ReentrantLogger::answers, std::vector<fmi2Status>{GetParam().seen});
    expectErrorState(c);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalOrders,
    ::testing::Values(
        RefusalOrder{"StepSize",
                     [](const Fmi& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, 0.0, 0); },
                     fmi2OK},
        RefusalOrder{"CallSequence",
                     [](const Fmi& f, fmi2Component c) { return f.fmi2CancelStep(c); },
                     fmi2Error},
        RefusalOrder{"NullArray",
                     [](const Fmi& f, fmi2Component c) {
                         return f.fmi2GetBoolean(c, &vrSwitchOutput, 1, nullptr);
                     },
                     fmi2Error},
        RefusalOrder{"ValueReference",
                     [](const Fmi& f, fmi2Component c) {
                         const fmi2ValueReference vr = realCount;
                         const fmi2Real value = 1.0;
                         return f.fmi2SetReal(c, &vr, 1, &value);
                     },
                     fmi2Error}),
    ByLabel());

class StepOutOfState : public Stepping,
                       public ::testing::WithParamInterface<std::tuple<std::string, bool>> {};

// The first call is refused because of the starting state, the second because the first one left
// the instance in stateError. The log is not cleared in between, so the second comparison expects
// both entries.
TEST_P(StepOutOfState, IsRefusedAndSoIsTheNext) {
    const auto& [state, logging] = GetParam();
    fmi2Component c = instanceIn(state, logging);
    EXPECT_EQ(step(c), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2DoStep")}));
    EXPECT_EQ(step(c), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2DoStep"), illegal("fmi2DoStep")}));
    expectErrorState(c);
}

// stateStepComplete is left out because a step is accepted there. stateStepFailed needs a model
// that asks to stop, so it is covered with the probe further down.
INSTANTIATE_TEST_SUITE_P(Cases, StepOutOfState,
                         ::testing::Combine(::testing::Values("stateInstantiated",
                                                              "stateInitializationMode",
                                                              "stateEventMode", "stateTerminated",
                                                              "stateError"),
                                            ::testing::Bool()),
                         [](const auto& p) {
                             return std::get<0>(p.param) + loggingLabel(std::get<1>(p.param));
                         });

// ---------------------------------------------------------------------------
// Status queries

struct Answer {
    fmi2Status status;
    // Derived from a comparison with the sentinel, so the sentinel of each query has to differ
    // from the answer expected of it.
    bool written;
    fmi2Real value;  // what was written, for the numeric kinds
};

constexpr char untouchedText[] = "untouched";

// Calls one query with a value preset to a sentinel, or with a null value.
template <auto query, typename T>
Answer askWith(const Fmi& f, fmi2Component c, fmi2StatusKind kind, T sentinel, bool withValue) {
    // The query is a template argument naming a member of Fmi, so this one body serves functions
    // with different value types. With withValue false the library gets a null pointer, the local
    // keeps its sentinel and written is false.
    T value = sentinel;
    const fmi2Status status = (f.*query)(c, kind, withValue ? &value : nullptr);
    // A string pointer cannot be cast to fmi2Real, so that branch must not be compiled for it. The
    // pointers are compared by address, which is why untouchedText is a named array and not a
    // literal repeated in place.
    if constexpr (std::is_pointer_v<T>)
        return {status, value != sentinel, 0.0};
    else
        return {status, value != sentinel, static_cast<fmi2Real>(value)};
}

constexpr fmi2Real startTime = 2.5;

// One step of this size from startTime precedes the queries.
constexpr fmi2Real queriedStep = 0.5;

struct StatusQuery {
    const char* name;
    Answer (*ask)(const Fmi&, fmi2Component, fmi2StatusKind, bool withValue);
    // Compared directly with a kind. An empty optional equals no number, so a query without a kind
    // of its own takes the unanswered branch for the whole list of kinds.
    std::optional<int> answeredKind;  // the kind the query answers itself
    fmi2Real answer;                  // its answer after that step
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const StatusQuery& q, std::ostream* os) { *os << q.name; }

const std::vector<StatusQuery> statusQueries = {
    {"fmi2GetStatus",
     [](const Fmi& f, fmi2Component c, fmi2StatusKind k, bool v) {
         return askWith<&Fmi::fmi2GetStatus>(f, c, k, fmi2Fatal, v);
     },
     std::nullopt, 0.0},
    {"fmi2GetRealStatus",
     [](const Fmi& f, fmi2Component c, fmi2StatusKind k, bool v) {
         return askWith<&Fmi::fmi2GetRealStatus>(f, c, k, fmi2Real{-1.0}, v);
     },
     fmi2LastSuccessfulTime, startTime + queriedStep},
    {"fmi2GetIntegerStatus",
     [](const Fmi& f, fmi2Component c, fmi2StatusKind k, bool v) {
         return askWith<&Fmi::fmi2GetIntegerStatus>(f, c, k, fmi2Integer{7}, v);
     },
     std::nullopt, 0.0},
    {"fmi2GetBooleanStatus",
     [](const Fmi& f, fmi2Component c, fmi2StatusKind k, bool v) {
         return askWith<&Fmi::fmi2GetBooleanStatus>(f, c, k, fmi2Boolean{7}, v);
     },
     fmi2Terminated, fmi2False},
    {"fmi2GetStringStatus",
     [](const Fmi& f, fmi2Component c, fmi2StatusKind k, bool v) {
         return askWith<&Fmi::fmi2GetStringStatus>(f, c, k, fmi2String{untouchedText}, v);
     },
     std::nullopt, 0.0},
};

// 0 to 3 are the four kinds the interface defines; 7 and -1 lie outside on either side and must be
// turned away without reading past a table of names.
const std::vector<int> statusKinds = {0, 1, 2, 3, 7, -1};

std::string kindName(int kind) {
    static const char* const names[] = {"fmi2DoStepStatus", "fmi2PendingStatus",
                                        "fmi2LastSuccessfulTime", "fmi2Terminated"};
    // The range is checked before the lookup. An unlisted kind appears in the call log as unknown.
    return kind >= 0 && kind < 4 ? names[kind] : "unknown";
}

// What follows the query's name in the message of a kind it cannot answer.
std::optional<std::string> kindMessage(int kind) {
    static const char* const messages[] = {
        ": Can be called with fmi2DoStepStatus when fmi2DoStep returned fmi2Pending. This is "
        "not the case.",
        ": Can be called with fmi2PendingStatus when fmi2DoStep returned fmi2Pending. This is "
        "not the case.",
        ": Can be called with fmi2LastSuccessfulTime when fmi2DoStep returned fmi2Discard. "
        "This is not the case.",
        ": Can be called with fmi2Terminated when fmi2DoStep returned fmi2Discard. This is "
        "not the case."};
    // For a kind outside the range there is no explanation: the query leaves its call-log entry
    // and no error entry.
    if (kind >= 0 && kind < 4)
        return messages[kind];
    return std::nullopt;
}

// A minus sign is not allowed in a generated test name, so the negative kind is spelled out. -1 is
// the only negative one in the list; a second would get the same name.
std::string kindLabel(int kind) { return kind < 0 ? "KindMinus1" : "Kind" + std::to_string(kind); }

class StatusQueries : public Stepping {
protected:
    // The call log and the kind's message of a query that cannot answer.
    std::vector<LogEntry> unanswered(const std::string& query, int kind) const {
        // The order matters to the comparison: first the call, such as "fmi2GetStatus:
        // fmi2StatusKind = fmi2PendingStatus", then the error entry if the kind has a message.
        std::vector<LogEntry> entries = {trace(query + ": fmi2StatusKind = " + kindName(kind))};
        if (auto message = kindMessage(kind))
            entries.push_back(error(query + *message));
        return entries;
    }
};

class StatusAnswer
    : public StatusQueries,
      public ::testing::WithParamInterface<std::tuple<StatusQuery, int, bool>> {};

// Only two pairs take the first branch: fmi2GetRealStatus with fmi2LastSuccessfulTime, which gives
// 2.5 + 0.5 = 3, and fmi2GetBooleanStatus with fmi2Terminated. They answer without any log entry,
// not even the call log. The rest give fmi2Discard and leave the caller's value untouched.
TEST_P(StatusAnswer, AfterAStep) {
    const auto& [query, kind, logging] = GetParam();
    fmi2Component c = ready(logging, startTime);
    ASSERT_EQ(fmi.fmi2DoStep(c, startTime, queriedStep, fmi2False), fmi2OK);
    host.clear();
    const Answer a = query.ask(fmi, c, static_cast<fmi2StatusKind>(kind), true);
    if (query.answeredKind == kind) {
        EXPECT_EQ(a.status, fmi2OK);
        EXPECT_TRUE(a.written);
        EXPECT_EQ(a.value, query.answer);
        EXPECT_TRUE(host.log.empty());
    } else {
        EXPECT_EQ(a.status, fmi2Discard);
        EXPECT_FALSE(a.written);
        EXPECT_EQ(host.log, ifLogged(logging, unanswered(query.name, kind)));
    }
    // fmi2Discard is an answer, not a refusal: the instance must still be able to step.
    expectInState(c, "stateStepComplete");
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusAnswer,
                         ::testing::Combine(::testing::ValuesIn(statusQueries),
                                            ::testing::ValuesIn(statusKinds), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    kindLabel(std::get<1>(p.param)) +
                                    loggingLabel(std::get<2>(p.param));
                         });

class StatusNullValue : public StatusQueries,
                        public ::testing::WithParamInterface<StatusQuery> {};

// Refused like a null array where the query would write; ignored where it
// answers without writing.
TEST_P(StatusNullValue, IsRefusedOnlyWhereTheQueryWrites) {
    // No step is taken here: finishing initialization already leads to stateStepComplete, where
    // the queries are permitted.
    const StatusQuery& query = GetParam();
    for (int kind : statusKinds) {
        // A new instance for each kind, because the refused one ends in stateError and would spoil
        // the next check.
        fmi2Component c = ready();
        const Answer a = query.ask(fmi, c, static_cast<fmi2StatusKind>(kind), false);
        if (query.answeredKind == kind) {
            EXPECT_EQ(a.status, fmi2Error) << kind;
            // The null value is reported without a preceding call-log entry, just as an answered
            // query is silent.
            EXPECT_EQ(host.log, (std::vector<LogEntry>{
                                    error(std::string(query.name) +
                                          ": Invalid argument value = NULL.")}));
            expectErrorState(c);
        } else {
            EXPECT_EQ(a.status, fmi2Discard) << kind;
            EXPECT_EQ(host.log, unanswered(query.name, kind));
            expectInState(c, "stateStepComplete");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusNullValue, ::testing::ValuesIn(statusQueries),
                         [](const auto& p) { return std::string(p.param.name); });

class StatusBeforeStepping
    : public StatusQueries,
      public ::testing::WithParamInterface<std::tuple<StatusQuery, std::string>> {};

// The state is checked before the kind, so even a pair that could be answered after initialization
// is refused here, and the log shows neither the kind nor its message.
TEST_P(StatusBeforeStepping, IsRefused) {
    const auto& [query, state] = GetParam();
    for (int kind : statusKinds) {
        fmi2Component c = instanceIn(state);
        const Answer a = query.ask(fmi, c, static_cast<fmi2StatusKind>(kind), true);
        EXPECT_EQ(a.status, fmi2Error) << kind;
        EXPECT_FALSE(a.written) << kind;
        EXPECT_EQ(host.log, (std::vector<LogEntry>{illegal(query.name)})) << kind;
        expectErrorState(c);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StatusBeforeStepping,
                         ::testing::Combine(::testing::ValuesIn(statusQueries),
                                            ::testing::Values("stateInstantiated",
                                                              "stateInitializationMode",
                                                              "stateEventMode")),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) + std::get<1>(p.param);
                         });

// The start time until a step completes, then the end of the last step,
// wherever its communication point lay.
TEST_F(Stepping, LastSuccessfulTimeIsTheEndOfTheLastAcceptedStep) {
    struct Step {
        fmi2Real point;
        fmi2Real size;
    };
    // The points jump forwards and backwards, and the sizes range from tiny to huge. With a start
    // time of 2.5 the first three reads give 2.5, 0.5 and 0.75: the first step moves the time
    // back, because its end is 0 + 0.5 whatever the start was.
    const Step steps[] = {{0.0, 0.5}, {0.5, 0.25}, {10.0, 1e-9}, {-3.0, 1e300}, {0.1, 0.2}};
    for (std::optional<fmi2Real> start : {std::optional<fmi2Real>{}, std::optional<fmi2Real>{2.5},
                                          std::optional<fmi2Real>{-3.0}}) {
        fmi2Component c = ready(fmi2True, start);
        // Without a set-up call the time is expected to start at 0.
        fmi2Real expected = start.value_or(0.0);
        for (const Step& s : steps) {
            fmi2Real time = -1.0;
            host.clear();
            EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
            EXPECT_EQ(time, expected) << "before the step from " << s.point;
            EXPECT_TRUE(host.log.empty());
            ASSERT_EQ(fmi.fmi2DoStep(c, s.point, s.size, fmi2True), fmi2OK);
            // Formed from the same two doubles as in the library's step, so the comparison can be
            // exact and needs no tolerance.
            expected = s.point + s.size;
        }
    }
}

TEST_F(Stepping, TerminatedIsFalseAfterStepsAndInStateTerminated) {
    fmi2Component c = ready();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(step(c), fmi2OK);
    // 7 is not a value the query gives, so reading fmi2False shows that it was written. It is
    // preset again before the second query for the same reason.
    fmi2Boolean terminated = 7;
    host.clear();
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2False);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    // Drops what fmi2Terminate logged, so the empty log at the end speaks for the query alone.
    host.clear();
    terminated = 7;
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2False);
    EXPECT_TRUE(host.log.empty());
}

// ---------------------------------------------------------------------------
// fmi2CancelStep and the derivative exchange

class CancelStep : public Stepping,
                   public ::testing::WithParamInterface<std::tuple<std::string, bool>> {};

TEST_P(CancelStep, IsAlwaysRefusedAndSoIsTheNextStep) {
    const auto& [state, logging] = GetParam();
    fmi2Component c = instanceIn(state, logging);
    // In this state a step is taken first, so that the cancellation is refused even when there is
    // a completed step behind it. In the other states a step would itself be refused and change
    // the state before the call under test.
    if (state == "stateStepComplete") {
        ASSERT_EQ(step(c), fmi2OK);
        host.clear();
    }
    EXPECT_EQ(fmi.fmi2CancelStep(c), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2CancelStep")}));
    EXPECT_EQ(step(c), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2CancelStep"), illegal("fmi2DoStep")}));
    expectErrorState(c);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelStep,
                         ::testing::Combine(::testing::ValuesIn(reachableStates),
                                            ::testing::Bool()),
                         [](const auto& p) {
                             return std::get<0>(p.param) + loggingLabel(std::get<1>(p.param));
                         });

// Permitted does not mean successful: both functions answer fmi2Error either way. What differs is
// the log, whether outputs are zero-filled, and whether the instance keeps its state or enters
// stateError.
struct DerivativeCase {
    const char* state;
    bool inputsPermitted;
    bool outputsPermitted;
};

void PrintTo(const DerivativeCase& d, std::ostream* os) { *os << d.state; }

class Derivatives
    : public Stepping,
      public ::testing::WithParamInterface<std::tuple<DerivativeCase, bool>> {};

// A permitted call is logged with its count, reported as ignored, and leaves the state alone, so a
// second call can follow on the same instance. A call in the wrong state ends the case early,
// because the instance is then in stateError.
TEST_P(Derivatives, InputDerivativesAreIgnored) {
    const auto& [d, logging] = GetParam();
    fmi2Component c = instanceIn(d.state, logging);
    const fmi2ValueReference vr[] = {vrLevel};
    const fmi2Integer order[] = {1};
    const fmi2Real value[] = {4.0};
    EXPECT_EQ(fmi.fmi2SetRealInputDerivatives(c, vr, 1, order, value), fmi2Error);
    if (!d.inputsPermitted) {
        EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2SetRealInputDerivatives")}));
        expectErrorState(c);
        return;
    }
    // The arrays are not looked at, so null ones are no different.
    EXPECT_EQ(fmi.fmi2SetRealInputDerivatives(c, nullptr, 2, nullptr, nullptr), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {trace("fmi2SetRealInputDerivatives: nvr= 1"),
                                           error(inputDerivativesIgnored),
                                           trace("fmi2SetRealInputDerivatives: nvr= 2"),
                                           error(inputDerivativesIgnored)}));
    // Despite two fmi2Error answers the instance is still where it started, so a host may carry on
    // after them.
    expectInState(c, d.state);
}

TEST_P(Derivatives, OutputDerivativesAreZeroFilled) {
    const auto& [d, logging] = GetParam();
    fmi2Component c = instanceIn(d.state, logging);
    const fmi2ValueReference vr[] = {vrSwitchOutput, vrSwitchOutput, vrSwitchOutput};
    const fmi2Integer order[] = {1, 1, 1};
    // One element more than the three asked for: the last 7 must survive, which catches a fill
    // that runs too far.
    fmi2Real value[] = {7.0, 7.0, 7.0, 7.0};
    EXPECT_EQ(fmi.fmi2GetRealOutputDerivatives(c, vr, 3, order, value), fmi2Error);
    if (!d.outputsPermitted) {
        // The state is checked before the fill, so a call in the wrong state writes nothing.
        EXPECT_THAT(value, ::testing::Each(7.0));
        EXPECT_EQ(host.log, ifLogged(logging, {illegal("fmi2GetRealOutputDerivatives")}));
        expectErrorState(c);
        return;
    }
    EXPECT_THAT(value, ::testing::ElementsAre(0.0, 0.0, 0.0, 7.0));
    // A count of 0 fills nothing, even when the array is there.
    fmi2Real untouched[] = {7.0};
    EXPECT_EQ(fmi.fmi2GetRealOutputDerivatives(c, nullptr, 0, nullptr, untouched), fmi2Error);
    EXPECT_EQ(untouched[0], 7.0);
    // A null array with a count of 3 must be neither written nor reported as a null argument: the
    // answer and the messages are the same as before.
    EXPECT_EQ(fmi.fmi2GetRealOutputDerivatives(c, nullptr, 3, nullptr, nullptr), fmi2Error);
    EXPECT_EQ(host.log, ifLogged(logging, {trace("fmi2GetRealOutputDerivatives: nvr= 3"),
                                           error(outputDerivativesIgnored),
                                           trace("fmi2GetRealOutputDerivatives: nvr= 0"),
                                           error(outputDerivativesIgnored),
                                           trace("fmi2GetRealOutputDerivatives: nvr= 3"),
                                           error(outputDerivativesIgnored)}));
    expectInState(c, d.state);
}

// The two functions are permitted in different states, and only stateStepComplete permits both.
// Outputs may be asked for even in stateError, so there the fmi2Error answer comes with zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, Derivatives,
    ::testing::Combine(::testing::Values(DerivativeCase{"stateInstantiated", true, false},
                                         DerivativeCase{"stateInitializationMode", true, false},
                                         DerivativeCase{"stateEventMode", false, false},
                                         DerivativeCase{"stateStepComplete", true, true},
                                         DerivativeCase{"stateTerminated", false, true},
                                         DerivativeCase{"stateError", false, true}),
                       ::testing::Bool()),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).state) + loggingLabel(std::get<1>(p.param));
    });

// The value pointers handed to the status queries are valid, so it is the null instance that is
// refused. The kinds include both ones the query answers and ones it does not. The derivative
// array keeps its 7, so the refusal comes before the zero fill.
TEST_F(Stepping, ANullInstanceIsRefusedSilently) {
    fmi2Status status = fmi2OK;
    fmi2Real real = 0.0;
    fmi2Integer integer = 0;
    fmi2Boolean boolean = 0;
    fmi2String string = nullptr;
    fmi2Real derivatives[1] = {7.0};
    const fmi2Status results[] = {
        fmi.fmi2DoStep(nullptr, 0.0, 0.5, fmi2False),
        fmi.fmi2CancelStep(nullptr),
        fmi.fmi2GetStatus(nullptr, fmi2DoStepStatus, &status),
        fmi.fmi2GetRealStatus(nullptr, fmi2LastSuccessfulTime, &real),
        fmi.fmi2GetRealStatus(nullptr, fmi2DoStepStatus, &real),
        fmi.fmi2GetIntegerStatus(nullptr, fmi2DoStepStatus, &integer),
        fmi.fmi2GetBooleanStatus(nullptr, fmi2Terminated, &boolean),
        fmi.fmi2GetBooleanStatus(nullptr, fmi2DoStepStatus, &boolean),
        fmi.fmi2GetStringStatus(nullptr, fmi2DoStepStatus, &string),
        fmi.fmi2SetRealInputDerivatives(nullptr, nullptr, 0, nullptr, nullptr),
        fmi.fmi2GetRealOutputDerivatives(nullptr, nullptr, 1, nullptr, derivatives),
    };
    EXPECT_THAT(results, ::testing::Each(fmi2Error));
    EXPECT_EQ(derivatives[0], 7.0);
    EXPECT_TRUE(host.log.empty());
}

// ---------------------------------------------------------------------------
// The step's contract with the model's step hook, seen through the probe

// Probe variables (tests/probe_model.cpp).
constexpr fmi2ValueReference probeStatus = 0;       // integer: the hook's result
// Value references are counted separately for each type, so integer 0, boolean 0 and real 0 are
// three different variables.
constexpr fmi2ValueReference probeTerminate = 0;    // boolean: request termination
constexpr fmi2ValueReference probePoint = 0;        // real: last communication point
constexpr fmi2ValueReference probeSize = 1;         // real: last step size
constexpr fmi2ValueReference probeNoSetPrior = 1;   // boolean: last noSetFMUState...
// fmi2Boolean is an int in the FMI headers, so a boolean variable can hold a count above 1. The
// tests depend on the getter handing such a number out unchanged.
constexpr fmi2ValueReference probeStepCalls = 2;    // boolean: calls of the hook
constexpr fmi2ValueReference probeRecomputes = 3;   // boolean: calls of calculateValues

// The helpers work the same on the probe, but the variables mean something else: here a test
// writes the hook's next answer into the variables and reads back what the hook noted down.
class Hook : public Stepping {
protected:
    Hook() : Stepping(probeLibrary()) {}

    // An instance whose hook has asked to stop, now in stateStepFailed.
    fmi2Component failed(fmi2Boolean loggingOn = fmi2True) {
        fmi2Component c = ready(loggingOn, startTime);
        setBoolean(c, probeTerminate, fmi2True);
        // The hook's status is not touched and stays fmi2OK; only then does the termination
        // request decide the answer, giving fmi2Discard. No step has completed, so the time is
        // still startTime.
        EXPECT_EQ(step(c), fmi2Discard);
        host.clear();
        return c;
    }
};

class HookArguments : public Hook, public ::testing::WithParamInterface<StepArguments> {};

// The flag values 2 and -1 must arrive as they are, although the call log prints both as fmi2True.
// The call count of 1 shows that the step was not split into several.
TEST_P(HookArguments, ReachTheHookUnchanged) {
    const StepArguments& a = GetParam();
    fmi2Component c = ready(fmi2False);
    ASSERT_EQ(fmi.fmi2DoStep(c, a.point, a.size, a.noSetPrior), fmi2OK);
    EXPECT_EQ(real(c, probePoint), a.point);
    EXPECT_EQ(real(c, probeSize), a.size);
    EXPECT_EQ(boolean(c, probeNoSetPrior), a.noSetPrior);
    EXPECT_EQ(boolean(c, probeStepCalls), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, HookArguments, ::testing::ValuesIn(stepArguments), ByLabel());

// Two kinds of refusal follow the three good steps: first a size of 0, then a call in the
// stateError this leaves behind. The counter has to stay at 3 through both, and it can still be
// read in stateError.
TEST_F(Hook, RunsOncePerAcceptedStepAndNeverForARefusedOne) {
    fmi2Component c = ready(fmi2False);
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(step(c), fmi2OK);
        EXPECT_EQ(boolean(c, probeStepCalls), i);
    }
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 0.0, fmi2False), fmi2Error);
    EXPECT_EQ(boolean(c, probeStepCalls), 3);
    EXPECT_EQ(step(c), fmi2Error);
    EXPECT_EQ(boolean(c, probeStepCalls), 3);
}

TEST_F(Hook, AStepLeavesTheRecomputeFlagAlone) {
    fmi2Component c = ready(fmi2False);
    // The baseline is read before the step, so recomputation due to initialization is already in
    // it and is not blamed on the step.
    const fmi2Boolean afterInitialization = boolean(c, probeRecomputes);
    ASSERT_EQ(step(c), fmi2OK);
    EXPECT_EQ(boolean(c, probeRecomputes), afterInitialization);
    // The counter-check: after a write the next read must see exactly one more recomputation.
    // Without it a counter that never moved would pass the comparison above.
    setReal(c, 3, 1.0);
    EXPECT_EQ(boolean(c, probeRecomputes), afterInitialization + 1)
        << "a write no longer shows in the counter";
}

std::string statusLabel(fmi2Status status) {
    // Indexed by the status itself, so the names must stay in the order of the fmi2Status values,
    // from fmi2OK at 0 to fmi2Pending at 5.
    static const char* const names[] = {"OK", "Warning", "Discard", "Error", "Fatal", "Pending"};
    return names[status];
}

class HookStatus
    : public Hook,
      public ::testing::WithParamInterface<std::tuple<fmi2Status, bool>> {};

// The hook's status comes back before any termination request is looked at.
TEST_P(HookStatus, IsReturnedUnchanged) {
    // fmi2OK is not among the statuses because only that answer lets the termination request
    // count. With any listed status the log holds the call alone, even when termination was
    // requested too.
    const auto& [status, terminate] = GetParam();
    fmi2Component c = ready();
    setInteger(c, probeStatus, status);
    setBoolean(c, probeTerminate, terminate);
    host.clear();
    EXPECT_EQ(step(c), status);
    EXPECT_THAT(host.log, ::testing::ElementsAre(trace(plainStepLog)));
    EXPECT_EQ(boolean(c, probeStepCalls), 1);
    // Accepted only in stateStepComplete of the states a step can leave.
    setInteger(c, probeStatus, fmi2OK);
    setBoolean(c, probeTerminate, fmi2False);
    EXPECT_EQ(step(c), fmi2OK);
}

INSTANTIATE_TEST_SUITE_P(Cases, HookStatus,
                         ::testing::Combine(::testing::Values(fmi2Warning, fmi2Discard,
                                                              fmi2Error, fmi2Fatal, fmi2Pending),
                                            ::testing::Bool()),
                         [](const auto& p) {
                             return statusLabel(std::get<0>(p.param)) +
                                    (std::get<1>(p.param) ? "WithTermination" : "");
                         });

struct TerminationLogging {
    const char* label;
    fmi2Boolean loggingOn;
    std::vector<fmi2String> categories;  // empty: all switches follow loggingOn
    bool callLogged;
    bool terminationLogged;
};

class Termination : public Hook, public ::testing::WithParamInterface<TerminationLogging> {};

// The termination message is sent under logAll, so enabling only logFmiCall hides it. Enabling
// only logAll shows the call log as well. What is logged must not affect the result: each case
// ends with fmi2Discard and fmi2Terminated answering true.
TEST_P(Termination, GivesDiscardAndStateStepFailed) {
    const TerminationLogging& t = GetParam();
    fmi2Component c = ready(fmi2True, startTime);
    setBoolean(c, probeTerminate, fmi2True);
    // Switched only after the instance is ready and the request is set, because the helpers expect
    // their calls to succeed in the same way in each case. With no categories the count is 0, so
    // the pointer from data() is not meant to be followed.
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, t.loggingOn, t.categories.size(), t.categories.data()),
              fmi2OK);
    host.clear();
    EXPECT_EQ(step(c), fmi2Discard);
    std::vector<LogEntry> expected;
    if (t.callLogged)
        expected.push_back(trace(plainStepLog));
    if (t.terminationLogged)
        expected.push_back(
            host.entry(fmi2Discard, "logAll", "fmi2DoStep: model requested termination at t=2.5"));
    EXPECT_EQ(host.log, expected);
    // Preset to the opposite of the expected answer, so the query has to write it.
    fmi2Boolean terminated = fmi2False;
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2True);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Termination,
    ::testing::Values(TerminationLogging{"EverythingOn", fmi2True, {}, true, true},
                      TerminationLogging{"OnlyLogAll", fmi2True, {"logAll"}, true, true},
                      TerminationLogging{"OnlyLogFmiCall", fmi2True, {"logFmiCall"}, true, false},
                      TerminationLogging{"OnlyLogError", fmi2True, {"logError"}, false, false},
                      TerminationLogging{"EverythingOff", fmi2False, {}, false, false}),
    ByLabel());

// Only a step that answers fmi2OK moves the time: a failing hook and a
// termination request leave it at the end of the last step that completed,
// which the termination message shows.
TEST_F(Hook, AStepThatDoesNotCompleteLeavesTheTime) {
    // The first step ends at 9 + 0.5 = 9.5. The later ones start there and would end at 10, so a
    // time that moved by mistake would show.
    fmi2Component c = ready(fmi2True, startTime);
    ASSERT_EQ(fmi.fmi2DoStep(c, 9.0, 0.5, fmi2False), fmi2OK);
    const auto lastSuccessfulTime = [&] {
        fmi2Real time = -1.0;
        EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
        return time;
    };
    for (fmi2Status failing : {fmi2Warning, fmi2Discard, fmi2Error}) {
        setInteger(c, probeStatus, failing);
        EXPECT_EQ(fmi.fmi2DoStep(c, 9.5, 0.5, fmi2False), failing);
        EXPECT_EQ(lastSuccessfulTime(), 9.5) << "after a hook answering " << failing;
    }
    // The status has to be fmi2OK again, otherwise the step would return it and never look at the
    // request.
    setInteger(c, probeStatus, fmi2OK);
    setBoolean(c, probeTerminate, fmi2True);
    host.clear();
    EXPECT_EQ(fmi.fmi2DoStep(c, 9.5, 0.5, fmi2False), fmi2Discard);
    // An ASSERT, because the next line reads the second entry and would run past the end of a
    // shorter log.
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].text, "fmi2DoStep: model requested termination at t=9.5");
    EXPECT_EQ(lastSuccessfulTime(), 9.5);
}

TEST_F(Hook, TheTerminationMessageShowsTheStartTimeBeforeAnyStep) {
    // No start time and no completed step, so the message shows 0 and not the 9 passed to the
    // step.
    fmi2Component c = ready();
    setBoolean(c, probeTerminate, fmi2True);
    host.clear();
    EXPECT_EQ(fmi.fmi2DoStep(c, 9.0, 0.5, fmi2False), fmi2Discard);
    ASSERT_EQ(host.log.size(), 2u);
    EXPECT_EQ(host.log[1].text, "fmi2DoStep: model requested termination at t=0");
}

// The calls run on one instance in stateStepFailed, so each also shows that the one before it did
// not change the state. The log is cleared only in failed(), and the last comparison lists the
// entries in call order; the two answered queries add none.
TEST_F(Hook, AfterTerminationStatusQueriesDerivativesAndTerminateAreAccepted) {
    fmi2Component c = failed();
    fmi2Boolean terminated = fmi2False;
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    EXPECT_EQ(terminated, fmi2True);
    fmi2Real time = -1.0;
    EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    EXPECT_EQ(time, startTime);
    EXPECT_TRUE(host.log.empty());
    fmi2Status status = fmi2Fatal;
    EXPECT_EQ(fmi.fmi2GetStatus(c, fmi2DoStepStatus, &status), fmi2Discard);
    EXPECT_EQ(status, fmi2Fatal);
    fmi2Real derivative[] = {7.0};
    EXPECT_EQ(fmi.fmi2GetRealOutputDerivatives(c, nullptr, 1, nullptr, derivative), fmi2Error);
    EXPECT_EQ(derivative[0], 0.0);
    EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    EXPECT_EQ(host.log,
              (std::vector<LogEntry>{
                  trace("fmi2GetStatus: fmi2StatusKind = fmi2DoStepStatus"),
                  error("fmi2GetStatus" + *kindMessage(fmi2DoStepStatus)),
                  trace("fmi2GetRealOutputDerivatives: nvr= 1"), error(outputDerivativesIgnored),
                  trace("fmi2Terminate")}));
}

// The probe's own variables survive a reset (its start-value hook only
// counts), so the request shows again only once the hook runs again.
TEST_F(Hook, AResetClearsTheTerminationRequest) {
    fmi2Component c = failed();
    // A reset instance has to go through initialization again before the status query and the step
    // are accepted.
    ASSERT_EQ(fmi.fmi2Reset(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    fmi2Boolean terminated = -1;
    EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
    // The query reads the request the instance recorded, not the probe's variable. The variable is
    // still set, as the fmi2Discard of the next step shows.
    EXPECT_EQ(terminated, fmi2False);
    EXPECT_EQ(step(c), fmi2Discard);
}

TEST_F(Hook, AfterTerminationAStepIsRefused) {
    fmi2Component c = failed();
    EXPECT_EQ(step(c), fmi2Error);
    EXPECT_EQ(host.log, (std::vector<LogEntry>{illegal("fmi2DoStep")}));
    // The one call is the step made in failed(); the refused one does not reach the hook.
    EXPECT_EQ(boolean(c, probeStepCalls), 1);
    expectErrorState(c);
}

// ---------------------------------------------------------------------------
// A whole run

class Run : public Stepping, public ::testing::WithParamInterface<bool> {};

// The level follows a triangle wave from 0 to 3 and back in steps of 1/8, so
// it meets both thresholds exactly: rising, the switch is on from 2 up;
// falling, it stays on down to just above 1.
TEST_P(Run, AThousandStepsFollowTheWave) {
    const bool logging = GetParam();
    // Does not use ready(), because the switch is set up here during initialization mode, and
    // because the log must keep the entries from the very first call.
    fmi2Component c = instantiate(logging);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 1.0), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    setSwitch(c, 2.0, 1.0, 0.0);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    constexpr int period = 48;
    constexpr fmi2Real stepSize = 0.001;
    int switchedOn = 0;
    fmi2Boolean previous = off;
    for (int k = 0; k < 1000; ++k) {
        const int phase = k % period;
        const bool rising = phase < period / 2;
        // Rising covers phases 0 to 23 and levels 0 to 2.875; phase 24 gives 0.125 * (48 - 24) =
        // 3, and phase 47 gives 0.125. Multiples of 1/8 are exact in binary, so 2.0 at phase 16
        // and 1.0 at phase 40 meet the thresholds without rounding.
        const fmi2Real level = 0.125 * (rising ? phase : period - phase);
        setReal(c, vrLevel, level);
        // The point is computed from k and not summed up, so rounding errors do not build up over
        // the run.
        ASSERT_EQ(fmi.fmi2DoStep(c, k * stepSize, stepSize, fmi2True), fmi2OK) << k;
        // Follows from the wave alone, without a memory of its own: falling, the switch was turned
        // on earlier and stays on while the level is above 1, so phase 39 at 1.125 is on and phase
        // 40 is off.
        const fmi2Boolean expected = (rising ? level >= 2.0 : level > 1.0) ? on : off;
        const fmi2Boolean now = output(c);
        ASSERT_EQ(now, expected) << "step " << k << ", level " << level;
        switchedOn += now && !previous;
        previous = now;
    }
    // The switch turns on once per period, at phase 16. 1000 steps are 20 full periods and 40
    // further steps, and those reach phase 16 as well: 20 + 1 = 21.
    EXPECT_EQ(switchedOn, 21);
    fmi2Real time = -1.0;
    EXPECT_EQ(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time), fmi2OK);
    // Written as the same sum the last step makes, from the point 999 * stepSize, and not as 1.0,
    // since rounding could make the two differ.
    EXPECT_EQ(time, 999 * stepSize + stepSize);
    ASSERT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    // Freed within the test so that the host's block count and the log entry of the release itself
    // can be checked.
    fmi.fmi2FreeInstance(c);
    forget(c);
    EXPECT_EQ(host.liveBlocks(), 0u);
    if (!logging) {
        EXPECT_TRUE(host.log.empty());
        return;
    }
    // The log was never cleared, so this covers the whole life of the instance: not one call may
    // have logged anything but fmi2OK.
    for (const LogEntry& e : host.log)
        EXPECT_EQ(e.status, fmi2OK) << e;
    EXPECT_EQ(host.log.back(), trace("fmi2FreeInstance"));
}

INSTANTIATE_TEST_SUITE_P(Logging, Run, ::testing::Bool(),
                         [](const auto& p) { return loggingLabel(p.param); });

}  // namespace
