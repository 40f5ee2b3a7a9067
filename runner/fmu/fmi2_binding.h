// The FMI 2.0 binding (binding.h): an FMU's library loaded with its
// functions found by their plain names, its co-simulation instances, and
// the values read and written through them, in fmi2 types inside and the
// binding's neutral terms outside.
#ifndef BRIMGATE_RUNNER_FMU_FMI2_BINDING_H
#define BRIMGATE_RUNNER_FMU_FMI2_BINDING_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fmi2/fmi2_types.h"
#include "runner/fmu/binding.h"
#include "runner/fmu/model_description.h"
#include "runner/io/logger.h"
#include "runner/system/library.h"

namespace fmi2 {

// The folder of this platform's binaries under binaries/, as FMI 2.0 names it.
const char* platformFolder();

#define BRIMGATE_RUNNER_FMI2_FUNCTIONS(X)                                                \
    X(fmi2GetVersion) X(fmi2SetDebugLogging) X(fmi2Instantiate) X(fmi2FreeInstance)     \
    X(fmi2SetupExperiment) X(fmi2EnterInitializationMode) X(fmi2ExitInitializationMode) \
    X(fmi2Terminate) X(fmi2Reset) X(fmi2GetReal) X(fmi2GetInteger) X(fmi2GetBoolean)   \
    X(fmi2GetString) X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean) X(fmi2SetString) \
    X(fmi2DoStep) X(fmi2GetRealStatus) X(fmi2GetBooleanStatus)

struct Functions {
#define BRIMGATE_RUNNER_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_RUNNER_FMI2_FUNCTIONS(BRIMGATE_RUNNER_DECLARE)
#undef BRIMGATE_RUNNER_DECLARE
};

// fmi2Status in the binding's terms: the same order, fmi2Pending last.
inline Status statusOf(fmi2Status status) {
    static_assert(fmi2OK == 0 && fmi2Warning == 1 && fmi2Discard == 2 && fmi2Error == 3 && fmi2Fatal == 4 &&
                  fmi2Pending == 5 && static_cast<int>(Status::Pending) == 5);
    return static_cast<unsigned>(status) <= fmi2Pending ? static_cast<Status>(status) : Status::Unknown;
}

// A number of a run as each base type takes it: an Integer or an
// Enumeration whole, a Boolean true for anything but 0.
inline fmi2Integer integerOf(double number) { return static_cast<fmi2Integer>(number); }
inline fmi2Boolean booleanOf(double number) { return number != 0.0 ? fmi2True : fmi2False; }

// The functions the runner calls after instantiation, as messages name them.
enum class Function {
    SetDebugLogging, SetupExperiment, EnterInitializationMode, ExitInitializationMode, Terminate, Reset,
    GetReal, GetInteger, GetBoolean, GetString, SetReal, SetInteger, SetBoolean, SetString, DoStep,
    GetRealStatus, GetBooleanStatus, Count
};
// "fmi2DoStep", ...
const char* nameOf(Function function);

// The functions that get and set the values of a kind: the gets and the
// sets are each in the order of ValueKind.
inline Function getterOf(ValueKind kind) {
    return static_cast<Function>(static_cast<size_t>(Function::GetReal) + static_cast<size_t>(kind));
}
inline Function setterOf(ValueKind kind) {
    return static_cast<Function>(static_cast<size_t>(Function::SetReal) + static_cast<size_t>(kind));
}

class Instance;

// binaries/<platform>/<modelIdentifier> of the unpacked FMU in
// `fmuDirectory`, loaded, and the location of its resources. Not changed
// after construction, so instances on several threads may share it. Keeps
// a reference to `description`.
class Library {
public:
    using Instance = fmi2::Instance;

    // RunError when the file is missing or cannot be loaded, lacks one of the
    // functions, or reports an FMI version other than 2.0.
    Library(const std::filesystem::path& fmuDirectory, const ModelDescription& description);

    const ModelDescription& description() const { return description_; }
    const Functions& functions() const { return functions_; }
    const std::string& resourceUri() const { return resourceUri_; }

private:
    Library(const std::filesystem::path& file, const std::filesystem::path& fmuDirectory,
            const ModelDescription& description);

    const ModelDescription& description_;
    SharedLibrary library_;
    Functions functions_;
    std::string resourceUri_;
};

class Values;
class StepCalls;

// One co-simulation instance. Each FMI call goes through a member, which
// follows the state the answer leaves the instance in. Destroyed, the
// instance is terminated where the standard allows it and freed, except
// after fmi2Fatal, when it is not called again at all.
class Instance {
public:
    using Values = fmi2::Values;
    using StepCalls = fmi2::StepCalls;

    // fmi2Instantiate (visible false, loggingOn true, the messages filtered
    // to errors until setMessageFilter); RunError when the FMU refuses.
    // `name` defaults to the model identifier.
    Instance(const Library& library, Logger& logger, std::string name = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const ModelDescription& description() const { return description_; }
    Phase phase() const { return phase_; }
    Logger& logger() const { return *route_.logger; }

    void setMessageFilter(MessageFilter filter) { route_.filter = std::move(filter); }

    Status setDebugLogging(bool on, const std::vector<std::string>& categories);
    Status setupExperiment(bool toleranceDefined, double tolerance, double startTime, double stopTime);
    Status enterInitializationMode();
    Status exitInitializationMode();
    // An FMI 2.0 step ends where it was to or not at all, so `report` stays
    // as it is.
    Status doStep(double time, double size, StepReport& /*report*/) {
        const fmi2Status status = fmi_.fmi2DoStep(component_, time, size, fmi2True);
        if (status == fmi2OK) [[likely]]
            return Status::Ok;
        return stepAnswered(status);
    }
    // The run ends normally where the FMU asks to terminate
    // (fmi2GetBooleanStatus(fmi2Terminated)), at its
    // fmi2GetRealStatus(fmi2LastSuccessfulTime), or where that is unknown the
    // step's start.
    Status afterDiscard(double stepTime, DiscardEnd& end);
    Status terminate();
    // Back to the instantiated state, as a new instance; not after fmi2Fatal.
    Status reset();

    // The runner's choice: after fmi2Error a new instance, though the
    // standard allows fmi2Reset.
    static constexpr bool resetAfterError = false;

    Status setValue(const ScalarVariable& variable, Number number, const std::string& text, const char*& function);
    // The standard allows inputs to be set from Initialization Mode on only.
    static bool setInInitializationMode(const ScalarVariable& variable) {
        return variable.causality == Causality::Input;
    }
    static constexpr bool inputsInInitializationMode = true;

    Status setReal(const fmi2ValueReference* vr, size_t n, const fmi2Real* value) {
        return answered(fmi_.fmi2SetReal(component_, vr, n, value), Function::SetReal);
    }
    Status setInteger(const fmi2ValueReference* vr, size_t n, const fmi2Integer* value) {
        return answered(fmi_.fmi2SetInteger(component_, vr, n, value), Function::SetInteger);
    }
    Status setBoolean(const fmi2ValueReference* vr, size_t n, const fmi2Boolean* value) {
        return answered(fmi_.fmi2SetBoolean(component_, vr, n, value), Function::SetBoolean);
    }
    Status setString(const fmi2ValueReference* vr, size_t n, const fmi2String* value) {
        return answered(fmi_.fmi2SetString(component_, vr, n, value), Function::SetString);
    }
    Status getReal(const fmi2ValueReference* vr, size_t n, fmi2Real* value) {
        return answered(fmi_.fmi2GetReal(component_, vr, n, value), Function::GetReal);
    }
    Status getInteger(const fmi2ValueReference* vr, size_t n, fmi2Integer* value) {
        return answered(fmi_.fmi2GetInteger(component_, vr, n, value), Function::GetInteger);
    }
    Status getBoolean(const fmi2ValueReference* vr, size_t n, fmi2Boolean* value) {
        return answered(fmi_.fmi2GetBoolean(component_, vr, n, value), Function::GetBoolean);
    }
    Status getString(const fmi2ValueReference* vr, size_t n, fmi2String* value) {
        return answered(fmi_.fmi2GetString(component_, vr, n, value), Function::GetString);
    }

    // "fmi2OK", "fmi2Discard", ...
    static const char* statusName(Status status);
    // "fmi2DoStep", ...
    static const char* callName(Call call);

    // What the FMU's logger callback gets as its component environment.
    struct MessageRoute {
        const ModelDescription* description;
        Logger* logger;
        MessageFilter filter;
    };

private:
    friend class fmi2::StepCalls;

    // Notes fmi2Warning and follows fmi2Error and fmi2Fatal, which leave the
    // instance unusable.
    Status answered(fmi2Status status, Function function) {
        if (status == fmi2OK) [[likely]]
            return Status::Ok;
        if (status == fmi2Discard)
            return Status::Discard;
        return status == fmi2Warning ? warned(Status::Warning, function) : failed(statusOf(status));
    }
    // A step's answer other than fmi2OK.
    Status stepAnswered(fmi2Status status) {
        return status == fmi2Warning ? warned(Status::Warning, Function::DoStep) : failedStep(status);
    }
    Status warned(Status status, Function function);
    Status failed(Status status);
    Status failedStep(fmi2Status status);
    Status moved(fmi2Status status, Phase next, Function function);

    const ModelDescription& description_;
    const Functions& fmi_;
    MessageRoute route_;
    fmi2CallbackFunctions callbacks_;
    fmi2Component component_ = nullptr;
    Phase phase_ = Phase::Instantiated;
    bool warned_[static_cast<size_t>(Function::Count)] = {};  // fmi2Warning told, once per function
};

// A list of variables that is written or read at once: one FMI call per
// base type, each value in its place in the list.
class Values {
public:
    explicit Values(const std::vector<const ScalarVariable*>& variables);

    // Variable i gets numbers[i] (texts are set apart). The status of the
    // first call that does not pass, with `call` naming it; else Ok.
    Status set(Instance& instance, const double* numbers, std::string& call) {
        // A list of Reals alone, as inputs mostly are, is set as it is.
        if (realsOnly_)
            return checked(instance.setReal(real_.vrs.data(), real_.vrs.size(), numbers), setterOf(ValueKind::Real),
                           real_, call);
        if (!real_.vrs.empty()) {
            for (size_t k = 0; k < real_.slots.size(); ++k)
                reals_[k] = numbers[real_.slots[k]];
            const Status status = instance.setReal(real_.vrs.data(), real_.vrs.size(), reals_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, setterOf(ValueKind::Real), real_, call);
        }
        if (!integer_.vrs.empty()) {
            for (size_t k = 0; k < integer_.slots.size(); ++k)
                integers_[k] = integerOf(numbers[integer_.slots[k]]);
            const Status status = instance.setInteger(integer_.vrs.data(), integer_.vrs.size(), integers_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, setterOf(ValueKind::Integer), integer_, call);
        }
        if (!boolean_.vrs.empty()) {
            for (size_t k = 0; k < boolean_.slots.size(); ++k)
                booleans_[k] = booleanOf(numbers[boolean_.slots[k]]);
            const Status status = instance.setBoolean(boolean_.vrs.data(), boolean_.vrs.size(), booleans_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, setterOf(ValueKind::Boolean), boolean_, call);
        }
        return Status::Ok;
    }

    // numbers[i] or texts[i] (never null) becomes variable i's value.
    // Inline in the loop of a run's steps, where a call of it was a
    // sixteenth of a sweep's step (bench/run_bench).
    [[gnu::always_inline]] Status get(Instance& instance, Number* numbers, const char** texts, std::string& call) {
        if (!real_.vrs.empty()) {
            const Status status = instance.getReal(real_.vrs.data(), real_.vrs.size(), reals_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, getterOf(ValueKind::Real), real_, call);
            for (size_t k = 0; k < real_.slots.size(); ++k)
                numbers[real_.slots[k]].real = reals_[k];
        }
        if (!integer_.vrs.empty()) {
            const Status status = instance.getInteger(integer_.vrs.data(), integer_.vrs.size(), integers_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, getterOf(ValueKind::Integer), integer_, call);
            for (size_t k = 0; k < integer_.slots.size(); ++k)
                numbers[integer_.slots[k]].integer = integers_[k];
        }
        if (!boolean_.vrs.empty()) {
            const Status status = instance.getBoolean(boolean_.vrs.data(), boolean_.vrs.size(), booleans_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, getterOf(ValueKind::Boolean), boolean_, call);
            for (size_t k = 0; k < boolean_.slots.size(); ++k)
                numbers[boolean_.slots[k]].integer = booleans_[k] != fmi2False ? 1 : 0;
        }
        if (!string_.vrs.empty()) {
            const Status status = instance.getString(string_.vrs.data(), string_.vrs.size(), strings_.data());
            if (!passed(status)) [[unlikely]]
                return named(status, getterOf(ValueKind::Text), string_, call);
            for (size_t k = 0; k < string_.slots.size(); ++k)
                texts[string_.slots[k]] = strings_[k] ? strings_[k] : "";
        }
        return Status::Ok;
    }

private:
    friend class fmi2::StepCalls;

    struct Group {
        std::vector<const ScalarVariable*> variables;
        std::vector<fmi2ValueReference> vrs;
        std::vector<size_t> slots;
    };

    static Status checked(Status status, Function function, const Group& group, std::string& call) {
        return passed(status) ? Status::Ok : named(status, function, group, call);
    }
    static Status named(Status status, Function function, const Group& group, std::string& call);

    // One group per ValueKind, in its order.
    Group real_, integer_, boolean_, string_;
    bool realsOnly_ = false;  // every variable a Real: numbers[i] is the value of real_.vrs[i] (set)
    std::vector<fmi2Real> reals_;
    std::vector<fmi2Integer> integers_;
    std::vector<fmi2Boolean> booleans_;
    std::vector<fmi2String> strings_;
};

// The three calls of a run's usual step (run.cpp), for a loop that keeps
// what they need in registers: the function pointers, the component and the
// value references, copied here out of the instance and the value lists,
// whose members the compiler reads again after every call into the FMU
// (which, as far as it knows, might have written them). Made for inputs that
// are Reals alone and outputs that are one Boolean. Each call tests for
// fmi2OK inline and hands any other answer to the instance's and the lists'
// own handling, so that it is told, followed and named as through them.
class StepCalls {
public:
    // None unless the lists have that shape; the three outlive the calls.
    static std::optional<StepCalls> of(Instance& instance, Values& inputs, Values& outputs);

    // inputs.set(instance, numbers, call)
    Status set(const double* numbers, std::string& call) const {
        const fmi2Status status = setReal_(component_, inputVrs_, inputCount_, numbers);
        if (status == fmi2OK) [[likely]]
            return Status::Ok;
        return setAnswered(instance_, inputs_, status, call);
    }
    // instance.doStep(time, size, report): true where it answers OK and
    // raises nothing, else `status` (and `report`) as instance.doStep gives
    // them.
    bool doStep(double time, double size, Status& status, StepReport& /*report*/) const {
        const fmi2Status answer = doStep_(component_, time, size, fmi2True);
        if (answer == fmi2OK) [[likely]]
            return true;
        status = stepAnswered(instance_, answer);
        return false;
    }
    // outputs.get(instance, ...): the output, as 0 or 1.
    Status get(std::int64_t& value, std::string& call) const {
        fmi2Boolean got = fmi2False;
        const fmi2Status status = getBoolean_(component_, outputVr_, 1, &got);
        if (status != fmi2OK) [[unlikely]]
            if (const Status answer = getAnswered(instance_, outputs_, status, call); !passed(answer))
                return answer;
        value = got != fmi2False ? 1 : 0;
        return Status::Ok;
    }

private:
    StepCalls(Instance& instance, Values& inputs, Values& outputs);
    // Static, so that the calls' own state need not be in memory for them.
    [[gnu::cold]] static Status setAnswered(Instance* instance, Values* inputs, fmi2Status status, std::string& call);
    [[gnu::cold]] static Status stepAnswered(Instance* instance, fmi2Status status);
    [[gnu::cold]] static Status getAnswered(Instance* instance, Values* outputs, fmi2Status status,
                                            std::string& call);

    Instance* instance_;
    Values* inputs_;
    Values* outputs_;
    fmi2Component component_;
    fmi2SetRealTYPE* setReal_;
    fmi2DoStepTYPE* doStep_;
    fmi2GetBooleanTYPE* getBoolean_;
    const fmi2ValueReference* inputVrs_;
    size_t inputCount_;
    const fmi2ValueReference* outputVr_;
};

static_assert(FmuInstance<Instance>);

}  // namespace fmi2

#endif
