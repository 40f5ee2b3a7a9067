// The run function as a sweep calls it, without the program around it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "runner/fmu/fmu.h"
#include "runner/run/input_signal.h"
#include "runner/run/run.h"
#include "runner/run/sampled_inputs.h"
#include "runner/run/schedule.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The run function as a sweep calls it: one opened FMU, an instance run,
// reset and run again, a fresh instance, rows taken by a sink of its own.
class CollectedRows : public RowSink {
public:
    void begin(std::span<const ScalarVariable* const> outputs) override {
        for (const ScalarVariable* output : outputs)
            names.push_back(output->name);
    }
    void row(const ResultsRow& row) override { rows.push_back({row.time, static_cast<double>(row.numbers[0].integer)}); }
    std::vector<std::string> names;
    std::vector<std::pair<double, double>> rows;
};

class CollectedMessages : public Logger {
public:
    void message(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// brimgate.fmu is an FMU of FMI 2.0: instances of its binding.
using Instance = fmi2::Instance;
const fmi2::Library& libraryOf(const LoadedFmu& fmu) { return std::get<fmi2::Library>(fmu.binding()); }

TEST(RunFunction, GivesTheSameRowsAfterResetAndOnAFreshInstance) {
    const LoadedFmu fmu(BRIMGATE_FMU);
    const ModelDescription& description = fmu.description();
    RunSettings settings;
    settings.experiment = {0.0, 2.0, 0.25, std::nullopt};
    settings.startValues = {{description.find("upperThreshold"), realNumber(2.0), {}},
                           {description.find("lowerThreshold"), realNumber(1.0), {}}};
    // Up over the upper threshold and back under the lower one, so that a
    // run ends with the switch off, as it began.
    settings.inputs = std::make_shared<const InputSignals>(
        std::vector<double>{0.0, 1.0, 2.0},
        std::vector<InputSignals::Column>{{description.find("level"), true, {0.0, 3.0, 0.0}}});
    const std::atomic<int> go{0};
    CollectedMessages messages;
    const auto once = [&](Instance& instance) {
        CollectedRows rows;
        const RunOutcome outcome = run(fmu, instance, settings, rows, go);
        EXPECT_EQ(outcome.kind, RunOutcome::Kind::Completed) << outcome.message;
        EXPECT_EQ(outcome.endTime, 2.0);
        EXPECT_THAT(rows.names, ElementsAre("switchOutput"));
        return rows.rows;
    };
    Instance instance(libraryOf(fmu), messages);
    const auto first = once(instance);
    EXPECT_THAT(first, ::testing::SizeIs(9));
    EXPECT_THAT(first, ::testing::Contains(std::pair(1.0, 1.0)));

    CollectedRows ignored;
    EXPECT_EQ(run(fmu, instance, settings, ignored, go).kind, RunOutcome::Kind::Refused)
        << "a terminated instance is run again without a reset";
    EXPECT_EQ(instance.reset(), Status::Ok);
    EXPECT_EQ(once(instance), first);
    Instance fresh(libraryOf(fmu), messages);
    EXPECT_EQ(once(fresh), first);
    EXPECT_THAT(messages.lines, IsEmpty());
}

// A sweep's runs take their inputs sampled once; a run that samples them
// itself, and one whose sweep kept none (beyond the cap), give its rows.
TEST(RunFunction, GivesTheSameRowsWithTheInputsSampledOnceForASweep) {
    const LoadedFmu fmu(BRIMGATE_FMU);
    const ModelDescription& description = fmu.description();
    RunSettings settings;
    settings.experiment = {0.0, 2.0, 0.25, std::nullopt};
    settings.startValues = {{description.find("lowerThreshold"), realNumber(1.0), {}}};
    // The level jumps between points (at 0.3) and on one (at 1); the upper
    // threshold, held, changes between points (at 1.6).
    settings.inputs = std::make_shared<const InputSignals>(
        std::vector<double>{0.0, 0.3, 0.3, 1.0, 1.0, 1.6, 2.0},
        std::vector<InputSignals::Column>{{description.find("level"), true, {0.0, 0.5, 3.0, 2.0, 0.0, 1.9, 1.9}},
                                          {description.find("upperThreshold"), false, {2.0, 2.0, 2.0, 2.0, 2.0, 1.8, 1.8}}});
    const std::atomic<int> go{0};
    CollectedMessages messages;
    Instance instance(libraryOf(fmu), messages);
    const auto rowsOf = [&](const RunSettings& these) {
        CollectedRows rows;
        const RunOutcome outcome = run(fmu, instance, these, rows, go);
        EXPECT_EQ(outcome.kind, RunOutcome::Kind::Completed) << outcome.message;
        EXPECT_EQ(instance.reset(), Status::Ok);
        return rows.rows;
    };
    const auto own = rowsOf(settings);
    EXPECT_THAT(own, ::testing::Contains(std::pair(0.3, 0.0)));
    EXPECT_THAT(own, ::testing::Contains(std::pair(0.5, 1.0)));
    EXPECT_THAT(own, ::testing::Contains(std::pair(1.75, 1.0)));
    for (const size_t cap : {size_t{1000}, size_t{0}}) {
        RunSettings sweeps = settings;
        sweeps.sampledInputs = std::make_shared<const SampledInputs>(settings, true, cap);
        EXPECT_EQ(rowsOf(sweeps), own) << "cap " << cap;
    }
    EXPECT_THAT(messages.lines, IsEmpty());
}

TEST(RunFunction, StopsAtTheNextStepWhenInterrupted) {
    const LoadedFmu fmu(BRIMGATE_FMU);
    RunSettings settings;
    settings.experiment = {0.0, 1e9, 1.0, std::nullopt};
    const std::atomic<int> stop{SIGTERM};
    CollectedMessages messages;
    CollectedRows rows;
    Instance instance(libraryOf(fmu), messages);
    const RunOutcome outcome = run(fmu, instance, settings, rows, stop);
    EXPECT_EQ(outcome.kind, RunOutcome::Kind::Interrupted);
    EXPECT_EQ(outcome.endTime, 0.0);
    EXPECT_THAT(rows.rows, ElementsAre(std::pair(0.0, 0.0)));
}

// The summary's sink as a run meets it: the extremes of the one output,
// lent to the run's loop of usual steps (lends), or kept row by row, which
// takes the general loop.
class KeptExtremes : public RowSink {
public:
    explicit KeptExtremes(bool lends) : lends_(lends) {}
    void begin(std::span<const ScalarVariable* const>) override {}
    void row(const ResultsRow& row) override {
        kept.keep(row.numbers[0].integer);
        ++rows;
    }
    bool lendExtremes(IntegerExtremes& extremes) const override {
        if (lends_)
            extremes = kept;
        return lends_;
    }
    void takeExtremes(const IntegerExtremes& extremes) override {
        kept = extremes;
        ++takes;
    }
    IntegerExtremes kept;
    int rows = 0;   // through row()
    int takes = 0;  // of the usual steps' rows
private:
    bool lends_;
};

// Interrupts the run at its first report of progress, which comes after its
// first step.
class InterruptingLogger : public Logger {
public:
    explicit InterruptingLogger(std::atomic<int>& interrupt) : interrupt_(interrupt) {}
    void message(const std::string& line) override { lines.push_back(line); }
    void progress(double, double, double) override { interrupt_ = SIGINT; }
    std::vector<std::string> lines;

private:
    std::atomic<int>& interrupt_;
};

// A sweep's run whose sink lends it the output's extremes takes its usual
// steps in a loop of its own, between the input events (where the general
// loop takes the steps to and from the event's point) and up to an
// interrupt: the same outcome, at the same time, and the same extremes as
// through the general loop.
TEST(RunFunction, EndsTheSameThroughTheUsualStepsAsThroughTheGeneralLoop) {
    const LoadedFmu fmu(BRIMGATE_FMU);
    const ModelDescription& description = fmu.description();
    RunSettings settings;
    settings.experiment = {0.0, 2.0, 0.25, std::nullopt};
    settings.startValues = {{description.find("lowerThreshold"), realNumber(1.0), {}}};
    for (const bool interrupted : {false, true}) {
        SCOPED_TRACE(interrupted ? "interrupted" : "to the stop time");
        // The level jumps between points (at 0.3, but for the interrupted run,
        // whose second step is then a usual one too) and on one (at 1); the
        // upper threshold changes between points (at 1.6).
        const double jump = interrupted ? 0.0 : 0.3;
        settings.inputs = std::make_shared<const InputSignals>(
            std::vector<double>{0.0, jump, jump, 1.0, 1.0, 1.6, 2.0},
            std::vector<InputSignals::Column>{
                {description.find("level"), true, {0.0, 0.5, 3.0, 2.0, 0.0, 1.9, 1.9}},
                {description.find("upperThreshold"), false, {2.0, 2.0, 2.0, 2.0, 2.0, 1.8, 1.8}}});
        settings.sampledInputs = std::make_shared<const SampledInputs>(settings, true, 1000);
        const auto through = [&](bool lends) {
            std::atomic<int> interrupt{0};
            InterruptingLogger messages(interrupt);
            CollectedMessages quiet;
            Instance instance(libraryOf(fmu), interrupted ? static_cast<Logger&>(messages) : quiet);
            KeptExtremes sink(lends);
            const RunOutcome outcome = run(fmu, instance, settings, sink, interrupt);
            return std::pair(outcome, sink);
        };
        const auto [usual, usualSink] = through(true);
        const auto [general, generalSink] = through(false);
        EXPECT_EQ(usual.kind, interrupted ? RunOutcome::Kind::Interrupted : RunOutcome::Kind::Completed);
        EXPECT_EQ(usual.kind, general.kind);
        EXPECT_EQ(usual.endTime, general.endTime);
        EXPECT_EQ(usual.message, general.message);
        EXPECT_EQ(usual.endTime, interrupted ? 0.25 : 2.0);
        EXPECT_EQ(usualSink.kept.last, generalSink.kept.last);
        EXPECT_EQ(usualSink.kept.least, generalSink.kept.least);
        EXPECT_EQ(usualSink.kept.greatest, generalSink.kept.greatest);
        EXPECT_EQ(generalSink.takes, 0);
        // The usual steps ran: once up to the interrupt; else before the
        // event at 0.3 and between the events, the general loop taking the
        // steps to and from each event's point and the last step.
        EXPECT_EQ(usualSink.takes, interrupted ? 1 : 2);
        EXPECT_LT(usualSink.rows, generalSink.rows);
    }
}

// The regular steps a schedule has ahead, which a run's usual steps take
// (run.cpp), are the full steps with a row that next() gives from there, as
// many as it gives one after another; advance() leaves the schedule where
// those calls of next() leave it.
TEST(Schedule, HasAheadTheFullStepsWithARowThatNextGivesAndAdvancesOverThem) {
    struct Case {
        const char* label;
        Experiment experiment;
        double outputInterval;
        bool variableSteps;
        std::vector<double> events;
        uint64_t usualSteps;  // of the whole run
    };
    const Case cases[] = {
        // All but the last, which reaches the stop time.
        {"OnTheGrid", {0.0, 2.0, 0.25, std::nullopt}, 0.0, true, {}, 7},
        // Not past an event, nor from its point to the next regular one.
        {"BetweenEvents", {0.0, 2.0, 0.25, std::nullopt}, 0.0, true, {0.3, 1.6}, 5},
        {"EventsOfFixedStepsAreNoPoints", {0.0, 2.0, 0.25, std::nullopt}, 0.0, false, {0.3, 1.6}, 7},
        {"BeforeAShortLastStep", {0.0, 1.1, 0.25, std::nullopt}, 0.0, true, {}, 4},
        {"NoneWithAnOutputInterval", {0.0, 2.0, 0.25, std::nullopt}, 0.5, true, {}, 0},
        {"NoneOfOneStep", {0.0, 0.25, 0.25, std::nullopt}, 0.0, true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Schedule schedule(c.experiment, c.outputInterval, c.variableSteps, c.events);
        uint64_t usual = 0;
        for (;;) {
            const Schedule::RegularSteps ahead = schedule.regularStepsAhead();
            Schedule advanced = schedule;
            advanced.advance(ahead.steps);
            Schedule::Step step{};
            double time = ahead.time;
            for (uint64_t i = 0; i < ahead.steps; ++i) {
                ASSERT_TRUE(schedule.next(step));
                EXPECT_EQ(step.time, time);
                EXPECT_EQ(step.size, c.experiment.stepSize);
                EXPECT_EQ(step.end, ahead.point(ahead.from + i + 1));
                EXPECT_TRUE(step.row);
                time = step.end;
            }
            usual += ahead.steps;
            Schedule::Step next{}, afterAdvance{};
            const bool more = schedule.next(next);
            ASSERT_EQ(advanced.next(afterAdvance), more);
            if (!more)
                break;
            EXPECT_EQ(afterAdvance.time, next.time);
            EXPECT_EQ(afterAdvance.size, next.size);
            EXPECT_EQ(afterAdvance.end, next.end);
            EXPECT_EQ(afterAdvance.row, next.row);
        }
        EXPECT_EQ(usual, c.usualSteps);
    }
}

}  // namespace
