#include "runner/run/run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "runner/fmu/fmu.h"
#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/run/input_signal.h"
#include "runner/run/sampled_inputs.h"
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

// Early returns without progress one after another, and rounds of
// fmi3UpdateDiscreteStates at one time, that a run takes before it calls
// the FMU stuck rather than hang.
constexpr int maxStalls = 100;
constexpr int maxRounds = 1000;

template <FmuInstance Instance>
class Run {
public:
    Run(Instance& instance, const RunSettings& settings, Schedule schedule, std::vector<double> inputEvents,
        RowSink& sink)
        : instance_(instance),
          settings_(settings),
          schedule_(std::move(schedule)),
          inputEvents_(std::move(inputEvents)),
          sink_(sink),
          outputList_(outputsOf(instance.description())),
          outputs_(outputList_),
          numbers_(outputList_.size()),
          texts_(outputList_.size(), ""),
          row_{0.0, numbers_, texts_},
          sampled_(settings.sampledInputs.get()),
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

    // row_ sees numbers_ and texts_ of this object.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    RunOutcome go(const std::atomic<int>& interrupt) {
        try {
            return steps(interrupt);
        } catch (const RunError& error) {
            return {RunOutcome::Kind::Failed, lastRow_, error.what()};
        }
    }

private:
    static constexpr bool hasEventMode = EventModeInstance<Instance>;
    using Side = InputSignals::Side;

    RunOutcome steps(const std::atomic<int>& interrupt) {
        const Experiment& experiment = settings_.experiment;
        const double start = experiment.startTime;
        setUpLogging();
        setStartValues(false);
        if (!Instance::inputsInInitializationMode)
            setInputs(start, Side::Before, "before initialization ");
        require(instance_.setupExperiment(experiment.tolerance.has_value(), experiment.tolerance.value_or(0.0),
                                          start, experiment.stopTime),
                Call::SetupExperiment, "before initialization");
        require(instance_.enterInitializationMode(), Call::EnterInitializationMode, "before initialization");
        setStartValues(true);
        if (Instance::inputsInInitializationMode)
            setInputs(start, Side::Before, "in Initialization Mode ");
        if (const Status exited = instance_.exitInitializationMode(); !passed(exited))
            require(exited, Call::ExitInitializationMode, at(start));
        sink_.begin(outputList_);
        // With Event Mode, initialization ends in it: the start's row comes
        // once the discrete states are settled.
        if (eventModeUsed()) {
            if (std::optional<RunOutcome> ended = eventMode(start, true, true))
                return *ended;
        } else {
            writeRow(start);
        }

        Heartbeat heartbeat;
        const std::optional<StepCalls> usual = usualCalls();
        Schedule::Step step{};
        for (;;) {
            if (usual)
                if (const Schedule::RegularSteps ahead = schedule_.regularStepsAhead(); ahead.steps != 0)
                    if (std::optional<RunOutcome> ended = usualSteps(*usual, ahead, interrupt, heartbeat))
                        return *ended;
            if (!schedule_.next(step))
                break;
            if (interrupt.load(std::memory_order_relaxed) != 0) [[unlikely]]
                return {RunOutcome::Kind::Interrupted, lastRow_, "interrupted " + at(step.time)};
            if (!inputsSetInEventMode())
                setInputs(step.time, Side::From, "");
            StepReport report;
            const Status status = instance_.doStep(step.time, step.size, report);
            if (!passed(status)) [[unlikely]]
                return stepFailed(status, step);
            if (raised(report)) [[unlikely]] {
                if (std::optional<RunOutcome> ended = unusualStep(step, report))
                    return *ended;
            } else {
                if (step.row)
                    writeRow(step.end);
                if (eventModeUsed() && !schedule_.finished() && eventDue(step.end))
                    if (std::optional<RunOutcome> ended = eventMode(step.end, step.row, false))
                        return *ended;
            }
            if (heartbeat.beat()) [[unlikely]]
                progress(step.end);
        }
        require(instance_.terminate(), Call::Terminate, "at the end of the run");
        sink_.finish();
        return {RunOutcome::Kind::Completed, lastRow_, {}};
    }

    // Whether a step that passed asks for more than its row.
    static bool raised(const StepReport& report) {
        return report.earlyReturn || report.eventHandlingNeeded || report.terminateSimulation;
    }

    [[gnu::cold]] void progress(double time) {
        instance_.logger().progress(time, settings_.experiment.startTime, settings_.experiment.stopTime);
        sink_.flush();
    }

    using StepCalls = typename Instance::StepCalls;

    // The calls of the usual steps (usualSteps), where the run has their
    // shape: no Event Mode, a row at every point, the inputs sampled for a
    // sweep and the outputs kept as their extremes only, the lists as
    // StepCalls takes them.
    std::optional<StepCalls> usualCalls() {
        IntegerExtremes extremes;
        if (eventModeUsed() || !schedule_.rowAtEveryPoint() || !inputs_ || !sampled_ ||
            !sink_.lendExtremes(extremes))
            return std::nullopt;
        return StepCalls::of(instance_, *inputs_, outputs_);
    }

    // The regular steps `ahead` of a run of the usual shape (usualCalls), by
    // the general loop's rules (the interrupt, the inputs from the time on,
    // the step, its row, the progress) with the calls, the time, the sampled
    // inputs' cursor and the output's extremes in locals: the compiler reads
    // the general loop's objects again after every call into the FMU, which
    // might have written them, and that was most of what a sweep's step cost
    // beyond the FMU's own (bench/run_bench). Nothing of these locals is
    // handed by address, for the same reason. A warning goes on as after OK;
    // any other answer, or a step that raised a flag, goes to the general
    // loop's own handling, the run's state put back first, and the general
    // loop takes the run on from there.
    [[gnu::noinline]] std::optional<RunOutcome> usualSteps(const StepCalls calls, const Schedule::RegularSteps ahead,
                                                           const std::atomic<int>& interrupt, Heartbeat& heartbeat) {
        const SampledInputs& sampled = *sampled_;
        size_t cursor = sampledCursor_;
        IntegerExtremes extremes = lentExtremes();  // a copy, whose address is never taken
        double time = ahead.time;
        uint64_t done = 0;  // steps taken with their row
        for (; done < ahead.steps; ++done) {
            const double end = ahead.point(ahead.from + done + 1);
            if (interrupt.load(std::memory_order_relaxed) != 0) [[unlikely]] {
                putBack(done + 1, cursor, done, extremes, time);
                return RunOutcome{RunOutcome::Kind::Interrupted, lastRow_, "interrupted " + at(time)};
            }
            const double* values = sampled.from(time, cursor);
            if (!values) [[unlikely]]
                values = sample(time, Side::From);
            if (const Status set = calls.set(values, failedCall_); !passed(set)) [[unlikely]] {
                putBack(done + 1, cursor, done, extremes, time);
                valuesFailed(set, "", time);
            }
            Status status = Status::Ok;
            StepReport report;
            if (!calls.doStep(time, ahead.stepSize, status, report)) [[unlikely]] {
                if (!passed(status) || raised(report)) {
                    putBack(done + 1, cursor, done, extremes, time);
                    return stepHandedOver({time, ahead.stepSize, end, true}, status, report, heartbeat);
                }
            }
            std::int64_t value = 0;
            if (const Status got = calls.get(value, failedCall_); !passed(got)) [[unlikely]] {
                putBack(done + 1, cursor, done, extremes, time);
                valuesFailed(got, "", end);
            }
            extremes.keep(value);
            time = end;
            if (heartbeat.beat()) [[unlikely]]
                progress(end);
        }
        putBack(done, cursor, done, extremes, time);
        return std::nullopt;
    }

    // A new object rather than `lent`, whose address the sink saw: the
    // caller's copy then stays out of memory.
    IntegerExtremes lentExtremes() const {
        IntegerExtremes lent;
        sink_.lendExtremes(lent);
        return {lent.last, lent.least, lent.greatest};
    }

    // The state of usualSteps where the general loop has it: the schedule as
    // `steps` calls of next() leave it, the cursor, and `rows` rows, the
    // last at `time`, in the sink.
    void putBack(uint64_t steps, size_t cursor, uint64_t rows, IntegerExtremes extremes, double time) {
        schedule_.advance(steps);
        sampledCursor_ = cursor;
        if (rows != 0) {
            sink_.takeExtremes(extremes);
            lastRow_ = time;
        }
    }

    // A step of usualSteps that did not pass or raised a flag, taken on as
    // the general loop takes it.
    [[gnu::cold]] std::optional<RunOutcome> stepHandedOver(const Schedule::Step step, Status status,
                                                             const StepReport report, Heartbeat& heartbeat) {
        if (!passed(status))
            return stepFailed(status, step);
        std::optional<RunOutcome> ended = unusualStep(step, report);
        if (!ended && heartbeat.beat())
            progress(step.end);
        return ended;
    }

    void require(Status status, const std::string& call, const std::string& when) {
        if (!passed(status))
            throw RunError(call + " returned " + Instance::statusName(status) + " " + when);
    }
    void require(Status status, Call call, const std::string& when) {
        require(status, Instance::callName(call), when);
    }
    // The same with a text for `when`, made into a message only for a failure.
    void require(Status status, Call call, const char* when) {
        if (!passed(status)) [[unlikely]]
            require(status, Instance::callName(call), std::string(when));
    }

    // Fixed at instantiation; false, as the compiler knows, for a version
    // without Event Mode.
    bool eventModeUsed() const {
        if constexpr (hasEventMode)
            return instance_.eventModeUsed();
        else
            return false;
    }
    // Whether Event Mode set the inputs for the step from where it was;
    // asking clears it.
    bool inputsSetInEventMode() {
        if constexpr (hasEventMode)
            return std::exchange(inputsSet_, false);
        else
            return false;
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

    // Each start value in the state its binding sets it in; the message of
    // a refusal is made only then.
    void setStartValues(bool initializationMode) {
        for (const StartValue& start : settings_.startValues) {
            const ScalarVariable& variable = *start.variable;
            if (Instance::setInInitializationMode(variable) != initializationMode)
                continue;
            const char* function = "";
            const Status status = instance_.setValue(variable, start.number, start.text, function);
            if (!passed(status)) [[unlikely]]
                require(status, std::string(function) + "(" + variable.name + ")",
                        initializationMode ? "in Initialization Mode " + at(settings_.experiment.startTime)
                                           : std::string("before initialization"));
        }
    }

    // The input file's values at `time`, the left limit (Before) or from it
    // on (From); `where` says in which state, for a message. Those from a
    // time on are sampled once for all the runs of a sweep where they can
    // be. This and writeRow are inline in the loop of the steps, where their
    // calls and saved registers were a twelfth of a sweep's step
    // (bench/run_bench).
    [[gnu::always_inline]] void setInputs(double time, Side side, const char* where) {
        if (!inputs_)
            return;
        const double* values = sampled_ && side == Side::From ? sampled_->from(time, sampledCursor_) : nullptr;
        if (!values)
            values = sample(time, side);
        const Status status = inputs_->set(instance_, values, failedCall_);
        if (!passed(status)) [[unlikely]]
            valuesFailed(status, where, time);
    }

    // Out of line: the steps of a sweep mostly find their values sampled already.
    [[gnu::noinline]] const double* sample(double time, Side side) {
        sampler_->sample(time, side, inputValues_.data());
        return inputValues_.data();
    }

    [[gnu::always_inline]] void writeRow(double time) {
        const Status status = outputs_.get(instance_, numbers_.data(), texts_.data(), failedCall_);
        if (!passed(status)) [[unlikely]]
            valuesFailed(status, "", time);
        row_.time = time;
        sink_.row(row_);
        lastRow_ = time;
    }

    // The call failedCall_ names did not pass: the run ends. Out of the way
    // of the steps, which then keep few registers.
    [[noreturn, gnu::cold]] void valuesFailed(Status status, const char* where, double time) {
        throw RunError(failedCall_ + " returned " + Instance::statusName(status) + " " + where + at(time));
    }

    double stepSize() const { return settings_.experiment.stepSize; }

    RunOutcome terminated(double time, const std::string& why) {
        require(instance_.terminate(), Call::Terminate, at(time));
        sink_.finish();
        return {RunOutcome::Kind::Terminated, lastRow_, why};
    }

    RunOutcome stepFailed(Status status, const Schedule::Step& step) {
        const std::string when = at(step.time) + " with the step size " + formatNumber(step.size);
        const std::string stepReturned = std::string(Instance::callName(Call::DoStep)) + " returned " +
                                         Instance::statusName(status) + " " + when;
        DiscardEnd end;
        if (status != Status::Discard || !passed(instance_.afterDiscard(step.time, end)))
            throw RunError(stepReturned);
        if (!end.ends)
            throw RunError(stepReturned + end.why);
        // The FMU may have gone part of the way; it cannot have gone back or past the step.
        double reached = end.reached;
        if (!(reached >= step.time))
            reached = step.time;
        reached = std::min(reached, step.end);
        if (!sameTime(reached, lastRow_, stepSize()))
            writeRow(reached);
        return terminated(reached, end.why + " " + at(lastRow_) + " (" + stepReturned + ")");
    }

    // A step that ended early, asks for Event Mode or asks to end the run:
    // lastSuccessfulTime is a communication point, with a row where every
    // point has one, and the run goes on from there; the outcome if it ends.
    std::optional<RunOutcome> unusualStep(const Schedule::Step& step, const StepReport& report) {
        const std::string doStep = Instance::callName(Call::DoStep);
        double reached = step.end;
        if (report.earlyReturn) {
            reached = report.lastSuccessfulTime >= step.time ? std::min(report.lastSuccessfulTime, step.end)
                                                             : step.time;
            if (sameTime(reached, step.end, stepSize()))
                reached = step.end;
        }
        const bool early = reached != step.end;
        if (report.terminateSimulation) {
            if (!sameTime(reached, lastRow_, stepSize()))
                writeRow(reached);
            return terminated(reached, "the FMU asked to end the run " + at(lastRow_) + " (" + doStep +
                                           " set terminateSimulation)");
        }
        const bool row = early ? schedule_.rowAtEveryPoint() : step.row;
        if (row)
            writeRow(reached);
        if (early) {
            // Early returns that never get further, with or without Event
            // Mode between them, would go on for ever.
            if (!sameTime(reached, step.time, stepSize()) || !sameTime(reached, stallTime_, stepSize())) {
                stallTime_ = reached;
                stalls_ = 0;
            }
            if (sameTime(reached, step.time, stepSize()) && ++stalls_ > maxStalls)
                throw RunError(doStep + " returned early " + std::to_string(maxStalls + 1) + " times in a row " +
                               at(reached) + " without getting further");
            schedule_.resumeFrom(reached);
        }
        if (report.eventHandlingNeeded && !eventModeUsed())
            throw RunError(doStep + " set eventHandlingNeeded " + at(reached) +
                           ", but the FMU does not declare hasEventMode, so the run does not use Event Mode");
        if (eventModeUsed() && (report.eventHandlingNeeded || ((early || !schedule_.finished()) && eventDue(reached))))
            return eventMode(reached, row, false);
        return std::nullopt;
    }

    // Whether a communication point at `time` needs Event Mode: a time event
    // the FMU announced is due, or an input event the input file holds
    // (one between two points takes effect at the later one).
    bool eventDue(double time) const {
        if (timeEvent_ && time > announcedAt_ && !sameTime(time, announcedAt_, stepSize()) &&
            (time >= *timeEvent_ || sameTime(time, *timeEvent_, stepSize())))
            return true;
        return nextInputEvent_ < inputEvents_.size() &&
               (inputEvents_[nextInputEvent_] <= time || sameTime(inputEvents_[nextInputEvent_], time, stepSize()));
    }

    // Event Mode at `time`: entered (after initialization the FMU is in it
    // already), the input file's values from `time` on set, the discrete
    // states updated until none needs another round, then Step Mode. `row`:
    // the point has a row, and it gets the row after the event too. The
    // outcome if the FMU asks to end the run.
    std::optional<RunOutcome> eventMode(double time, bool row, bool initial) {
        if constexpr (hasEventMode) {
            const auto requireEvent = [this](Status status, EventCall call, const std::string& when) {
                require(status, Instance::eventCallName(call), when);
            };
            const std::string when = "in Event Mode " + at(time);
            if (!initial)
                requireEvent(instance_.enterEventMode(), EventCall::EnterEventMode, at(time));
            if (inputs_) {
                setInputs(time, Side::From, "in Event Mode ");
                inputsSet_ = true;
            }
            while (nextInputEvent_ < inputEvents_.size() && (inputEvents_[nextInputEvent_] <= time ||
                                                             sameTime(inputEvents_[nextInputEvent_], time, stepSize())))
                ++nextInputEvent_;
            DiscreteStatesUpdate update;
            for (int round = 1;; ++round) {
                update = {};
                requireEvent(instance_.updateDiscreteStates(update), EventCall::UpdateDiscreteStates, when);
                if (update.terminateSimulation || !update.discreteStatesNeedUpdate)
                    break;
                if (round == maxRounds)
                    throw RunError(std::string(Instance::eventCallName(EventCall::UpdateDiscreteStates)) +
                                   " still asks for another round after " + std::to_string(maxRounds) + " rounds " + when);
            }
            if (update.terminateSimulation) {
                if (row || !sameTime(time, lastRow_, stepSize()))
                    writeRow(time);
                return terminated(time, "the FMU asked to end the run " + at(time) + " (" +
                                            Instance::eventCallName(EventCall::UpdateDiscreteStates) +
                                            " set terminateSimulation)");
            }
            // A time event announced again replaces the one before, and one
            // not announced is none.
            timeEvent_.reset();
            if (update.nextEventTimeDefined && std::isfinite(update.nextEventTime)) {
                timeEvent_ = update.nextEventTime;
                announcedAt_ = time;
                schedule_.addPoint(update.nextEventTime);
            }
            if (row)
                writeRow(time);
            requireEvent(instance_.enterStepMode(), EventCall::EnterStepMode, when);
        } else {
            (void)time;
            (void)row;
            (void)initial;
        }
        return std::nullopt;
    }

    Instance& instance_;
    const RunSettings& settings_;
    Schedule schedule_;
    std::vector<double> inputEvents_;  // of the run's span, in order
    size_t nextInputEvent_ = 0;        // the first not yet applied in Event Mode
    RowSink& sink_;
    std::vector<const ScalarVariable*> outputList_;
    typename Instance::Values outputs_;
    std::vector<Number> numbers_;
    std::vector<const char*> texts_;
    ResultsRow row_;          // numbers_ and texts_ at a time
    std::string failedCall_;  // the call named by a Values that failed
    std::optional<typename Instance::Values> inputs_;
    std::optional<InputSignals::Sampler> sampler_;
    std::vector<double> inputValues_;
    const SampledInputs* sampled_;
    size_t sampledCursor_ = 0;
    double lastRow_;
    bool inputsSet_ = false;        // Event Mode set them for the step from its time
    std::optional<double> timeEvent_;  // the time event the FMU last announced
    double announcedAt_ = 0.0;         // when it did
    double stallTime_ = 0.0;           // where the latest early returns without progress are
    int stalls_ = 0;
};

}  // namespace

template <FmuInstance Instance>
RunOutcome run(const LoadedFmu& fmu, Instance& instance, const RunSettings& settings, RowSink& sink,
               const std::atomic<int>& interrupt) {
    const Experiment& experiment = settings.experiment;
    std::vector<double> events;
    if (settings.sampledInputs)
        events = settings.sampledInputs->events();
    else if (settings.inputs)
        events = settings.inputs->events(experiment.startTime, experiment.stopTime, experiment.stepSize);
    std::optional<Schedule> schedule;
    try {
        schedule.emplace(experiment, settings.outputInterval, fmu.description().canHandleVariableCommunicationStepSize,
                         events);
    } catch (const UsageError& error) {
        return {RunOutcome::Kind::Refused, experiment.startTime, error.what()};
    }
    if (instance.phase() != Phase::Instantiated)
        return {RunOutcome::Kind::Refused, experiment.startTime, "the instance is not in the instantiated state"};
    return Run<Instance>(instance, settings, std::move(*schedule), std::move(events), sink).go(interrupt);
}

template RunOutcome run(const LoadedFmu&, fmi2::Instance&, const RunSettings&, RowSink&, const std::atomic<int>&);
template RunOutcome run(const LoadedFmu&, fmi3::Instance&, const RunSettings&, RowSink&, const std::atomic<int>&);
