/*
 * Loads an FMI 3.0 library, drives a co-simulation instance through its states and moves values in
 * and out of it. Library finds the functions and Instance calls them by reference, so the library,
 * its description and the logger must outlive the instance. Answers from the FMU pass through
 * answered, moved or stepAnswered, which keep phase_ in line with the state the FMU is left in;
 * the destructor and reset rely on that. Values sorts a mixed list into one group per type, and
 * StepCalls copies handles and pointers out of both for the usual step, handing answers that need
 * more work back to them.
 */
#include "runner/fmu/fmi3_binding.h"

#include <cstdlib>
#include <cstring>

#include "runner/fmu/platform.h"
#include "runner/io/error.h"
#include "runner/system/files.h"

namespace fmi3 {

namespace {

// Text from the FMU may be null, and building a std::string from null is undefined.
const char* shown(const char* text) { return text ? text : "(null)"; }

// Searches the variables in order and returns the first with this reference, or null when there is
// none.
const ScalarVariable* referenced(const ModelDescription& description, fmi3ValueReference vr) {
    for (const ScalarVariable& variable : description.variables)
        if (variable.valueReference == vr)
            return &variable;
    return nullptr;
}

// The environment is the address of the instance's route_. The FMU may call this while it is still
// being instantiated, when instance_ is not yet set, so it reaches for nothing but the route,
// which is complete by then.
void fmuLogger(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category, fmi3String message) {
    if (!environment)
        return;
    const auto& route = *static_cast<const Instance::MessageRoute*>(environment);
    // Asked before the text is built, so a message that is filtered out costs no search for
    // references.
    if (!route.filter.shows(statusOf(status), category))
        return;
    route.logger->message(std::string("[") + Instance::statusName(statusOf(status)) + "] " + route.name + " (" +
                          shown(category) + "): " + expandReferences(shown(message), *route.description));
}

}  // namespace

// With reference 12 belonging to h, "#12# > 5" becomes "h > 5" and "##12" becomes "#12". A # that
// opens no known reference, as in "#12" without an end or "#x#", stays as it is.
std::string expandReferences(const char* text, const ModelDescription& description) {
    const std::string_view message(text);
    std::string result;
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] != '#') {
            result += message[i];
            continue;
        }
        // Tested before a closing # is looked for, since the pair would otherwise look like a
        // reference without digits.
        if (i + 1 < message.size() && message[i + 1] == '#') {
            result += '#';
            ++i;
            continue;
        }
        // The first character after the # that is not a digit must be the closing # itself, so
        // signs, spaces and letters rule a reference out.
        const size_t close = message.find('#', i + 1);
        const ScalarVariable* variable = nullptr;
        if (close != std::string_view::npos && close > i + 1 &&
            message.find_first_not_of("0123456789", i + 1) == close) {
            // Copied into a string because strtoul reads up to a null character, which a part of a
            // view does not end in.
            const unsigned long vr =
                std::strtoul(std::string(message.substr(i + 1, close - i - 1)).c_str(), nullptr, 10);
            // Keeps the cast from wrapping: where unsigned long has 64 bits, 4294967296 would
            // otherwise name the variable with reference 0.
            if (vr <= 0xffffffffUL)
                variable = referenced(description, static_cast<fmi3ValueReference>(vr));
        }
        // Just the # is copied and the scan goes on behind it, so the next # may still open a
        // reference: in "#a#5#" the "#5#" is replaced.
        if (!variable) {
            result += '#';
            continue;
        }
        result += variable->name;
        // Stands on the closing #, which the loop's own step then passes.
        i = close;
    }
    return result;
}

const char* platformFolder() { return fmi3PlatformFolder(thisPlatform); }

Library::Library(const std::filesystem::path& fmuDirectory, const ModelDescription& description)
    : Library(binaryOf(fmuDirectory, platformFolder(), description.modelIdentifier), fmuDirectory, description) {}

// library_ is loaded before the body runs, and the pointers in functions_ lead into it, so they
// are good for as long as this object lives. If the body throws, the members already built are
// destroyed again.
Library::Library(const std::filesystem::path& file, const std::filesystem::path& fmuDirectory,
                 const ModelDescription& description)
    : description_(description), library_(file, binaryLabel(file)) {
    const std::string label = binaryLabel(file);
// Every function in the list must be there, even those for Event Mode when the FMU does not offer
// it. One name gives the member, its type and the exported symbol.
#define BRIMGATE_RUNNER_RESOLVE(name)                                                    \
    functions_.name = reinterpret_cast<name##TYPE*>(library_.symbol(#name));             \
    if (!functions_.name)                                                                \
        throw RunError(label + " does not export " #name);
    BRIMGATE_RUNNER_FMI3_FUNCTIONS(BRIMGATE_RUNNER_RESOLVE)
#undef BRIMGATE_RUNNER_RESOLVE
    const char* version = functions_.fmi3GetVersion();
    // fmi3GetVersion needs no instance, so a library of another version is turned away before one
    // is made.
    if (!version || !isFmi3Version(version))
        throw RunError(label + " implements FMI " + printable(shown(version), 40) + ", not 3.0");
    const std::filesystem::path resources = fmuDirectory / "resources";
    // Made absolute so that it does not depend on the working directory: "fmu" unpacked in
    // /tmp/run gives "/tmp/run/fmu/resources/". Without the folder the path stays empty, and the
    // instance passes null.
    if (isDirectory(resources))
        resourcePath_ = std::filesystem::absolute(resources).string() + "/";
}

const char* Instance::statusName(Status status) {
    // The first five are indexed by the values 0 to 4 that statusOf keeps from fmi3Status; the
    // rest serve statuses of the binding that FMI 3.0 has no name for.
    static const char* const names[] = {"fmi3OK",    "fmi3Warning",       "fmi3Discard",      "fmi3Error",
                                        "fmi3Fatal", "an unknown status", "an unknown status"};
    return names[static_cast<size_t>(status)];
}

const char* nameOf(Function function) {
    // Must follow the order of Function, as getterOf and setterOf reach their entries by adding
    // the type to GetFloat64 or SetFloat64: Int8 is type 2, so its getter is 9 + 2 = 11,
    // "fmi3GetInt8". The static_assert notices a missing or extra name, but not two that are
    // swapped.
    static const char* const names[] = {
        "fmi3SetDebugLogging", "fmi3EnterInitializationMode", "fmi3ExitInitializationMode", "fmi3EnterEventMode",
        "fmi3UpdateDiscreteStates", "fmi3EnterStepMode", "fmi3DoStep", "fmi3Terminate", "fmi3Reset",
        "fmi3GetFloat64", "fmi3GetFloat32", "fmi3GetInt8", "fmi3GetUInt8", "fmi3GetInt16", "fmi3GetUInt16",
        "fmi3GetInt32", "fmi3GetUInt32", "fmi3GetInt64", "fmi3GetUInt64", "fmi3GetBoolean", "fmi3GetString",
        "fmi3SetFloat64", "fmi3SetFloat32", "fmi3SetInt8", "fmi3SetUInt8", "fmi3SetInt16", "fmi3SetUInt16",
        "fmi3SetInt32", "fmi3SetUInt32", "fmi3SetInt64", "fmi3SetUInt64", "fmi3SetBoolean", "fmi3SetString"};
    static_assert(std::size(names) == static_cast<size_t>(Function::Count));
    return names[static_cast<size_t>(function)];
}

// FMI 3.0 takes the experiment as it enters Initialization Mode.
const char* Instance::callName(Call call) {
    // Indexed by Call, so the entries must keep that enum's order.
    static constexpr Function functions[] = {Function::SetDebugLogging,         Function::EnterInitializationMode,
                                             Function::EnterInitializationMode, Function::ExitInitializationMode,
                                             Function::DoStep,                  Function::Terminate,
                                             Function::Reset};
    return nameOf(functions[static_cast<size_t>(call)]);
}

const char* Instance::eventCallName(EventCall call) {
    // Indexed by EventCall, in that enum's order.
    static constexpr Function functions[] = {Function::EnterEventMode, Function::UpdateDiscreteStates,
                                             Function::EnterStepMode};
    return nameOf(functions[static_cast<size_t>(call)]);
}

Instance::Instance(const Library& library, Logger& logger, std::string name)
    : description_(library.description()),
      fmi_(library.functions()),
      route_{&library.description(), &logger, {}, std::move(name)},
      eventModeUsed_(library.description().hasEventMode) {
    // Settled before instantiation, which passes the name to the FMU and may already bring
    // messages that show it.
    if (route_.name.empty())
        route_.name = description_.modelIdentifier;
    const std::string& resources = library.resourcePath();
    // The FMU keeps the address of route_ for its messages, so the route must stay in place until
    // the instance is freed; the class cannot be copied, which holds it there. The null pointers
    // and the 0 stand for no intermediate variables and no intermediate update callback.
    instance_ = fmi_.fmi3InstantiateCoSimulation(
        route_.name.c_str(), description_.token.c_str(), resources.empty() ? nullptr : resources.c_str(), fmi3False,
        fmi3True, eventModeUsed_, description_.mightReturnEarlyFromDoStep, nullptr, 0, &route_, fmuLogger, nullptr);
    // Throwing here skips the destructor, so neither fmi3Terminate nor fmi3FreeInstance is called
    // with a null instance.
    if (!instance_)
        throw RunError("fmi3InstantiateCoSimulation refused to create an instance for the instantiation token " +
                       printable(description_.token, 200) + " of modelDescription.xml");
}

Instance::~Instance() {
    // An instance that is merely instantiated, initializing, in error or already terminated is
    // freed without fmi3Terminate. The answer to fmi3Terminate is not looked at, as the instance
    // is freed either way. Messages sent meanwhile still find route_, since members are destroyed
    // after this body.
    switch (phase_) {
    case Phase::Fatal: return;
    case Phase::EventMode:
    case Phase::StepComplete:
    case Phase::StepFailed: fmi_.fmi3Terminate(instance_); break;
    default: break;
    }
    fmi_.fmi3FreeInstance(instance_);
}

// The run goes on after fmi3Warning, as the standard allows; the user hears
// of it once per function, with the FMU's own messages (if it sent any)
// saying why.
Status Instance::warned(Status status, Function function) {
    // Kept per instance and not cleared by reset, so a second run of the same instance does not
    // repeat the warning.
    bool& told = warned_[static_cast<size_t>(function)];
    if (!told)
        route_.logger->message(std::string("brimgate-run: warning: ") + nameOf(function) +
                               " answered fmi3Warning; the run goes on (told once per function)");
    told = true;
    return status;
}

// fmi3Error leaves the FMU Terminated, to be reset or freed; fmi3Fatal, or
// an answer the standard does not define, leaves it not to be called again.
Status Instance::failed(Status status) {
    // Fatal is final: a later fmi3Error must not turn it into Error, from which reset and the
    // destructor would call the FMU again.
    if (phase_ != Phase::Fatal)
        phase_ = status == Status::Error ? Phase::Error : Phase::Fatal;
    return status;
}

// Takes the answers other than fmi3OK. Warning and Discard leave phase_ alone; the rest end in
// Error or Fatal through failed.
Status Instance::answeredOtherwise(fmi3Status status, Function function) {
    if (status == fmi3Warning)
        return warned(Status::Warning, function);
    if (status == fmi3Discard)
        return Status::Discard;
    return failed(statusOf(status));
}

// For calls that change the FMU's state. The phase moves on with fmi3OK and fmi3Warning; with
// fmi3Discard it stays, and with a worse answer failed sets it.
Status Instance::moved(fmi3Status status, Phase next, Function function) {
    if (status == fmi3OK || status == fmi3Warning)
        phase_ = next;
    return answered(status, function);
}

// loggingOn at instantiation turned every category on, and a list turns on
// only those it names: the others go off first, as the standard shows.
Status Instance::setDebugLogging(bool on, const std::vector<std::string>& categories) {
    // Points into the strings of categories, which outlive the calls below.
    std::vector<fmi3String> names;
    for (const std::string& category : categories)
        names.push_back(category.c_str());
    // No list means every category, on or off, so one call is enough; a list given with `on` false
    // is ignored.
    if (!on || names.empty())
        return answered(fmi_.fmi3SetDebugLogging(instance_, on, 0, nullptr), Function::SetDebugLogging);
    const Status off = answered(fmi_.fmi3SetDebugLogging(instance_, false, 0, nullptr), Function::SetDebugLogging);
    // The list is not sent when switching off did not pass, and the caller gets that first answer.
    if (!passed(off))
        return off;
    return answered(fmi_.fmi3SetDebugLogging(instance_, true, names.size(), names.data()), Function::SetDebugLogging);
}

// Calls nothing in the FMU and so cannot fail. It must come before enterInitializationMode, which
// would otherwise send a start and stop time of 0 and no tolerance. The values survive a reset.
Status Instance::setupExperiment(bool toleranceDefined, double tolerance, double startTime, double stopTime) {
    toleranceDefined_ = toleranceDefined;
    tolerance_ = tolerance;
    startTime_ = startTime;
    stopTime_ = stopTime;
    return Status::Ok;
}

Status Instance::enterInitializationMode() {
    // The fmi3True says that a stop time is defined, so the FMU may count on no step going past
    // stopTime_.
    return moved(fmi_.fmi3EnterInitializationMode(instance_, toleranceDefined_, tolerance_, startTime_, fmi3True,
                                                  stopTime_),
                 Phase::InitializationMode, Function::EnterInitializationMode);
}

Status Instance::exitInitializationMode() {
    // The choice matches the eventModeUsed_ given at instantiation, which tells the FMU which of
    // the two modes follows.
    return moved(fmi_.fmi3ExitInitializationMode(instance_), eventModeUsed_ ? Phase::EventMode : Phase::StepComplete,
                 Function::ExitInitializationMode);
}

// No FMU call is needed, as the answer is the same for each discarded step. The text starts with a
// colon because it continues a message.
Status Instance::afterDiscard(double /*stepTime*/, DiscardEnd& end) {
    end.ends = false;
    end.why = ": the FMU is as it was before the step, and as brimgate-run tries no step again, the run ends as "
              "after fmi3Error";
    return Status::Ok;
}

Status Instance::terminate() {
    // Once the phase is Terminated, the destructor frees the instance without terminating it a
    // second time.
    return moved(fmi_.fmi3Terminate(instance_), Phase::Terminated, Function::Terminate);
}

Status Instance::reset() {
    // Answered without a call, since the FMU may not be called after fmi3Fatal.
    if (phase_ == Phase::Fatal)
        return Status::Fatal;
    return moved(fmi_.fmi3Reset(instance_), Phase::Instantiated, Function::Reset);
}

Status Instance::enterEventMode() {
    return moved(fmi_.fmi3EnterEventMode(instance_), Phase::EventMode, Function::EnterEventMode);
}

// `update` is written when the call passes and is otherwise left as it was. The standard has the
// caller repeat this while discreteStatesNeedUpdate is true, before it enters Step Mode. The two
// flags on changed nominals and values are taken because the function needs somewhere to write
// them, but are not handed on.
Status Instance::updateDiscreteStates(DiscreteStatesUpdate& update) {
    fmi3Boolean needUpdate = false;
    fmi3Boolean terminate = false;
    fmi3Boolean nominalsChanged = false;
    fmi3Boolean valuesChanged = false;
    fmi3Boolean timeDefined = false;
    fmi3Float64 nextTime = 0.0;
    const Status status =
        answered(fmi_.fmi3UpdateDiscreteStates(instance_, &needUpdate, &terminate, &nominalsChanged, &valuesChanged,
                                               &timeDefined, &nextTime),
                 Function::UpdateDiscreteStates);
    if (passed(status)) {
        // Read as bytes, since the FMU may have written something other than 0 or 1, which is not
        // a valid bool.
        update.discreteStatesNeedUpdate = byte(needUpdate);
        update.terminateSimulation = byte(terminate);
        update.nextEventTimeDefined = byte(timeDefined);
        // Has a meaning just when nextEventTimeDefined is true.
        update.nextEventTime = nextTime;
    }
    return status;
}

Status Instance::enterStepMode() {
    return moved(fmi_.fmi3EnterStepMode(instance_), Phase::StepComplete, Function::EnterStepMode);
}

// Sets one scalar. A String takes `text` and ignores the number; the pointer is good for this
// call, and FMI has the FMU copy the string. For integers `kind` picks the member of Number to
// read, so an unsigned value above the signed range comes through whole.
template <VariableType type>
Status Instance::setOne(fmi3ValueReference vr, Number number, const std::string& text, ValueKind kind) {
    using C = typename Access<type>::C;
    C value{};
    if constexpr (std::is_same_v<C, fmi3String>)
        value = text.c_str();
    else
        value = valueOf<C>(number, kind);
    return set<type>(&vr, 1, &value, 1);
}

Status Instance::setValue(const ScalarVariable& variable, Number number, const std::string& text,
                          const char*& function) {
    // Filled in before the call, so the caller can name the function whatever the answer is.
    function = nameOf(setterOf(variable.type));
    switch (variable.type) {
// Turns the type known at run time into the template argument that setOne needs, with one case per
// type of the list.
#define BRIMGATE_RUNNER_SET_ONE(Type, CType) \
    case VariableType::Type: return setOne<VariableType::Type>(variable.valueReference, number, text, variable.kind());
        BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_SET_ONE)
#undef BRIMGATE_RUNNER_SET_ONE
    default: break;
    }
    throw RunError("'" + variable.name + "' is a " + rowOf(variable.type).name +
                   " variable, which brimgate-run does not set");
}

// For Float64 a, Boolean b and the Float64 array c[1], c[2], the Float64 group gets the names a
// and c, two references and the slots 0, 2, 3, and the Boolean group gets slot 1. An array's
// columns must follow one another from element 0 on, because the FMU takes and gives values in the
// order of the references.
Values::Values(const std::vector<const ScalarVariable*>& variables) {
    for (size_t i = 0; i < variables.size(); ++i) {
        const ScalarVariable& variable = *variables[i];
        const auto add = [&](auto& group) {
            // A reference is added once per array but a slot for each column, so a group may hold
            // more slots than references. Cutting at the last bracket turns "x[2].y[1]" into
            // "x[2].y".
            if (variable.element == 0) {
                // An array's first column stands for it: name[1] less its index.
                group.names.push_back(variable.isArray() ? variable.name.substr(0, variable.name.rfind('['))
                                                         : variable.name);
                group.vrs.push_back(variable.valueReference);
            }
            group.slots.push_back(i);
        };
        switch (variable.type) {
#define BRIMGATE_RUNNER_ADD(Type, CType) \
    case VariableType::Type: add(group<VariableType::Type>()); break;
            BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_ADD)
#undef BRIMGATE_RUNNER_ADD
        default: throw RunError("'" + variable.name + "' is a " + rowOf(variable.type).name +
                                " variable, which brimgate-run neither reads nor sets");
        }
    }
// Buffers get their full size here, so that setting and getting during the run need not allocate.
// An empty group is left out of types_ and costs no call.
#define BRIMGATE_RUNNER_SIZE(Type, CType)                                     \
    if (auto& g = group<VariableType::Type>(); !g.slots.empty()) {            \
        g.values.resize(g.slots.size());                                      \
        types_.push_back(VariableType::Type);                                 \
    }
    BRIMGATE_RUNNER_FMI3_VALUE_TYPES(BRIMGATE_RUNNER_SIZE)
#undef BRIMGATE_RUNNER_SIZE
    float64Only_ = types_.size() == 1 && types_.front() == VariableType::Float64;
}

// Counting slots, not references, also turns away a Boolean array, which has one reference but
// several values. An empty input list is refused too, as float64Only_ needs a Float64 group.
std::optional<StepCalls> StepCalls::of(Instance& instance, Values& inputs, Values& outputs) {
    if (!inputs.float64Only_ || outputs.types_.size() != 1 || outputs.types_[0] != VariableType::Boolean ||
        outputs.group<VariableType::Boolean>().slots.size() != 1)
        return std::nullopt;
    return StepCalls(instance, inputs, outputs);
}

// The reference pointers lead into vectors that do not change once Values is built. inputCount_
// counts references and valueCount_ values: a scalar and an array of three give 2 and 4.
StepCalls::StepCalls(Instance& instance, Values& inputs, Values& outputs)
    : instance_(&instance),
      inputs_(&inputs),
      outputs_(&outputs),
      handle_(instance.instance_),
      setFloat64_(instance.fmi_.fmi3SetFloat64),
      doStep_(instance.fmi_.fmi3DoStep),
      getBoolean_(instance.fmi_.fmi3GetBoolean),
      inputVrs_(inputs.group<VariableType::Float64>().vrs.data()),
      inputCount_(inputs.group<VariableType::Float64>().vrs.size()),
      valueCount_(inputs.group<VariableType::Float64>().slots.size()),
      outputVr_(outputs.group<VariableType::Boolean>().vrs.data()) {}

// As Values::set of Float64 alone, Instance::doStep and Values::get of a
// Boolean answer.
Status StepCalls::setAnswered(Instance* instance, Values* inputs, fmi3Status status, std::string& call) {
    // Reached with answers other than fmi3OK. A warning is told and then returned as Ok; `call` is
    // written just for an answer that does not pass.
    const Status answer = instance->answered(status, Function::SetFloat64);
    return passed(answer) ? Status::Ok
                          : Values::named(answer, setterOf(VariableType::Float64),
                                          inputs->group<VariableType::Float64>().names, call);
}

Status StepCalls::stepAnswered(Instance* instance, fmi3Status status, const fmi3Boolean& event,
                               const fmi3Boolean& terminate, const fmi3Boolean& early, fmi3Float64 reached,
                               StepReport& report) {
    // Also reached with fmi3OK when the FMU raised a flag, so that the report is filled in.
    return instance->stepAnswered(status, event, terminate, early, reached, report);
}

Status StepCalls::getAnswered(Instance* instance, Values* outputs, fmi3Status status, std::string& call) {
    // A warning passes, so StepCalls::get goes on to store the value.
    const Status answer = instance->answered(status, Function::GetBoolean);
    return passed(answer) ? answer
                          : Values::named(answer, getterOf(VariableType::Boolean),
                                          outputs->group<VariableType::Boolean>().names, call);
}

// Overwrites `call` with text such as "fmi3SetFloat64(a, c)" and hands the status back, so that a
// caller can return both in one expression.
Status Values::named(Status status, Function function, const std::vector<std::string>& names, std::string& call) {
    call = nameOf(function);
    call += '(';
    for (size_t k = 0; k < names.size(); ++k)
        call += (k ? ", " : "") + names[k];
    call += ')';
    return status;
}

}  // namespace fmi3
