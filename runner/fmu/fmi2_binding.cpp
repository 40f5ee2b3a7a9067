/*
 * Loads an FMU's FMI 2.0 library, drives co-simulation instances of it and moves values in and out
 * in batches. A Library resolves the function table and the resource URI first; each Instance then
 * borrows both and passes the FMU's answers through a few shared handlers that keep its phase,
 * which in turn decides what reset and destruction may still call. Messages from the FMU come back
 * through a C callback that finds its logger, filter and description in the instance's route.
 * Values sorts a list of variables by base type for one call per type, and StepCalls is a shortcut
 * past both classes that returns to their handlers for any answer but fmi2OK.
 */
#include "runner/fmu/fmi2_binding.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/fmu/platform.h"
#include "runner/io/error.h"

namespace fmi2 {

namespace {

// The FMU may hand over null strings, and appending a null char pointer to a std::string is
// undefined.
const char* shown(const char* text) { return text ? text : "(null)"; }

// The letter of a value reference in a message, by ValueKind: value
// references are unique within the variables of one FMI 2.0 base type.
constexpr char referenceLetters[] = {'r', 'i', 'b', 's'};

// Several variables may share one reference as aliases; the first in the description's order gives
// the name.
const ScalarVariable* referenced(const ModelDescription& description, char letter, fmi2ValueReference vr) {
    for (const ScalarVariable& variable : description.variables)
        if (referenceLetters[static_cast<size_t>(variable.kind())] == letter && variable.valueReference == vr)
            return &variable;
    return nullptr;
}

// Messages name variables as #<type letter><value reference>#, and write a
// literal # as ##; known references are shown by the variable's name.
std::string expandReferences(const std::string& text, const ModelDescription& description) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#') {
            result += text[i];
            continue;
        }
        // This test comes before the search for a closing #, so an escaped # is never taken for
        // the start of a reference.
        if (i + 1 < text.size() && text[i + 1] == '#') {
            result += '#';
            ++i;
            continue;
        }
        const size_t close = text.find('#', i + 1);
        const ScalarVariable* variable = nullptr;
        // A reference needs a type letter and at least one digit, with nothing but digits up to
        // the closing #. In "#r12#" at i = 0, close is 4 and the digits are at 2 and 3, so it is
        // looked up as letter r, reference 12. "#r#" fails because close is 2, not above i + 2.
        if (close != std::string::npos && close > i + 2 &&
            text.find_first_not_of("0123456789", i + 2) == close) {
            // The range check stops a larger number from being cut down by the cast to another
            // variable's reference. Where unsigned long has 64 bits, strtoul answers an overflow
            // with its maximum, which is rejected too.
            const unsigned long vr = std::strtoul(text.c_str() + i + 2, nullptr, 10);
            if (vr <= 0xffffffffUL)
                variable = referenced(description, text[i + 1], static_cast<fmi2ValueReference>(vr));
        }
        // What is no known reference stays in the text as written: only the # is copied here, and
        // the scan goes on with the character after it, so a later # can still open a reference.
        if (!variable) {
            result += '#';
            continue;
        }
        result += variable->name;
        i = close;
    }
    return result;
}

// The FMU formats its message printf-style; the attribute tells the compiler
// that `message` is such a format.
__attribute__((format(printf, 5, 6))) void fmuLogger(fmi2ComponentEnvironment environment,
                                                  fmi2String instanceName, fmi2Status status,
                                                  fmi2String category, fmi2String message, ...) {
    if (!environment)
        return;
    // The pointer is the address of the instance's own route_ member, which is why an Instance
    // must be neither copied nor moved.
    const auto& route = *static_cast<const Instance::MessageRoute*>(environment);
    // Filtering comes before formatting, so a message that is not shown costs no formatting.
    if (!route.filter.shows(statusOf(status), category))
        return;
    std::string text;
    if (message) {
        va_list arguments;
        va_start(arguments, message);
        // The first vsnprintf uses up `arguments`; a second pass over the same values needs a copy
        // taken before it.
        va_list again;
        va_copy(again, arguments);
        char small[512];
        // The result is the full length without the terminator, even when the text was cut. 511
        // characters still fit in `small`; 512 go to a buffer of 513. A negative result, a
        // formatting error, leaves the text empty, and the message is logged with its prefix
        // alone.
        const int length = std::vsnprintf(small, sizeof small, message, arguments);
        if (length >= 0 && static_cast<size_t>(length) < sizeof small) {
            text = small;
        } else if (length >= 0) {
            std::vector<char> large(static_cast<size_t>(length) + 1);
            std::vsnprintf(large.data(), large.size(), message, again);
            text = large.data();
        }
        va_end(again);
        va_end(arguments);
    } else {
        text = "(null)";
    }
    // References are expanded after formatting, so one that arrives through a %s argument is found
    // as well, and a % in a variable's name is never read as a format.
    route.logger->message(std::string("[") + Instance::statusName(statusOf(status)) + "] " + shown(instanceName) + " (" +
                          shown(category) + "): " + expandReferences(text, *route.description));
}

std::string fileUri(const std::filesystem::path& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : std::filesystem::absolute(path).string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

}  // namespace

const char* platformFolder() { return fmi2PlatformFolder(thisPlatform); }

// The binary's path is worked out once here and handed to the private constructor, which needs it
// both for loading and for its error messages.
Library::Library(const std::filesystem::path& fmuDirectory, const ModelDescription& description)
    : Library(binaryOf(fmuDirectory, platformFolder(), description.modelIdentifier), fmuDirectory, description) {}

Library::Library(const std::filesystem::path& file, const std::filesystem::path& fmuDirectory,
                 const ModelDescription& description)
    : description_(description), library_(file, binaryLabel(file)), resourceUri_(fileUri(fmuDirectory / "resources")) {
    const std::string label = binaryLabel(file);
#define BRIMGATE_RUNNER_RESOLVE(name)                                                    \
    functions_.name = reinterpret_cast<name##TYPE*>(library_.symbol(#name));             \
    if (!functions_.name)                                                                \
        throw RunError(label + " does not export " #name);
    // The same list declares the members of Functions, so a function added there is also required
    // of every FMU. The first one missing ends the construction.
    BRIMGATE_RUNNER_FMI2_FUNCTIONS(BRIMGATE_RUNNER_RESOLVE)
#undef BRIMGATE_RUNNER_RESOLVE
    const char* version = functions_.fmi2GetVersion();
    // The comparison is exact, and a null version is refused like a wrong one.
    if (!version || std::strcmp(version, "2.0") != 0)
        throw RunError(label + " implements FMI " + shown(version) + ", not 2.0");
}

const char* Instance::statusName(Status status) {
    // Indexed by Status, so the order must follow that enum; the last entry serves the values
    // statusOf does not know.
    static const char* const names[] = {"fmi2OK", "fmi2Warning", "fmi2Discard", "fmi2Error",
                                        "fmi2Fatal", "fmi2Pending", "an unknown status"};
    return names[static_cast<size_t>(status)];
}

const char* nameOf(Function function) {
    static const char* const names[] = {
        "fmi2SetDebugLogging", "fmi2SetupExperiment", "fmi2EnterInitializationMode", "fmi2ExitInitializationMode",
        "fmi2Terminate", "fmi2Reset", "fmi2GetReal", "fmi2GetInteger", "fmi2GetBoolean", "fmi2GetString",
        "fmi2SetReal", "fmi2SetInteger", "fmi2SetBoolean", "fmi2SetString", "fmi2DoStep", "fmi2GetRealStatus",
        "fmi2GetBooleanStatus"};
    // This checks the number of names, not their order: a new Function needs its name at the same
    // position. getterOf and setterOf count on the order as well: SetReal is 10 and Boolean is
    // kind 2, so setterOf gives 12, fmi2SetBoolean.
    static_assert(std::size(names) == static_cast<size_t>(Function::Count));
    return names[static_cast<size_t>(function)];
}

const char* Instance::callName(Call call) {
    // Indexed by Call, whose order differs from Function's: DoStep stands before Terminate here,
    // so a plain cast would give wrong names.
    static constexpr Function functions[] = {Function::SetDebugLogging,         Function::SetupExperiment,
                                             Function::EnterInitializationMode, Function::ExitInitializationMode,
                                             Function::DoStep,                  Function::Terminate,
                                             Function::Reset};
    return nameOf(functions[static_cast<size_t>(call)]);
}

Instance::Instance(const Library& library, Logger& logger, std::string name)
    : description_(library.description()),
      fmi_(library.functions()),
      route_{&library.description(), &logger, {}},
      // The standard's own example host passes calloc and free as they are.
      callbacks_{fmuLogger, std::calloc, std::free, nullptr, &route_} {
    if (name.empty())
        name = description_.modelIdentifier;
    // The FMU may log during this very call; route_ and callbacks_ are already built by then. It
    // may also keep the pointer to callbacks_, which therefore lives as long as the instance.
    component_ = fmi_.fmi2Instantiate(name.c_str(), fmi2CoSimulation, description_.token.c_str(),
                                      library.resourceUri().c_str(), &callbacks_, fmi2False, fmi2True);
    // Throwing from the constructor means the destructor does not run, so fmi2FreeInstance never
    // sees the null component.
    if (!component_)
        throw RunError("fmi2Instantiate refused to create an instance for the GUID " + description_.token +
                       " of modelDescription.xml");
}

Instance::~Instance() {
    switch (phase_) {
    case Phase::Fatal: return;
    // Initialization is over and terminate() has not succeeded yet, so the FMU is terminated
    // before it is freed. From the other phases, such as Instantiated, Error or Terminated, it is
    // freed directly.
    case Phase::StepComplete:
    case Phase::StepFailed: fmi_.fmi2Terminate(component_); break;
    default: break;
    }
    fmi_.fmi2FreeInstance(component_);
}

// The run goes on after fmi2Warning, as the standard allows; the user hears
// of it once per function, with the FMU's own messages (if it sent any)
// saying why.
Status Instance::warned(Status status, Function function) {
    // The flags are not cleared by reset(), so a warning is told once in the instance's whole
    // life, not once per run.
    bool& told = warned_[static_cast<size_t>(function)];
    if (!told)
        route_.logger->message(std::string("brimgate-run: warning: ") + nameOf(function) +
                               " answered fmi2Warning; the run goes on (told once per function)");
    told = true;
    return status;
}

Status Instance::failed(Status status) {
    // Phase::Fatal is final: a later fmi2Error must not turn it back into Error, which would let
    // the destructor call the FMU again. Any status other than Error, such as Pending or Unknown,
    // counts as fatal for the phase, while the caller still gets the status itself.
    if (phase_ != Phase::Fatal)
        phase_ = status == Status::Error ? Phase::Error : Phase::Fatal;
    return status;
}

// fmi2Discard leaves a step failed; fmi2Pending, which a synchronous master
// never asks for, leaves a step running that nothing may interrupt, so the
// instance is not called again.
Status Instance::failedStep(fmi2Status status) {
    if (status == fmi2Discard) {
        phase_ = Phase::StepFailed;
        return Status::Discard;
    }
    return failed(status == fmi2Error ? Status::Error : Status::Fatal);
}

Status Instance::moved(fmi2Status status, Phase next, Function function) {
    // The phase advances only on fmi2OK or fmi2Warning. fmi2Discard leaves it as it was, and worse
    // answers are followed by answered().
    if (status == fmi2OK || status == fmi2Warning)
        phase_ = next;
    return answered(status, function);
}

Status Instance::setDebugLogging(bool on, const std::vector<std::string>& categories) {
    // The pointers borrow from `categories`, which outlives the call. An empty list is passed as a
    // null array with count 0.
    std::vector<fmi2String> names;
    for (const std::string& category : categories)
        names.push_back(category.c_str());
    return answered(fmi_.fmi2SetDebugLogging(component_, on ? fmi2True : fmi2False, names.size(),
                                             names.empty() ? nullptr : names.data()),
                    Function::SetDebugLogging);
}

Status Instance::setupExperiment(bool toleranceDefined, double tolerance, double startTime, double stopTime) {
    return answered(fmi_.fmi2SetupExperiment(component_, toleranceDefined ? fmi2True : fmi2False, tolerance,
                                             startTime, fmi2True, stopTime),
                    Function::SetupExperiment);
}

Status Instance::enterInitializationMode() {
    return moved(fmi_.fmi2EnterInitializationMode(component_), Phase::InitializationMode,
                 Function::EnterInitializationMode);
}

Status Instance::exitInitializationMode() {
    // StepComplete is entered before any step is done; from here on the destructor knows it has to
    // terminate.
    return moved(fmi_.fmi2ExitInitializationMode(component_), Phase::StepComplete,
                 Function::ExitInitializationMode);
}

Status Instance::terminate() {
    return moved(fmi_.fmi2Terminate(component_), Phase::Terminated, Function::Terminate);
}

Status Instance::reset() {
    if (phase_ == Phase::Fatal)
        return Status::Fatal;
    // A successful reset also leads out of Phase::Error or StepFailed, so the instance can be
    // initialized anew.
    const fmi2Status status = fmi_.fmi2Reset(component_);
    if (status == fmi2OK || status == fmi2Warning)
        phase_ = Phase::Instantiated;
    return answered(status, Function::Reset);
}

Status Instance::afterDiscard(double stepTime, DiscardEnd& end) {
    fmi2Boolean terminated = fmi2False;
    const Status status =
        answered(fmi_.fmi2GetBooleanStatus(component_, fmi2Terminated, &terminated), Function::GetBooleanStatus);
    // When the FMU cannot answer this query, `end` stays untouched and the caller has only the
    // status to go by.
    if (!passed(status))
        return status;
    end.ends = terminated != fmi2False;
    if (!end.ends) {
        // Written to continue a sentence of the caller's, hence the leading comma; `reached` is
        // not set in this case.
        end.why = ", and the FMU does not ask to terminate";
        return status;
    }
    end.why = "the FMU asked to end the run";
    double reached = stepTime;
    // A failed query may have written to `reached`, so the step's start is put back. The status
    // returned is still that of the first query.
    if (!passed(answered(fmi_.fmi2GetRealStatus(component_, fmi2LastSuccessfulTime, &reached),
                         Function::GetRealStatus)))
        reached = stepTime;
    end.reached = reached;
    return status;
}

Status Instance::setValue(const ScalarVariable& variable, Number number, const std::string& text,
                          const char*& function) {
    const fmi2ValueReference vr = variable.valueReference;
    // Set before the call, so the caller can name the function when it fails; the pointer is to a
    // static string.
    function = nameOf(setterOf(variable.kind()));
    switch (variable.kind()) {
    case ValueKind::Real: return setReal(&vr, 1, &number.real);
    case ValueKind::Integer: {
        const fmi2Integer value = static_cast<fmi2Integer>(number.integer);
        return setInteger(&vr, 1, &value);
    }
    case ValueKind::Boolean: {
        const fmi2Boolean value = number.integer != 0 ? fmi2True : fmi2False;
        return setBoolean(&vr, 1, &value);
    }
    default: break;
    }
    const fmi2String value = text.c_str();
    return setString(&vr, 1, &value);
}

Values::Values(const std::vector<const ScalarVariable*>& variables) {
    // Each group remembers in `slots` where its variables stood. For a Real, a Boolean and a Real,
    // real_ has slots 0 and 2 and boolean_ has slot 1, so reals_[1] belongs to numbers[2].
    Group* const groups[] = {&real_, &integer_, &boolean_, &string_};  // by ValueKind
    for (size_t i = 0; i < variables.size(); ++i) {
        Group& group = *groups[static_cast<size_t>(variables[i]->kind())];
        group.variables.push_back(variables[i]);
        group.vrs.push_back(variables[i]->valueReference);
        group.slots.push_back(i);
    }
    // An empty list does not count as Reals alone, so set() makes no call for it rather than one
    // with zero values.
    realsOnly_ = !variables.empty() && real_.vrs.size() == variables.size();
    // Sized once here, so that set() and get() fill the buffers by index without allocating during
    // the run.
    reals_.resize(real_.vrs.size());
    integers_.resize(integer_.vrs.size());
    booleans_.resize(boolean_.vrs.size());
    strings_.resize(string_.vrs.size());
}

std::optional<StepCalls> StepCalls::of(Instance& instance, Values& inputs, Values& outputs) {
    // An empty input list is turned down too, since realsOnly_ is false for it; the caller then
    // goes through Values and Instance.
    if (!inputs.realsOnly_ || outputs.boolean_.vrs.size() != 1 || !outputs.real_.vrs.empty() ||
        !outputs.integer_.vrs.empty() || !outputs.string_.vrs.empty())
        return std::nullopt;
    return StepCalls(instance, inputs, outputs);
}

// The value references are pointers into the lists' vectors, which are filled only in Values'
// constructor. Moving or reassigning a list afterwards would leave them dangling.
StepCalls::StepCalls(Instance& instance, Values& inputs, Values& outputs)
    : instance_(&instance),
      inputs_(&inputs),
      outputs_(&outputs),
      component_(instance.component_),
      setReal_(instance.fmi_.fmi2SetReal),
      doStep_(instance.fmi_.fmi2DoStep),
      getBoolean_(instance.fmi_.fmi2GetBoolean),
      inputVrs_(inputs.real_.vrs.data()),
      inputCount_(inputs.real_.vrs.size()),
      outputVr_(outputs.boolean_.vrs.data()) {}

// As Values::set of Reals alone, Instance::doStep and Values::get of a Boolean
// answer.
Status StepCalls::setAnswered(Instance* instance, Values* inputs, fmi2Status status, std::string& call) {
    // answered() records the warning or the new phase first; checked() then turns an answer that
    // passes into Ok and names the call otherwise.
    return Values::checked(instance->answered(status, Function::SetReal), setterOf(ValueKind::Real), inputs->real_,
                           call);
}

Status StepCalls::stepAnswered(Instance* instance, fmi2Status status) { return instance->stepAnswered(status); }

Status StepCalls::getAnswered(Instance* instance, Values* outputs, fmi2Status status, std::string& call) {
    const Status answer = instance->answered(status, Function::GetBoolean);
    // A passing answer goes back without a name, and StepCalls::get then still reads the value the
    // FMU wrote.
    return passed(answer) ? answer : Values::named(answer, getterOf(ValueKind::Boolean), outputs->boolean_, call);
}

// Writes the call with the whole group, as in fmi2SetReal(a, b), because one status covers all its
// variables. The status comes back unchanged so that callers can return it in the same statement.
Status Values::named(Status status, Function function, const Group& group, std::string& call) {
    call = nameOf(function);
    call += '(';
    for (size_t k = 0; k < group.variables.size(); ++k)
        call += (k ? ", " : "") + group.variables[k]->name;
    call += ')';
    return status;
}

}  // namespace fmi2
