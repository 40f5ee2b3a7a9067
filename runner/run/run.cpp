#include "runner/run/run.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "runner/fmu/fmu.h"
#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/run/input_signal.h"
#include "runner/run/schedule.h"
#include "runner/run/times.h"

namespace {

std::string at(double time) { return "at t = " + formatNumber(time); }

// True about every 20 ms of work, without reading the clock at every step:
// the number of calls between two readings doubles while they come quicker
// and halves while they come slower.
class Heartbeat {
public:
    bool beat() {
        if (--countdown_ != 0) [[likely]]
            return false;
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = now - last_;
        if (elapsed < std::chrono::milliseconds(10) && stride_ < (uint64_t{1} << 24))
            stride_ *= 2;
        else if (elapsed > std::chrono::milliseconds(40) && stride_ > 1)
            stride_ /= 2;
        countdown_ = stride_;
        last_ = now;
        return true;
    }

private:
    uint64_t stride_ = 1;
    uint64_t countdown_ = 1;
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

const char* const errorCategories[] = {"logStatusError", "logStatusFatal", "logError"};

bool declared(const ModelDescription& description, const std::string& category) {
    return std::find(description.logCategories.begin(), description.logCategories.end(), category) !=
           description.logCategories.end();
}

template <FmuInstance Instance>
class Run {
public:
    Run(Instance& instance, const RunSettings& settings, Schedule schedule, RowSink& sink)
        : instance_(instance),
          settings_(settings),
          schedule_(std::move(schedule)),
          sink_(sink),
          outputList_(outputsOf(instance.description())),
          outputs_(outputList_),
          numbers_(outputList_.size()),
          texts_(outputList_.size(), ""),
          lastRow_(settings.experiment.startTime) {
        if (settings.inputs) {
            std::vector<const ScalarVariable*> columns;
            for (const InputSignals::Column& column : settings.inputs->columns())
                columns.push_back(column.variable);
            inputs_.emplace(columns);
            inputValues_.resize(columns.size());
            sampler_.emplace(*settings.inputs, settings.experiment.stepSize);
        }
    }

    RunOutcome go(const std::atomic<int>& interrupt) {
        try {
            return steps(interrupt);
        } catch (const RunError& error) {
            return {RunOutcome::Kind::Failed, lastRow_, error.what()};
        }
    }

private:
    RunOutcome steps(const std::atomic<int>& interrupt) {
        const Experiment& experiment = settings_.experiment;
        const double start = experiment.startTime;
        setUpLogging();
        setStartValues(false, "before initialization");
        require(instance_.setupExperiment(experiment.tolerance.has_value(), experiment.tolerance.value_or(0.0),
                                          start, experiment.stopTime),
                Call::SetupExperiment, "before initialization");
        require(instance_.enterInitializationMode(), Call::EnterInitializationMode, "before initialization");
        setStartValues(true, "in Initialization Mode " + at(start));
        setInputs(start, true);
        require(instance_.exitInitializationMode(), Call::ExitInitializationMode, at(start));
        sink_.begin(outputList_);
        writeRow(start);

        Heartbeat heartbeat;
        Schedule::Step step{};
        while (schedule_.next(step)) {
            if (interrupt.load(std::memory_order_relaxed) != 0) [[unlikely]]
                return {RunOutcome::Kind::Interrupted, lastRow_, "interrupted " + at(step.time)};
            setInputs(step.time, false);
            const Status status = instance_.doStep(step.time, step.size);
            if (!passed(status)) [[unlikely]]
                return stepFailed(status, step);
            if (step.row)
                writeRow(step.end);
            if (heartbeat.beat()) [[unlikely]] {
                instance_.logger().progress(step.end, start, experiment.stopTime);
                sink_.flush();
            }
        }
        require(instance_.terminate(), Call::Terminate, "at the end of the run");
        sink_.finish();
        return {RunOutcome::Kind::Completed, lastRow_, {}};
    }

    void require(Status status, const std::string& call, const std::string& when) {
        if (!passed(status))
            throw RunError(call + " returned " + Instance::statusName(status) + " " + when);
    }
    void require(Status status, Call call, const std::string& when) {
        require(status, Instance::callName(call), when);
    }

    void setUpLogging() {
        const ModelDescription& description = instance_.description();
        const LogSettings& log = settings_.logging;
        MessageFilter filter;
        std::vector<std::string> asked;
        Status status;
        if (log.all) {
            filter.everything = true;
            status = instance_.setDebugLogging(true, {});
        } else {
            if (!log.quiet)
                for (const char* category : errorCategories)
                    if (declared(description, category))
                        asked.emplace_back(category);
            const bool errorsUndeclared = !log.quiet && asked.empty();
            for (const std::string& category : log.categories)
                if (std::find(asked.begin(), asked.end(), category) == asked.end())
                    asked.push_back(category);
            if (errorsUndeclared) {
                // Every category on, and only errors and what was asked for shown.
                filter.categories = log.categories;
                status = instance_.setDebugLogging(true, {});
            } else {
                filter.everything = true;
                status = instance_.setDebugLogging(!asked.empty(), asked);
            }
        }
        require(status, Call::SetDebugLogging, "before initialization");
        instance_.setMessageFilter(std::move(filter));
    }

    // Each start value in the state its binding sets it in.
    void setStartValues(bool initializationMode, const std::string& when) {
        for (const StartValue& start : settings_.startValues) {
            const ScalarVariable& variable = *start.variable;
            if (Instance::setInInitializationMode(variable) != initializationMode)
                continue;
            const char* function = "";
            const Status status = instance_.setValue(variable, start.number, start.text, function);
            require(status, std::string(function) + "(" + variable.name + ")", when);
        }
    }

    // The values just before `time` in Initialization Mode, else those from it on.
    void setInputs(double time, bool initializing) {
        if (!inputs_)
            return;
        sampler_->sample(time, initializing ? InputSignals::Side::Before : InputSignals::Side::From,
                         inputValues_.data());
        std::string call;
        const Status status = inputs_->set(instance_, inputValues_.data(), call);
        if (!passed(status)) [[unlikely]]
            require(status, call, (initializing ? "in Initialization Mode " : "") + at(time));
    }

    void writeRow(double time) {
        std::string call;
        const Status status = outputs_.get(instance_, numbers_.data(), texts_.data(), call);
        if (!passed(status)) [[unlikely]]
            require(status, call, at(time));
        sink_.row({time, numbers_, texts_});
        lastRow_ = time;
    }

    RunOutcome stepFailed(Status status, const Schedule::Step& step) {
        const std::string when = at(step.time) + " with the step size " + formatNumber(step.size);
        const std::string stepReturned = std::string(Instance::callName(Call::DoStep)) + " returned " +
                                         Instance::statusName(status) + " " + when;
        bool terminated = false;
        if (status != Status::Discard || !passed(instance_.terminationAsked(terminated)) || !terminated) {
            const std::string why = status == Status::Discard ? ", and the FMU does not ask to terminate" : "";
            throw RunError(stepReturned + why);
        }
        // The FMU may have gone part of the way; it cannot have gone back or past the step.
        double reached = step.time;
        if (!passed(instance_.lastSuccessfulTime(reached)) || !(reached >= step.time))
            reached = step.time;
        reached = std::min(reached, step.end);
        if (!sameTime(reached, lastRow_, settings_.experiment.stepSize))
            writeRow(reached);
        require(instance_.terminate(), Call::Terminate, at(reached));
        sink_.finish();
        return {RunOutcome::Kind::Terminated, lastRow_, "the FMU asked to end the run " + at(lastRow_) + " (" +
                                                            stepReturned + ")"};
    }

    Instance& instance_;
    const RunSettings& settings_;
    Schedule schedule_;
    RowSink& sink_;
    std::vector<const ScalarVariable*> outputList_;
    typename Instance::Values outputs_;
    std::vector<double> numbers_;
    std::vector<const char*> texts_;
    std::optional<typename Instance::Values> inputs_;
    std::optional<InputSignals::Sampler> sampler_;
    std::vector<double> inputValues_;
    double lastRow_;
};

}  // namespace

template <FmuInstance Instance>
RunOutcome run(const LoadedFmu& fmu, Instance& instance, const RunSettings& settings, RowSink& sink,
               const std::atomic<int>& interrupt) {
    const Experiment& experiment = settings.experiment;
    std::optional<Schedule> schedule;
    try {
        schedule.emplace(experiment, settings.outputInterval,
                         fmu.description().canHandleVariableCommunicationStepSize,
                         settings.inputs ? settings.inputs->events(experiment.startTime, experiment.stopTime,
                                                                   experiment.stepSize)
                                         : std::vector<double>());
    } catch (const UsageError& error) {
        return {RunOutcome::Kind::Refused, experiment.startTime, error.what()};
    }
    if (instance.phase() != Phase::Instantiated)
        return {RunOutcome::Kind::Refused, experiment.startTime, "the instance is not in the instantiated state"};
    return Run<Instance>(instance, settings, std::move(*schedule), sink).go(interrupt);
}

template RunOutcome run(const LoadedFmu&, fmi2::Instance&, const RunSettings&, RowSink&, const std::atomic<int>&);
