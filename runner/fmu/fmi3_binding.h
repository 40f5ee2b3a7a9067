// The FMI 3.0 binding (binding.h): an FMU's library loaded with its
// functions found by their plain names, its co-simulation instances, with
// Event Mode where the FMU has it and early returns where it may return
// early, and the values read and written through them, in fmi3 types inside
// and the binding's neutral terms outside.
#ifndef BRIMGATE_RUNNER_FMU_FMI3_BINDING_H
#define BRIMGATE_RUNNER_FMU_FMI3_BINDING_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "fmi3/fmi3_types.h"
#include "runner/fmu/binding.h"
#include "runner/fmu/model_description.h"
#include "runner/io/logger.h"
#include "runner/system/library.h"

namespace fmi3 {

// The folder of this platform's binaries under binaries/: its tuple.
const char* platformFolder();

// An FMU's message with each #<value reference># of a variable of
// `description` replaced by the variable's name, and ## by #; FMI 3.0's value
// references are unique, with no type to tell them apart.
std::string expandReferences(const char* text, const ModelDescription& description);

// The getters and setters of the types the runner reads and sets, by
// VariableType: the type's name and its C type.
#define BRIMGATE_RUNNER_FMI3_VALUE_TYPES(X)                                                                  \
    X(Float64, fmi3Float64) X(Float32, fmi3Float32) X(Int8, fmi3Int8) X(UInt8, fmi3UInt8) X(Int16, fmi3Int16) \
    X(UInt16, fmi3UInt16) X(Int32, fmi3Int32) X(UInt32, fmi3UInt32) X(Int64, fmi3Int64) X(UInt64, fmi3UInt64) \
    X(Boolean, fmi3Boolean) X(String, fmi3String)

#define BRIMGATE_RUNNER_FMI3_FUNCTIONS(X)                                                                   \
    X(fmi3GetVersion) X(fmi3SetDebugLogging) X(fmi3InstantiateCoSimulation) X(fmi3FreeInstance)            \
    X(fmi3EnterInitializationMode) X(fmi3ExitInitializationMode) X(fmi3EnterEventMode)                     \
    X(fmi3UpdateDiscreteStates) X(fmi3EnterStepMode) X(fmi3DoStep) X(fmi3Terminate) X(fmi3Reset)           \
    X(fmi3GetFloat64) X(fmi3GetFloat32) X(fmi3GetInt8) X(fmi3GetUInt8) X(fmi3GetInt16) X(fmi3GetUInt16)    \
    X(fmi3GetInt32) X(fmi3GetUInt32) X(fmi3GetInt64) X(fmi3GetUInt64) X(fmi3GetBoolean) X(fmi3GetString)   \
    X(fmi3SetFloat64) X(fmi3SetFloat32) X(fmi3SetInt8) X(fmi3SetUInt8) X(fmi3SetInt16) X(fmi3SetUInt16)    \
    X(fmi3SetInt32) X(fmi3SetUInt32) X(fmi3SetInt64) X(fmi3SetUInt64) X(fmi3SetBoolean) X(fmi3SetString)

struct Functions {
#define BRIMGATE_RUNNER_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_RUNNER_FMI3_FUNCTIONS(BRIMGATE_RUNNER_DECLARE)
#undef BRIMGATE_RUNNER_DECLARE
};

// fmi3Status in the binding's terms: the same order; FMI 3.0 has no Pending.
inline Status statusOf(fmi3Status status) {
    static_assert(fmi3OK == 0 && fmi3Warning == 1 && fmi3Discard == 2 && fmi3Error == 3 && fmi3Fatal == 4 &&
                  static_cast<int>(Status::Fatal) == 4);
    return static_cast<unsigned>(status) <= fmi3Fatal ? static_cast<Status>(status) : Status::Unknown;
}

// The functions the runner calls after instantiation, as messages name
// them; the gets and the sets each in the order of VariableType.
enum class Function {
    SetDebugLogging, EnterInitializationMode, ExitInitializationMode, EnterEventMode, UpdateDiscreteStates,
    EnterStepMode, DoStep, Terminate, Reset,
    GetFloat64, GetFloat32, GetInt8, GetUInt8, GetInt16, GetUInt16, GetInt32, GetUInt32, GetInt64, GetUInt64,
    GetBoolean, GetString,
    SetFloat64, SetFloat32, SetInt8, SetUInt8, SetInt16, SetUInt16, SetInt32, SetUInt32, SetInt64, SetUInt64,
    SetBoolean, SetString, Count
};
// "fmi3DoStep", ...
const char* nameOf(Function function);
inline Function getterOf(VariableType type) {
    return static_cast<Function>(static_cast<size_t>(Function::GetFloat64) + static_cast<size_t>(type));
}
inline Function setterOf(VariableType type) {
    return static_cast<Function>(static_cast<size_t>(Function::SetFloat64) + static_cast<size_t>(type));
}

// How the values of a type travel: its C type, its getter and setter, and
// what a caller's buffer holds of it. A Boolean is held as a byte, so that an
// FMU that writes another byte than 0 or 1 gives a value, not undefined
// behaviour.
template <VariableType type>
struct Access;
#define BRIMGATE_RUNNER_ACCESS(Type, CType)                                                         \
    template <>                                                                                      \
    struct Access<VariableType::Type> {                                                              \
        using C = CType;                                                                             \
        using Held = std::conditional_t<std::is_same_v<CType, fmi3Boolean>, std::uint8_t, CType>;    \
        static constexpr auto get = &Functions::fmi3Get##Type;                                       \
        static constexpr auto set = &Functions::fmi3Set##Type;                                       \
    };
BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_ACCESS)
#undef BRIMGATE_RUNNER_ACCESS
static_assert(sizeof(fmi3Boolean) == 1);

// A value of a type as the run holds it, and back.
template <VariableType type>
Number numberOf(typename Access<type>::Held value) {
    using C = typename Access<type>::C;
    if constexpr (type == VariableType::Boolean)
        return integerNumber(value != 0 ? 1 : 0);
    else if constexpr (std::is_floating_point_v<C>)
        return realNumber(value);
    else if constexpr (type == VariableType::UInt64)
        return unsignedNumber(value);
    else
        return integerNumber(value);
}
template <class C>
C valueOf(Number number, ValueKind kind) {
    if constexpr (std::is_same_v<C, fmi3Boolean>)
        return number.integer != 0;
    else if constexpr (std::is_floating_point_v<C>)
        return static_cast<C>(number.real);
    else
        return kind == ValueKind::Unsigned ? static_cast<C>(number.natural) : static_cast<C>(number.integer);
}
// An input file's number, checked to fit the type (run/plan.h).
template <class C>
C valueOf(double number) {
    if constexpr (std::is_same_v<C, fmi3Boolean>)
        return number != 0.0;
    else
        return static_cast<C>(number);
}

class Instance;

// binaries/<tuple>/<modelIdentifier> of the unpacked FMU in `fmuDirectory`,
// loaded, and the path of its resources. Not changed after construction, so
// instances on several threads may share it. Keeps a reference to
// `description`.
class Library {
public:
    using Instance = fmi3::Instance;

    // RunError when the file is missing or cannot be loaded, lacks one of the
    // functions, or reports an FMI version other than 3.0's.
    Library(const std::filesystem::path& fmuDirectory, const ModelDescription& description);

    const ModelDescription& description() const { return description_; }
    const Functions& functions() const { return functions_; }
    // The resources folder's absolute path with a final separator, or empty
    // when the archive has none, as the standard asks.
    const std::string& resourcePath() const { return resourcePath_; }

private:
    Library(const std::filesystem::path& file, const std::filesystem::path& fmuDirectory,
            const ModelDescription& description);

    const ModelDescription& description_;
    SharedLibrary library_;
    Functions functions_;
    std::string resourcePath_;
};

class Values;
class StepCalls;

// One co-simulation instance. Each FMI call goes through a member, which
// follows the state the answer leaves the instance in. Destroyed, the
// instance is terminated where the standard allows it and freed, except
// after fmi3Fatal, when it is not called again at all.
class Instance {
public:
    using Values = fmi3::Values;
    using StepCalls = fmi3::StepCalls;

    // fmi3InstantiateCoSimulation (visible false, loggingOn true, the
    // messages filtered to errors until setMessageFilter; eventModeUsed where
    // the FMU has Event Mode, earlyReturnAllowed where it might return early;
    // no intermediate updates); RunError when the FMU refuses. `name`
    // defaults to the model identifier.
    Instance(const Library& library, Logger& logger, std::string name = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const ModelDescription& description() const { return description_; }
    Phase phase() const { return phase_; }
    Logger& logger() const { return *route_.logger; }
    bool eventModeUsed() const { return eventModeUsed_; }

    void setMessageFilter(MessageFilter filter) { route_.filter = std::move(filter); }

    Status setDebugLogging(bool on, const std::vector<std::string>& categories);
    // Kept for fmi3EnterInitializationMode, which takes them.
    Status setupExperiment(bool toleranceDefined, double tolerance, double startTime, double stopTime);
    Status enterInitializationMode();
    // Into Event Mode where it is used, else Step Mode.
    Status exitInitializationMode();
    Status doStep(double time, double size, StepReport& report) {
        fmi3Boolean event = false;
        fmi3Boolean terminate = false;
        fmi3Boolean early = false;
        fmi3Float64 reached = time + size;
        // The flags as bytes, whatever the FMU writes into them.
        const fmi3Status status =
            fmi_.fmi3DoStep(instance_, time, size, fmi3True, &event, &terminate, &early, &reached);
        return stepAnswered(status, event, terminate, early, reached, report);
    }
    // fmi3Discard leaves the FMU as it was before the step; a host that does
    // not try the step again must then end the run as after fmi3Error.
    Status afterDiscard(double stepTime, DiscardEnd& end);
    Status terminate();
    // Back to Instantiated, as a new instance, also after fmi3Error; not
    // after fmi3Fatal.
    Status reset();
    static constexpr bool resetAfterError = true;

    Status enterEventMode();
    Status updateDiscreteStates(DiscreteStatesUpdate& update);
    Status enterStepMode();

    Status setValue(const ScalarVariable& variable, Number number, const std::string& text, const char*& function);
    // Instantiated takes every variable whose initial value is exact or
    // approximate, inputs among them.
    static bool setInInitializationMode(const ScalarVariable&) { return false; }
    static constexpr bool inputsInInitializationMode = false;

    // The values of `n` value references, `values` of them in all.
    template <VariableType type>
    Status get(const fmi3ValueReference* vr, size_t n, typename Access<type>::Held* values, size_t count) {
        using C = typename Access<type>::C;
        return answered((fmi_.*Access<type>::get)(instance_, vr, n, reinterpret_cast<C*>(values), count),
                        getterOf(type));
    }
    template <VariableType type>
    Status set(const fmi3ValueReference* vr, size_t n, const typename Access<type>::C* values, size_t count) {
        return answered((fmi_.*Access<type>::set)(instance_, vr, n, values, count), setterOf(type));
    }

    static const char* statusName(Status status);
    static const char* callName(Call call);
    static const char* eventCallName(EventCall call);

    // What the FMU's logger callback reaches through instanceEnvironment.
    struct MessageRoute {
        const ModelDescription* description;
        Logger* logger;
        MessageFilter filter;
        std::string name;
    };

private:
    friend class fmi3::StepCalls;

    template <VariableType type>
    Status setOne(fmi3ValueReference vr, Number number, const std::string& text, ValueKind kind);

    static bool byte(const fmi3Boolean& flag) { return *reinterpret_cast<const unsigned char*>(&flag) != 0; }

    // fmi3OK here, any other answer out of line: so small, it is inlined
    // into each call, which GCC did not do with the whole of it.
    Status answered(fmi3Status status, Function function) {
        if (status == fmi3OK) [[likely]]
            return Status::Ok;
        return answeredOtherwise(status, function);
    }
    Status answeredOtherwise(fmi3Status status, Function function);
    // A step's answer and its four in the binding's terms.
    Status stepAnswered(fmi3Status status, const fmi3Boolean& event, const fmi3Boolean& terminate,
                        const fmi3Boolean& early, fmi3Float64 reached, StepReport& report) {
        if (status == fmi3OK || status == fmi3Warning) [[likely]] {
            report.eventHandlingNeeded = byte(event);
            report.terminateSimulation = byte(terminate);
            report.earlyReturn = byte(early);
            report.lastSuccessfulTime = reached;
            return status == fmi3OK ? Status::Ok : warned(Status::Warning, Function::DoStep);
        }
        return answered(status, Function::DoStep);
    }
    Status moved(fmi3Status status, Phase next, Function function);
    Status warned(Status status, Function function);
    Status failed(Status status);

    const ModelDescription& description_;
    const Functions& fmi_;
    MessageRoute route_;
    fmi3Instance instance_ = nullptr;
    bool eventModeUsed_;
    Phase phase_ = Phase::Instantiated;
    bool toleranceDefined_ = false;
    double tolerance_ = 0.0;
    double startTime_ = 0.0;
    double stopTime_ = 0.0;
    bool warned_[static_cast<size_t>(Function::Count)] = {};  // fmi3Warning told, once per function
};

// A list of variables that is written or read at once: one FMI call per
// type, each value in its place in the list. An array's values are
// consecutive results columns (outputsOf) of one value reference.
class Values {
public:
    explicit Values(const std::vector<const ScalarVariable*>& variables);

    // Variable i gets numbers[i] (texts are set apart). The status of the
    // first call that does not pass, with `call` naming it; else Ok.
    Status set(Instance& instance, const double* numbers, std::string& call);
    // numbers[i] or texts[i] (never null) becomes variable i's value.
    Status get(Instance& instance, Number* numbers, const char** texts, std::string& call);

private:
    friend class fmi3::StepCalls;

    template <VariableType type>
    struct Group {
        std::vector<std::string> names;  // of each value reference's variable, for messages
        std::vector<fmi3ValueReference> vrs;
        std::vector<size_t> slots;  // of each value in the list
        std::vector<typename Access<type>::Held> values;
    };
#define BRIMGATE_RUNNER_GROUP(Type, CType) Group<VariableType::Type>,
    using Groups = std::tuple<BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_GROUP) int>;
#undef BRIMGATE_RUNNER_GROUP

    template <VariableType type>
    Group<type>& group() {
        return std::get<static_cast<size_t>(type)>(groups_);
    }
    template <VariableType type>
    const Group<type>& group() const {
        return std::get<static_cast<size_t>(type)>(groups_);
    }
    // set() of a list of more than Float64.
    Status setByType(Instance& instance, const double* numbers, std::string& call);
    template <VariableType type>
    Status setGroup(Instance& instance, const double* numbers, std::string& call);
    template <VariableType type>
    Status getGroup(Instance& instance, Number* numbers, const char** texts, std::string& call);
    [[gnu::cold]] static Status named(Status status, Function function, const std::vector<std::string>& names,
                                      std::string& call);

    Groups groups_;
    std::vector<VariableType> types_;  // of the groups that are not empty, in the order of VariableType
    bool float64Only_ = false;         // types_ is Float64 alone
};

template <VariableType type>
inline Status Values::setGroup(Instance& instance, const double* numbers, std::string& call) {
    using C = typename Access<type>::C;
    Group<type>& g = group<type>();
    if constexpr (std::is_same_v<C, fmi3String>) {
        (void)instance;
        (void)numbers;
        (void)call;
        return Status::Ok;  // texts are set apart
    } else {
        // A Boolean's bytes are 0 and 1, which fmi3Boolean's are.
        using Held = typename Access<type>::Held;
        for (size_t k = 0; k < g.slots.size(); ++k)
            g.values[k] = static_cast<Held>(valueOf<C>(numbers[g.slots[k]]));
        const Status status = instance.set<type>(g.vrs.data(), g.vrs.size(),
                                                 reinterpret_cast<const C*>(g.values.data()), g.slots.size());
        if (!passed(status)) [[unlikely]]
            return named(status, setterOf(type), g.names, call);
        return status;
    }
}

template <VariableType type>
inline Status Values::getGroup(Instance& instance, Number* numbers, const char** texts, std::string& call) {
    Group<type>& g = group<type>();
    const Status status = instance.get<type>(g.vrs.data(), g.vrs.size(), g.values.data(), g.values.size());
    if (!passed(status)) [[unlikely]]
        return named(status, getterOf(type), g.names, call);
    for (size_t k = 0; k < g.slots.size(); ++k) {
        if constexpr (type == VariableType::String)
            texts[g.slots[k]] = g.values[k] ? g.values[k] : "";
        else
            numbers[g.slots[k]] = numberOf<type>(g.values[k]);
    }
    return status;
}

inline Status Values::set(Instance& instance, const double* numbers, std::string& call) {
    // A list of Float64 alone, as inputs mostly are, is set as it is: its
    // numbers are the values in their order.
    if (float64Only_) {
        const Group<VariableType::Float64>& g = group<VariableType::Float64>();
        const Status status = instance.set<VariableType::Float64>(g.vrs.data(), g.vrs.size(), numbers, g.slots.size());
        return passed(status) ? Status::Ok : named(status, setterOf(VariableType::Float64), g.names, call);
    }
    return setByType(instance, numbers, call);
}

inline Status Values::setByType(Instance& instance, const double* numbers, std::string& call) {
    for (const VariableType type : types_) {
        Status status = Status::Ok;
        switch (type) {
#define BRIMGATE_RUNNER_SET(Type, CType) \
    case VariableType::Type: status = setGroup<VariableType::Type>(instance, numbers, call); break;
            BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_SET)
#undef BRIMGATE_RUNNER_SET
        default: break;
        }
        if (!passed(status)) [[unlikely]]
            return status;
    }
    return Status::Ok;
}

inline Status Values::get(Instance& instance, Number* numbers, const char** texts, std::string& call) {
    for (const VariableType type : types_) {
        Status status = Status::Ok;
        switch (type) {
#define BRIMGATE_RUNNER_GET(Type, CType) \
    case VariableType::Type: status = getGroup<VariableType::Type>(instance, numbers, texts, call); break;
            BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_GET)
#undef BRIMGATE_RUNNER_GET
        default: break;
        }
        if (!passed(status)) [[unlikely]]
            return status;
    }
    return Status::Ok;
}

// The three calls of a run's usual step (run.cpp), for a loop that keeps
// what they need in registers: the function pointers, the instance's handle
// and the value references, copied here out of the instance and the value
// lists, whose members the compiler reads again after every call into the
// FMU (which, as far as it knows, might have written them). Made for inputs
// that are Float64 alone and outputs that are one Boolean. Each call tests
// for fmi3OK inline and hands any other answer to the instance's and the
// lists' own handling, so that it is told, followed and named as through
// them.
class StepCalls {
public:
    // None unless the lists have that shape; the three outlive the calls.
    static std::optional<StepCalls> of(Instance& instance, Values& inputs, Values& outputs);

    // inputs.set(instance, numbers, call)
    Status set(const double* numbers, std::string& call) const {
        const fmi3Status status = setFloat64_(handle_, inputVrs_, inputCount_, numbers, valueCount_);
        if (status == fmi3OK) [[likely]]
            return Status::Ok;
        return setAnswered(instance_, inputs_, status, call);
    }
    // instance.doStep(time, size, report): true where it answers OK and
    // raises no flag, else `status` and `report` as instance.doStep gives
    // them.
    bool doStep(double time, double size, Status& status, StepReport& report) const {
        fmi3Boolean event = false;
        fmi3Boolean terminate = false;
        fmi3Boolean early = false;
        fmi3Float64 reached = time + size;
        const fmi3Status answer = doStep_(handle_, time, size, fmi3True, &event, &terminate, &early, &reached);
        if (answer == fmi3OK && !(Instance::byte(event) || Instance::byte(terminate) || Instance::byte(early)))
            [[likely]]
            return true;
        status = stepAnswered(instance_, answer, event, terminate, early, reached, report);
        return false;
    }
    // outputs.get(instance, ...): the output, as 0 or 1.
    Status get(std::int64_t& value, std::string& call) const {
        std::uint8_t got = 0;  // a byte, whatever the FMU writes (Access)
        const fmi3Status status = getBoolean_(handle_, outputVr_, 1, reinterpret_cast<fmi3Boolean*>(&got), 1);
        if (status != fmi3OK) [[unlikely]]
            if (const Status answer = getAnswered(instance_, outputs_, status, call); !passed(answer))
                return answer;
        value = got != 0 ? 1 : 0;
        return Status::Ok;
    }

private:
    StepCalls(Instance& instance, Values& inputs, Values& outputs);
    // Static, so that the calls' own state need not be in memory for them.
    [[gnu::cold]] static Status setAnswered(Instance* instance, Values* inputs, fmi3Status status, std::string& call);
    [[gnu::cold]] static Status stepAnswered(Instance* instance, fmi3Status status, const fmi3Boolean& event,
                                             const fmi3Boolean& terminate, const fmi3Boolean& early,
                                             fmi3Float64 reached, StepReport& report);
    [[gnu::cold]] static Status getAnswered(Instance* instance, Values* outputs, fmi3Status status,
                                            std::string& call);

    Instance* instance_;
    Values* inputs_;
    Values* outputs_;
    fmi3Instance handle_;
    fmi3SetFloat64TYPE* setFloat64_;
    fmi3DoStepTYPE* doStep_;
    fmi3GetBooleanTYPE* getBoolean_;
    const fmi3ValueReference* inputVrs_;
    size_t inputCount_;
    size_t valueCount_;  // an array's values are several
    const fmi3ValueReference* outputVr_;
};

static_assert(FmuInstance<Instance>);
static_assert(EventModeInstance<Instance>);

}  // namespace fmi3

#endif
