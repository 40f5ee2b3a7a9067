// What the run, the sweep and the plot know of an FMU's binding, the code
// that calls one FMI version's functions: the terms below, in no version's
// words, and the shape every binding has.
//
// A binding is a namespace of three types (fmi2_binding.h is one):
//   Library    the FMU's binary loaded and its functions found, made once
//              per FMU from the unpacked archive and its description;
//   Instance   one co-simulation instance of it, with a member per step of
//              a run (the FmuInstance concept below), each answering a Status;
//   Values     a list of variables read or written at once, numbers as
//              doubles and texts as C strings, in the order of the list.
// LoadedFmu (fmu.h) holds the Library of the description's version, and
// whoever runs the FMU takes it through LoadedFmu::withBinding, once per run
// or per sweep worker: from there down everything is a template over the
// binding, so each FMI call is a direct call through the version's own
// function pointers, never a virtual one.
#ifndef BRIMGATE_RUNNER_FMU_BINDING_H
#define BRIMGATE_RUNNER_FMU_BINDING_H

#include <concepts>
#include <string>
#include <utility>
#include <vector>

#include "runner/fmu/model_description.h"
#include "runner/io/logger.h"

// What a call answered. Pending, a step still running, comes only from a
// version that allows asynchronous steps, which this host never asks for;
// Unknown is an answer no version defines. Both leave the instance as Fatal
// does; the binding names each as its version writes it.
enum class Status { Ok, Warning, Discard, Error, Fatal, Pending, Unknown };

// Whether the run goes on after `status`: after OK, and after a warning, as
// the standards allow.
inline bool passed(Status status) { return status == Status::Ok || status == Status::Warning; }

// Where an instance is, of the states the runner follows.
enum class Phase { Instantiated, InitializationMode, StepComplete, StepFailed, Terminated, Error, Fatal };

// The calls a run names in its messages, besides the reads and writes of
// values, which Values names.
enum class Call { SetDebugLogging, SetupExperiment, EnterInitializationMode, ExitInitializationMode, DoStep, Terminate,
                  Reset };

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
             double number, bool flag, const char*& function, MessageFilter filter) {
        { constant.description() } -> std::same_as<const ModelDescription&>;
        { constant.phase() } -> std::same_as<Phase>;
        { constant.logger() } -> std::same_as<Logger&>;
        instance.setMessageFilter(std::move(filter));
        { instance.setDebugLogging(flag, names) } -> std::same_as<Status>;
        { instance.setupExperiment(flag, number, number, number) } -> std::same_as<Status>;
        { instance.enterInitializationMode() } -> std::same_as<Status>;
        { instance.exitInitializationMode() } -> std::same_as<Status>;
        { instance.doStep(number, number) } -> std::same_as<Status>;
        // After a step answered Discard: whether the FMU asks to end the
        // run, and the time it reached.
        { instance.terminationAsked(flag) } -> std::same_as<Status>;
        { instance.lastSuccessfulTime(number) } -> std::same_as<Status>;
        { instance.terminate() } -> std::same_as<Status>;
        // Back to Instantiated, as a new instance; not after Fatal.
        { instance.reset() } -> std::same_as<Status>;
        // One variable's value, a number or, for a Text, the text; `function`
        // names the call for a message.
        { instance.setValue(variable, number, std::string(), function) } -> std::same_as<Status>;
        // Whether a start value of `variable` is set in Initialization Mode
        // rather than before it.
        { I::setInInitializationMode(variable) } -> std::same_as<bool>;
        { I::statusName(Status::Ok) } -> std::same_as<const char*>;
        { I::callName(Call::DoStep) } -> std::same_as<const char*>;
        typename I::Values;
        requires std::constructible_from<typename I::Values, const std::vector<const ScalarVariable*>&>;
        requires requires(typename I::Values& values, const double* in, double* out, const char** texts,
                          std::string& call) {
            { values.set(instance, in, call) } -> std::same_as<Status>;
            { values.get(instance, out, texts, call) } -> std::same_as<Status>;
        };
    };

#endif
