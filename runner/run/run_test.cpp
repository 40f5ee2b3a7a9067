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
    settings.startValues = {{description.find("lowerThreshold"), 1.0, {}}};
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

}  // namespace
