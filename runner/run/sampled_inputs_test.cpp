// The inputs sampled once for the runs of a sweep against the signals that
// each run samples itself: the same values, bit for bit, at every step of
// the run's schedule, and nothing kept beyond the cap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/run/input_signal.h"
#include "runner/run/sampled_inputs.h"
#include "runner/run/schedule.h"

namespace {

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An interpolated column that jumps at 0.5 (on the grid) and at 0.3
// (between points), and a held column that changes between points at 0.6
// and on the grid at 1.
std::shared_ptr<const InputSignals> signals() {
    return std::make_shared<const InputSignals>(
        std::vector<double>{0.0, 0.3, 0.3, 0.5, 0.5, 0.6, 1.0, 1.7},
        std::vector<InputSignals::Column>{
            {nullptr, true, {0.0, 0.7, 2.5, 3.0, -1.0, 0.25, 1.0 / 3.0, 4.0}},
            {nullptr, false, {1.0, 1.0, 1.0, 1.0, 1.0, 2.0, 5.0, 5.0}}});
}

RunSettings settingsOf(double start, double stop, double step, double outputInterval = 0.0) {
    RunSettings settings;
    settings.experiment = {start, stop, step, std::nullopt};
    settings.outputInterval = outputInterval;
    settings.inputs = signals();
    return settings;
}

struct Course {
    const char* label;
    RunSettings settings;
    bool variableSteps;
};

TEST(SampledInputs, GiveTheSignalsValuesAtTheStartOfEveryStep) {
    const Course courses[] = {
        {"variable steps, points at the events", settingsOf(0.0, 2.0, 0.25), true},
        {"fixed steps", settingsOf(0.0, 2.0, 0.25), false},
        {"an off-grid stop, a shorter last step", settingsOf(0.1, 1.95, 0.2), true},
        {"an output interval", settingsOf(0.0, 2.0, 0.25, 0.5), true},
    };
    for (const Course& course : courses) {
        SCOPED_TRACE(course.label);
        const Experiment& experiment = course.settings.experiment;
        const SampledInputs sampled(course.settings, course.variableSteps, 1000);
        const std::vector<double> events =
            course.settings.inputs->events(experiment.startTime, experiment.stopTime, experiment.stepSize);
        EXPECT_EQ(sampled.events(), events);

        Schedule schedule(experiment, course.settings.outputInterval, course.variableSteps, events);
        InputSignals::Sampler sampler(*course.settings.inputs, experiment.stepSize);
        size_t cursor = 0;
        size_t steps = 0;
        Schedule::Step step{};
        while (schedule.next(step)) {
            double expected[2];
            sampler.sample(step.time, InputSignals::Side::From, expected);
            const double* values = sampled.from(step.time, cursor);
            ASSERT_NE(values, nullptr) << "at " << step.time;
            EXPECT_TRUE(sameBits(values[0], expected[0])) << "at " << step.time << ": " << values[0];
            EXPECT_TRUE(sameBits(values[1], expected[1])) << "at " << step.time << ": " << values[1];
            ++steps;
        }
        EXPECT_EQ(steps, schedule.steps());
        EXPECT_GE(steps, 8u);
    }
}

TEST(SampledInputs, AreNotKeptBeyondTheCapButTheEventsAre) {
    const RunSettings settings = settingsOf(0.0, 2.0, 0.25);
    const SampledInputs whole(settings, true, 3 * 10);  // 10 steps: their times and 2 columns
    const SampledInputs over(settings, true, 3 * 10 - 1);
    size_t cursor = 0;
    EXPECT_NE(whole.from(0.0, cursor), nullptr);
    cursor = 0;
    EXPECT_EQ(over.from(0.0, cursor), nullptr);
    EXPECT_EQ(over.from(0.25, cursor), nullptr);
    EXPECT_EQ(over.events(), whole.events());
    EXPECT_FALSE(over.events().empty());
}

// A run that leaves the course (an FMU returning early, an event placed by
// the FMU) samples the times it alone meets and finds the others again.
TEST(SampledInputs, GiveNothingOffTheCourseAndFindItAgain) {
    const SampledInputs sampled(settingsOf(0.0, 2.0, 0.25), true, 1000);
    size_t cursor = 0;
    const double* first = sampled.from(0.0, cursor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sampled.from(0.1, cursor), nullptr);
    EXPECT_EQ(sampled.from(0.0, cursor), nullptr) << "a time before the cursor";
    const double* later = sampled.from(0.75, cursor);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later[1], 2.0);
    EXPECT_EQ(sampled.from(3.0, cursor), nullptr) << "a time after the last step";
    EXPECT_EQ(sampled.from(3.5, cursor), nullptr);
}

}  // namespace
