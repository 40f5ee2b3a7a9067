// The life of an instance: the states each call moves it to, and
// fmi3Reset, which gives a fresh instance from any state but keeps the log
// switches.
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class Lifecycle : public Fmi3Test {
protected:
    // The values a run leaves that a fresh instance does not have.
    void dirty(fmi3Instance instance) {
        ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 3.0, true, 10.0),
                  fmi3OK);
        const fmi3ValueReference text = vr::spareString;
        const fmi3String value = "left over";
        ASSERT_EQ(fmi.fmi3SetString(instance, &text, 1, &value, 1), fmi3OK);
        ASSERT_EQ(setFloat64(instance, vr::upperThreshold, 0.5), fmi3OK);
        ASSERT_EQ(setBoolean(instance, vr::spareBoolean3, true), fmi3OK);
        ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        ASSERT_EQ(setFloat64(instance, vr::level, 1.0), fmi3OK);
        ASSERT_EQ(doStep(instance, 3.0, 1.0), fmi3OK);
    }

    void expectFresh(fmi3Instance instance) {
        // Instantiated: a step is out of sequence; initialisation may start
        // anew, at another start time and with no stop time.
        EXPECT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, false, 0.0),
                  fmi3OK);
        double time = -1.0, upper = -1.0;
        EXPECT_EQ(getFloat64(instance, vr::time, time), fmi3OK);
        EXPECT_EQ(getFloat64(instance, vr::upperThreshold, upper), fmi3OK);
        EXPECT_EQ(time, 0.0);
        EXPECT_EQ(upper, 0.0);
        bool flag = true, output = true;
        EXPECT_EQ(getBoolean(instance, vr::spareBoolean3, flag), fmi3OK);
        EXPECT_EQ(getBoolean(instance, vr::switchOutput, output), fmi3OK);
        EXPECT_FALSE(flag);
        EXPECT_FALSE(output);
        const fmi3ValueReference text = vr::spareString;
        fmi3String value = nullptr;
        EXPECT_EQ(fmi.fmi3GetString(instance, &text, 1, &value, 1), fmi3OK);
        EXPECT_STREQ(value, "");
        EXPECT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        // The first step is at the new start time; the old stop time is gone.
        EXPECT_EQ(doStep(instance, 0.0, 100.0), fmi3OK);
    }
};

TEST_F(Lifecycle, ARunMovesThroughTheStates) {
    fmi3Instance instance = instantiate();
    EXPECT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3Error);  // not yet
    instance = instantiate();
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, false, 0.0), fmi3OK);
    EXPECT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, false, 0.0),
              fmi3Error);
    instance = instanceIn(State::initializationMode);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
    EXPECT_EQ(doStep(instance, 0.0, 1.0), fmi3OK);  // Step Mode
    ASSERT_EQ(fmi.fmi3Terminate(instance), fmi3OK);
    expectTerminated(instance);
}

// From every state, fmi3Reset gives an instance as
// fmi3InstantiateCoSimulation leaves one.
TEST_F(Lifecycle, ResetGivesAFreshInstanceFromEveryState) {
    for (State state : everyState) {
        fmi3Instance instance = instantiate();
        dirty(instance);
        ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
        driveTo(instance, state);
        ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK) << nameOf(state);
        expectFresh(instance);
    }
    // From Terminated reached by an error too.
    fmi3Instance instance = instantiate();
    dirty(instance);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3Error);
    ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
    expectFresh(instance);
}

// The log switches are the host's settings, made once for an instance it
// reuses.
TEST_F(Lifecycle, ResetKeepsTheLogSwitches) {
    fmi3Instance instance = instantiate();
    const fmi3String trace[] = {"logFmiCall"};
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, false, 1, trace), fmi3OK);
    dirty(instance);
    ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
    host.clear();
    dirty(instance);
    EXPECT_THAT(host.textsOf("logFmiCall"), IsEmpty());
    EXPECT_THAT(host.textsOf("logEvents"),
                ElementsAre("fmi3DoStep: switchOutput turned on at t = 4"));

    fmi3Instance silent = instantiate(false);
    dirty(silent);
    ASSERT_EQ(fmi.fmi3Reset(silent), fmi3OK);
    host.clear();
    dirty(silent);
    EXPECT_EQ(fmi.fmi3Terminate(silent), fmi3OK);
    EXPECT_EQ(fmi.fmi3Terminate(silent), fmi3Error);
    EXPECT_THAT(host.log, IsEmpty());
}

// A second run through fmi3Reset gives the first run's results.
TEST_F(Lifecycle, ARunAfterResetRepeatsTheFirst) {
    fmi3Instance instance = instantiate(false);
    std::vector<std::vector<bool>> runs;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, true, 2.0), fmi3OK);
        ASSERT_EQ(setFloat64(instance, vr::upperThreshold, 0.7), fmi3OK);
        ASSERT_EQ(setFloat64(instance, vr::lowerThreshold, 0.3), fmi3OK);
        ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
        std::vector<bool> outputs;
        for (int k = 0; k < 20; ++k) {
            ASSERT_EQ(setFloat64(instance, vr::level, (k % 7) / 6.0), fmi3OK);
            ASSERT_EQ(doStep(instance, k * 0.1, 0.1), fmi3OK);
            bool output = false;
            ASSERT_EQ(getBoolean(instance, vr::switchOutput, output), fmi3OK);
            outputs.push_back(output);
        }
        ASSERT_EQ(fmi.fmi3Terminate(instance), fmi3OK);
        ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
        runs.push_back(outputs);
    }
    EXPECT_EQ(runs[0], runs[1]);
    EXPECT_THAT(runs[0], ::testing::Contains(true));
}

}  // namespace
