#include "runner/run/run.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/run/input_signal.h"
#include "runner/run/schedule.h"
#include "runner/run/times.h"

namespace {

bool passed(fmi2Status status) { return status == fmi2OK || status == fmi2Warning; }

std::string at(double time) { return "at t = " + formatNumber(time); }

// A list of variables that is written or read at once: one FMI call per type,
// each value in its place in the list.
class VariableSet {
public:
    explicit VariableSet(const std::vector<const ScalarVariable*>& variables) {
        for (size_t i = 0; i < variables.size(); ++i) {
            Group& group = groupOf(variables[i]->kind());
            group.variables.push_back(variables[i]);
            group.vrs.push_back(variables[i]->valueReference);
            group.slots.push_back(i);
        }
        reals_.resize(real_.vrs.size());
        integers_.resize(integer_.vrs.size());
        booleans_.resize(boolean_.vrs.size());
        strings_.resize(string_.vrs.size());
    }

    // Variable i gets numbers[i] (texts are set apart). The status of the
    // first call that does not pass, with `call` naming it; else fmi2OK.
    fmi2Status set(Instance& instance, const double* numbers, std::string& call) {
        if (!real_.vrs.empty()) {
            for (size_t k = 0; k < real_.slots.size(); ++k)
                reals_[k] = numbers[real_.slots[k]];
            const fmi2Status status = instance.setReal(real_.vrs.data(), real_.vrs.size(), reals_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2SetReal", real_, call);
        }
        if (!integer_.vrs.empty()) {
            for (size_t k = 0; k < integer_.slots.size(); ++k)
                integers_[k] = static_cast<fmi2Integer>(numbers[integer_.slots[k]]);
            const fmi2Status status =
                instance.setInteger(integer_.vrs.data(), integer_.vrs.size(), integers_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2SetInteger", integer_, call);
        }
        if (!boolean_.vrs.empty()) {
            for (size_t k = 0; k < boolean_.slots.size(); ++k)
                booleans_[k] = numbers[boolean_.slots[k]] != 0.0 ? fmi2True : fmi2False;
            const fmi2Status status =
                instance.setBoolean(boolean_.vrs.data(), boolean_.vrs.size(), booleans_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2SetBoolean", boolean_, call);
        }
        return fmi2OK;
    }

    // numbers[i] or texts[i] becomes variable i's value.
    fmi2Status get(Instance& instance, double* numbers, fmi2String* texts, std::string& call) {
        if (!real_.vrs.empty()) {
            const fmi2Status status = instance.getReal(real_.vrs.data(), real_.vrs.size(), reals_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2GetReal", real_, call);
            for (size_t k = 0; k < real_.slots.size(); ++k)
                numbers[real_.slots[k]] = reals_[k];
        }
        if (!integer_.vrs.empty()) {
            const fmi2Status status =
                instance.getInteger(integer_.vrs.data(), integer_.vrs.size(), integers_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2GetInteger", integer_, call);
            for (size_t k = 0; k < integer_.slots.size(); ++k)
                numbers[integer_.slots[k]] = integers_[k];
        }
        if (!boolean_.vrs.empty()) {
            const fmi2Status status =
                instance.getBoolean(boolean_.vrs.data(), boolean_.vrs.size(), booleans_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2GetBoolean", boolean_, call);
            for (size_t k = 0; k < boolean_.slots.size(); ++k)
                numbers[boolean_.slots[k]] = booleans_[k] != fmi2False ? 1.0 : 0.0;
        }
        if (!string_.vrs.empty()) {
            const fmi2Status status = instance.getString(string_.vrs.data(), string_.vrs.size(), strings_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, "fmi2GetString", string_, call);
            for (size_t k = 0; k < string_.slots.size(); ++k)
                texts[string_.slots[k]] = strings_[k] ? strings_[k] : "";
        }
        return fmi2OK;
    }

private:
    struct Group {
        std::vector<const ScalarVariable*> variables;
        std::vector<fmi2ValueReference> vrs;
        std::vector<size_t> slots;
    };

    Group& groupOf(ValueKind kind) {
        Group* const groups[] = {&real_, &integer_, &boolean_, &string_};  // by ValueKind
        return *groups[static_cast<size_t>(kind)];
    }

    static fmi2Status named(fmi2Status status, const char* function, const Group& group, std::string& call) {
        call = function;
        call += '(';
        for (size_t k = 0; k < group.variables.size(); ++k)
            call += (k ? ", " : "") + group.variables[k]->name;
        call += ')';
        return status;
    }

    Group real_, integer_, boolean_, string_;
    std::vector<fmi2Real> reals_;
    std::vector<fmi2Integer> integers_;
    std::vector<fmi2Boolean> booleans_;
    std::vector<fmi2String> strings_;
};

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
                "fmi2SetupExperiment", "before initialization");
        require(instance_.enterInitializationMode(), "fmi2EnterInitializationMode", "before initialization");
        setStartValues(true, "in Initialization Mode " + at(start));
        setInputs(start, true);
        require(instance_.exitInitializationMode(), "fmi2ExitInitializationMode", at(start));
        sink_.begin(outputList_);
        writeRow(start);

        Heartbeat heartbeat;
        Schedule::Step step{};
        while (schedule_.next(step)) {
            if (interrupt.load(std::memory_order_relaxed) != 0) [[unlikely]]
                return {RunOutcome::Kind::Interrupted, lastRow_, "interrupted " + at(step.time)};
            setInputs(step.time, false);
            const fmi2Status status = instance_.doStep(step.time, step.size);
            if (!passed(status)) [[unlikely]]
                return stepFailed(status, step);
            if (step.row)
                writeRow(step.end);
            if (heartbeat.beat()) [[unlikely]] {
                instance_.logger().progress(step.end, start, experiment.stopTime);
                sink_.flush();
            }
        }
        require(instance_.terminate(), "fmi2Terminate", "at the end of the run");
        sink_.finish();
        return {RunOutcome::Kind::Completed, lastRow_, {}};
    }

    void require(fmi2Status status, const std::string& call, const std::string& when) {
        if (!passed(status))
            throw RunError(call + " returned " + statusName(status) + " " + when);
    }

    void setUpLogging() {
        const ModelDescription& description = instance_.description();
        const LogSettings& log = settings_.logging;
        MessageFilter filter;
        std::vector<std::string> asked;
        fmi2Status status;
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
        require(status, "fmi2SetDebugLogging", "before initialization");
        instance_.setMessageFilter(std::move(filter));
    }

    // Inputs in Initialization Mode, everything else before it: the standard
    // allows inputs to be set from Initialization Mode on only.
    void setStartValues(bool inputs, const std::string& when) {
        for (const StartValue& start : settings_.startValues) {
            const ScalarVariable& variable = *start.variable;
            if ((variable.causality == Causality::Input) != inputs)
                continue;
            const fmi2ValueReference vr = variable.valueReference;
            fmi2Status status;
            const char* function;
            switch (variable.kind()) {
            case ValueKind::Real:
                function = "fmi2SetReal";
                status = instance_.setReal(&vr, 1, &start.number);
                break;
            case ValueKind::Integer: {
                function = "fmi2SetInteger";
                const auto value = static_cast<fmi2Integer>(start.number);
                status = instance_.setInteger(&vr, 1, &value);
                break;
            }
            case ValueKind::Boolean: {
                function = "fmi2SetBoolean";
                const fmi2Boolean value = start.number != 0.0 ? fmi2True : fmi2False;
                status = instance_.setBoolean(&vr, 1, &value);
                break;
            }
            default: {
                function = "fmi2SetString";
                const fmi2String value = start.text.c_str();
                status = instance_.setString(&vr, 1, &value);
                break;
            }
            }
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
        const fmi2Status status = inputs_->set(instance_, inputValues_.data(), call);
        if (!passed(status)) [[unlikely]]
            require(status, call, (initializing ? "in Initialization Mode " : "") + at(time));
    }

    void writeRow(double time) {
        std::string call;
        const fmi2Status status = outputs_.get(instance_, numbers_.data(), texts_.data(), call);
        if (!passed(status)) [[unlikely]]
            require(status, call, at(time));
        sink_.row({time, numbers_, texts_});
        lastRow_ = time;
    }

    RunOutcome stepFailed(fmi2Status status, const Schedule::Step& step) {
        const std::string when = at(step.time) + " with the step size " + formatNumber(step.size);
        fmi2Boolean terminated = fmi2False;
        if (status != fmi2Discard || !passed(instance_.getBooleanStatus(fmi2Terminated, terminated)) ||
            terminated == fmi2False) {
            const std::string why = status == fmi2Discard ? ", and the FMU does not ask to terminate" : "";
            throw RunError("fmi2DoStep returned " + std::string(statusName(status)) + " " + when + why);
        }
        // The FMU may have gone part of the way; it cannot have gone back or past the step.
        fmi2Real reached = step.time;
        if (!passed(instance_.getRealStatus(fmi2LastSuccessfulTime, reached)) || !(reached >= step.time))
            reached = step.time;
        reached = std::min(reached, step.end);
        if (!sameTime(reached, lastRow_, settings_.experiment.stepSize))
            writeRow(reached);
        require(instance_.terminate(), "fmi2Terminate", at(reached));
        sink_.finish();
        return {RunOutcome::Kind::Terminated, lastRow_,
                "the FMU asked to end the run " + at(lastRow_) + " (fmi2DoStep returned fmi2Discard " + when +
                    ")"};
    }

    Instance& instance_;
    const RunSettings& settings_;
    Schedule schedule_;
    RowSink& sink_;
    std::vector<const ScalarVariable*> outputList_;
    VariableSet outputs_;
    std::vector<double> numbers_;
    std::vector<fmi2String> texts_;
    std::optional<VariableSet> inputs_;
    std::optional<InputSignals::Sampler> sampler_;
    std::vector<double> inputValues_;
    double lastRow_;
};

}  // namespace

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
    if (instance.phase() != Instance::Phase::Instantiated)
        return {RunOutcome::Kind::Refused, experiment.startTime, "the instance is not in the instantiated state"};
    return Run(instance, settings, std::move(*schedule), sink).go(interrupt);
}
