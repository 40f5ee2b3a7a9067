// What the run, the sweep and the plot know of an FMU's binding, the code
// that calls one FMI version's functions: the terms below, in no version's
// words, and the shape every binding has.
//
// A binding is a namespace of three types (fmi2_binding.h and
// fmi3_binding.h are two):
//   Library    the FMU's binary loaded and its functions found, made once
//              per FMU from the unpacked archive and its description;
//   Instance   one co-simulation instance of it, with a member per step of
//              a run (the FmuInstance concept below), each answering a Status;
//   Values     a list of variables read or written at once, numbers as
//              Numbers or doubles and texts as C strings, in the order of
//              the list;
//   StepCalls  the three calls of a run's usual step (the inputs set, the
//              step, the outputs got), for lists of the shape it takes, as a
//              value a loop keeps in registers (run.cpp's usual steps).
// LoadedFmu (fmu.h) holds the Library of the description's version, and
// whoever runs the FMU takes it through LoadedFmu::withBinding, once per run
// or per sweep worker: from there down everything is a template over the
// binding, so each FMI call is a direct call through the version's own
// function pointers, never a virtual one.
#ifndef BRIMGATE_RUNNER_FMU_BINDING_H
#define BRIMGATE_RUNNER_FMU_BINDING_H

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/fmu/model_description.h"
#include "runner/io/logger.h"
#include "runner/io/numbers.h"

// What a call answered. Pending, a step still running, comes only from a
// version that allows asynchronous steps, which this host never asks for;
// Unknown is an answer no version defines. Both leave the instance as Fatal
// does; the binding names each as its version writes it.
enum class Status { Ok, Warning, Discard, Error, Fatal, Pending, Unknown };

// Whether the run goes on after `status`: after OK, and after a warning, as
// the standards allow.
inline bool passed(Status status) { return status == Status::Ok || status == Status::Warning; }

// Where an instance is, of the states the runner follows. StepComplete is
// FMI 3.0's Step Mode as much as FMI 2.0's state between steps.
enum class Phase { Instantiated, InitializationMode, EventMode, StepComplete, StepFailed, Terminated, Error, Fatal };

// The calls a run names in its messages, besides the reads and writes of
// values, which Values names, and the calls of Event Mode (EventCall).
enum class Call { SetDebugLogging, SetupExperiment, EnterInitializationMode, ExitInitializationMode, DoStep, Terminate,
                  Reset };

// What a step that passed says besides its status. A version without early
// returns and Event Mode leaves it as it is, and a run compiled for it then
// never looks.
struct StepReport {
    bool eventHandlingNeeded = false;  // an event at lastSuccessfulTime, to handle in Event Mode
    bool terminateSimulation = false;  // the FMU asks to end the run at lastSuccessfulTime
    bool earlyReturn = false;          // the step ended at lastSuccessfulTime, short of its end
    double lastSuccessfulTime = 0.0;
};

// After a step answered Discard: whether the run ends there normally, at
// the time `reached`; else `why` goes after the step's answer in the
// message of the failure.
struct DiscardEnd {
    bool ends = false;
    double reached = 0.0;
    std::string why;
};

// Which of the FMU's messages reach the logger: those of status Error or
// Fatal always, those of the listed categories, or every one.
struct MessageFilter {
    bool everything = false;
    std::vector<std::string> categories;

    bool shows(Status status, const char* category) const {
        if (everything || status == Status::Error || status == Status::Fatal)
            return true;
        for (const std::string& name : categories)
            if (category && name == category)
                return true;
        return false;
    }
};

// An instance of a binding, as the run and the sweep's workers drive it.
// Destroyed, it is terminated where its standard allows and freed.
template <class I>
concept FmuInstance =
    requires(I& instance, const I& constant, const ScalarVariable& variable, const std::vector<std::string>& names,
             double number, bool flag, Number value, StepReport& report, DiscardEnd& discard, MessageFilter filter) {
        { constant.description() } -> std::same_as<const ModelDescription&>;
        { constant.phase() } -> std::same_as<Phase>;
        { constant.logger() } -> std::same_as<Logger&>;
        instance.setMessageFilter(std::move(filter));
        { instance.setDebugLogging(flag, names) } -> std::same_as<Status>;
        // The experiment's tolerance, start and stop time, before
        // initialization; a version that takes them as it enters
        // Initialization Mode keeps them for it.
        { instance.setupExperiment(flag, number, number, number) } -> std::same_as<Status>;
        { instance.enterInitializationMode() } -> std::same_as<Status>;
        { instance.exitInitializationMode() } -> std::same_as<Status>;
        { instance.doStep(number, number, report) } -> std::same_as<Status>;
        // After a step that answered Discard, how the run ends (DiscardEnd).
        { instance.afterDiscard(number, discard) } -> std::same_as<Status>;
        { instance.terminate() } -> std::same_as<Status>;
        // Back to Instantiated, as a new instance; not after Fatal.
        { instance.reset() } -> std::same_as<Status>;
        // Whether, after a run that left the instance in Phase::Error, a
        // reset makes it fit for another run; else a new instance is made.
        { I::resetAfterError } -> std::convertible_to<bool>;
        // One variable's value, a number or, for a Text, the text; `function`
        // names the call for a message.
        { instance.setValue(variable, value, std::string(), std::declval<const char*&>()) } -> std::same_as<Status>;
        // Whether a start value of `variable` is set in Initialization Mode
        // rather than before it; and whether the input file's values at the
        // start are.
        { I::setInInitializationMode(variable) } -> std::same_as<bool>;
        { I::inputsInInitializationMode } -> std::convertible_to<bool>;
        { I::statusName(Status::Ok) } -> std::same_as<const char*>;
        { I::callName(Call::DoStep) } -> std::same_as<const char*>;
        typename I::Values;
        requires std::constructible_from<typename I::Values, const std::vector<const ScalarVariable*>&>;
        requires requires(typename I::Values& values, const double* in, Number* out, const char** texts,
                          std::string& call) {
            { values.set(instance, in, call) } -> std::same_as<Status>;
            { values.get(instance, out, texts, call) } -> std::same_as<Status>;
        };
        typename I::StepCalls;
        requires requires(typename I::Values& values, const typename I::StepCalls& calls, const double* in,
                          Status& status, std::int64_t& output, std::string& call) {
            { I::StepCalls::of(instance, values, values) } -> std::same_as<std::optional<typename I::StepCalls>>;
            { calls.set(in, call) } -> std::same_as<Status>;
            // True where the step answered OK and raised nothing.
            { calls.doStep(number, number, status, report) } -> std::same_as<bool>;
            { calls.get(output, call) } -> std::same_as<Status>;
        };
    };

// The calls of Event Mode, as a run names them in its messages.
enum class EventCall { EnterEventMode, UpdateDiscreteStates, EnterStepMode };

// What fmi3UpdateDiscreteStates and its kind answer besides the status.
struct DiscreteStatesUpdate {
    bool discreteStatesNeedUpdate = false;  // another round at the same time
    bool terminateSimulation = false;       // the FMU asks to end the run
    bool nextEventTimeDefined = false;      // a time event is due at nextEventTime
    double nextEventTime = 0.0;
};

// An instance of a version that has Event Mode in co-simulation. Whether a
// run uses it is the instance's: eventModeUsed() is fixed at instantiation.
// After exitInitializationMode an instance that uses it is in Event Mode.
template <class I>
concept EventModeInstance = FmuInstance<I> && requires(I& instance, const I& constant, DiscreteStatesUpdate& update) {
    { constant.eventModeUsed() } -> std::same_as<bool>;
    { instance.enterEventMode() } -> std::same_as<Status>;
    { instance.updateDiscreteStates(update) } -> std::same_as<Status>;
    { instance.enterStepMode() } -> std::same_as<Status>;
    { I::eventCallName(EventCall::EnterStepMode) } -> std::same_as<const char*>;
};

#endif
