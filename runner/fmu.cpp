/*
 * Loads an FMU's shared library and drives an FMI 2.0 co-simulation instance through it.
 * FmuLibrary resolves the functions and Instance calls them, so the library must outlive its
 * instances. The statuses of setters, getters and terminate() go through Instance::check, which
 * throws a RunError for anything worse than a warning and records in errored_ or fatal_ how far
 * the destructor may still go. Messages from the FMU arrive in logger(), which puts variable names
 * in place of references and prints them on the console.
 */
#include "fmu.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console.h"
#include "error.h"

namespace {

const char* shown(const char* text) { return text ? text : "(null)"; }

// A value reference is unique only within its base type, so the letter has to match as well;
// Integer and Enumeration share 'i'. Of several variables with one reference the first in the
// description is returned, and null if there is none.
const ScalarVariable* referenced(const ModelDescription& description, char kind, fmi2ValueReference vr) {
    for (const ScalarVariable& variable : description.variables) {
        const VariableType type = variable.type;
        const char letter = type == VariableType::Real      ? 'r'
                            : type == VariableType::Boolean ? 'b'
                            : type == VariableType::String  ? 's'
                                                            : 'i';
        if (letter == kind && variable.valueReference == vr)
            return &variable;
    }
    return nullptr;
}

// Messages name variables as #<type letter><value reference>#, and write a
// literal # as ##; known references are shown by the variable's name.
std::string expandReferences(const std::string& text, const ModelDescription& description) {
    // With an Integer of reference 12 named "count", "#i12# is 100##" becomes "count is 100#".
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '#') {
            result += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '#') {
            result += '#';
            ++i;
            continue;
        }
        const size_t close = text.find('#', i + 1);
        const ScalarVariable* variable = nullptr;
        // At least one digit, and nothing else, must stand between the letter and the closing '#':
        // in "#r12#" the digits start at 2 and the first other character is at 4, where `close`
        // is.
        if (close != std::string::npos && close > i + 2 &&
            text.find_first_not_of("0123456789", i + 2) == close) {
            const unsigned long vr = std::strtoul(text.c_str() + i + 2, nullptr, 10);
            if (vr <= 0xffffffffUL)
                variable = referenced(description, text[i + 1], static_cast<fmi2ValueReference>(vr));
        }
        // Only the '#' is copied; the scan goes on right behind it.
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
__attribute__((format(printf, 5, 6))) void logger(fmi2ComponentEnvironment environment,
                                                  fmi2String instanceName, fmi2Status status,
                                                  fmi2String category, fmi2String message, ...) {
    std::string text;
    if (message) {
        va_list arguments;
        va_start(arguments, message);
        va_list again;
        // The first vsnprintf uses up `arguments`, so a second pass for a long message needs its
        // own copy.
        va_copy(again, arguments);
        char small[512];
        const int length = std::vsnprintf(small, sizeof small, message, arguments);
        // `length` leaves out the NUL: 511 characters fit in `small`, 512 need the second pass
        // with 513 bytes. A negative length means the formatting failed, and the text stays empty.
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
    // The environment is the ModelDescription that Instance's constructor put in the callbacks, so
    // it is there even for messages sent during fmi2Instantiate.
    if (environment)
        text = expandReferences(text, *static_cast<const ModelDescription*>(environment));
    console::message(std::string("[") + statusName(status) + "] " + shown(instanceName) + " (" +
                     shown(category) + "): " + text);
}

// A zero-sized request still gets a block of its own, as the standard's
// calloc-like contract expects.
void* allocate(size_t count, size_t size) { return std::calloc(count ? count : 1, size ? size : 1); }

void release(void* block) { std::free(block); }

}  // namespace

const char* statusName(fmi2Status status) {
    switch (status) {
    case fmi2OK: return "fmi2OK";
    case fmi2Warning: return "fmi2Warning";
    case fmi2Discard: return "fmi2Discard";
    case fmi2Error: return "fmi2Error";
    case fmi2Fatal: return "fmi2Fatal";
    case fmi2Pending: return "fmi2Pending";
    }
    // Reached by a number outside the enum, which a C library can return.
    return "an unknown status";
}

// The platform folders the standard names: darwin64, linux64 and win64 are
// 64-bit x86 only; Apple Silicon has aarch64-darwin.
std::filesystem::path binaryPath(const std::filesystem::path& fmuDirectory,
                                 const std::string& modelIdentifier) {
#if defined(__APPLE__) && defined(__aarch64__)
    return fmuDirectory / "binaries" / "aarch64-darwin" / (modelIdentifier + ".dylib");
#elif defined(__APPLE__)
    return fmuDirectory / "binaries" / "darwin64" / (modelIdentifier + ".dylib");
#elif defined(_WIN32)
    return fmuDirectory / "binaries" / "win64" / (modelIdentifier + ".dll");
#else
    return fmuDirectory / "binaries" / "linux64" / (modelIdentifier + ".so");
#endif
}

FmuLibrary::FmuLibrary(const std::filesystem::path& file) {
    const std::string shortName = file.parent_path().parent_path().filename().string() + "/" +
                                  file.parent_path().filename().string() + "/" + file.filename().string();
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored))
        throw RunError("the FMU has no " + shortName);
    // RTLD_NOW makes a missing symbol fail here instead of in the middle of a run, and RTLD_LOCAL
    // keeps the FMU's symbols out of libraries loaded later.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw RunError("cannot load " + shortName + ": " + shown(dlerror()));
// Expanded once for each name in BRIMGATE_RUNNER_FUNCTIONS: fmi2GetVersion is looked up under that
// name, cast to fmi2GetVersionTYPE* and stored in the member of the same name.
#define BRIMGATE_RUNNER_RESOLVE(name)                                                    \
    functions_.name = reinterpret_cast<name##TYPE*>(dlsym(handle_, #name));              \
    if (!functions_.name)                                                                \
        throw RunError(shortName + " does not export " #name);
    BRIMGATE_RUNNER_FUNCTIONS(BRIMGATE_RUNNER_RESOLVE)
#undef BRIMGATE_RUNNER_RESOLVE
    const char* version = functions_.fmi2GetVersion();
    if (!version || std::strcmp(version, "2.0") != 0)
        throw RunError(shortName + " implements FMI " + shown(version) + ", not 2.0");
}

FmuLibrary::~FmuLibrary() {
    if (handle_)
        dlclose(handle_);
}

// The FMU is given the address of callbacks_ and may use it as long as the instance lives, so the
// object must stay where it is, and the description must outlive it. The environment is a plain
// void*, hence the const_cast; logger() reads it as const again.
Instance::Instance(const FmiFunctions& fmi, const ModelDescription& description,
                   const std::string& resourceUri)
    : fmi_(fmi), callbacks_{logger, allocate, release, nullptr, const_cast<ModelDescription*>(&description)} {
    component_ = fmi_.fmi2Instantiate(description.modelIdentifier.c_str(), fmi2CoSimulation,
                                      description.guid.c_str(), resourceUri.c_str(), &callbacks_,
                                      fmi2False, fmi2False);
    if (!component_)
        throw RunError("fmi2Instantiate refused to create an instance for the GUID " + description.guid +
                       " of modelDescription.xml");
}

// After fmi2Fatal the standard forbids any further call, so nothing is freed. After an error the
// instance may be freed but not terminated, and after terminate() it is not terminated twice. The
// status of fmi2Terminate is dropped, as a destructor must not throw.
Instance::~Instance() {
    if (fatal_)
        return;
    if (!errored_ && !terminated_)
        fmi_.fmi2Terminate(component_);
    fmi_.fmi2FreeInstance(component_);
}

// fmi2Discard and fmi2Pending throw but set no flag, so the destructor still terminates the
// instance; a status outside the enum counts as an error. `when` ends the message, as in
// "fmi2Terminate returned fmi2Error at the end of the run".
void Instance::check(fmi2Status status, const std::string& call, const std::string& when) {
    if (status == fmi2OK || status == fmi2Warning)
        return;
    if (status == fmi2Fatal)
        fatal_ = true;
    else if (status != fmi2Discard && status != fmi2Pending)
        errored_ = true;
    throw RunError(call + " returned " + statusName(status) + " " + when);
}

void Instance::set(const ScalarVariable& variable, double value, const std::string& when) {
    const fmi2ValueReference vr = variable.valueReference;
    const std::string call = "(" + variable.name + ")";
    switch (variable.type) {
    case VariableType::Real:
        check(fmi_.fmi2SetReal(component_, &vr, 1, &value), "fmi2SetReal" + call, when);
        break;
    case VariableType::Integer:
    case VariableType::Enumeration: {
        // Drops a fraction, so 2.7 gives 2; the value must lie within fmi2Integer's range, since
        // the conversion is undefined outside it.
        const auto integer = static_cast<fmi2Integer>(value);
        check(fmi_.fmi2SetInteger(component_, &vr, 1, &integer), "fmi2SetInteger" + call, when);
        break;
    }
    case VariableType::Boolean: {
        const fmi2Boolean flag = value != 0.0 ? fmi2True : fmi2False;
        check(fmi_.fmi2SetBoolean(component_, &vr, 1, &flag), "fmi2SetBoolean" + call, when);
        break;
    }
    case VariableType::String:
        throw RunError("'" + variable.name + "' is a String variable, not a number");
    }
}

// The type is not checked here, so the caller must pass a String variable.
void Instance::set(const ScalarVariable& variable, const std::string& text, const std::string& when) {
    const fmi2ValueReference vr = variable.valueReference;
    const fmi2String value = text.c_str();
    check(fmi_.fmi2SetString(component_, &vr, 1, &value), "fmi2SetString(" + variable.name + ")", when);
}

// Brings the numeric types to a double: a 32-bit integer fits exactly, and a Boolean gives 1.0 or
// 0.0.
double Instance::get(const ScalarVariable& variable, const std::string& when) {
    const fmi2ValueReference vr = variable.valueReference;
    const std::string call = "(" + variable.name + ")";
    switch (variable.type) {
    case VariableType::Real: {
        fmi2Real value = 0.0;
        check(fmi_.fmi2GetReal(component_, &vr, 1, &value), "fmi2GetReal" + call, when);
        return value;
    }
    case VariableType::Integer:
    case VariableType::Enumeration: {
        fmi2Integer value = 0;
        check(fmi_.fmi2GetInteger(component_, &vr, 1, &value), "fmi2GetInteger" + call, when);
        return value;
    }
    case VariableType::Boolean: {
        fmi2Boolean value = fmi2False;
        check(fmi_.fmi2GetBoolean(component_, &vr, 1, &value), "fmi2GetBoolean" + call, when);
        return value != fmi2False ? 1.0 : 0.0;
    }
    case VariableType::String:
        break;
    }
    throw RunError("'" + variable.name + "' is a String variable, not a number");
}

std::string Instance::getText(const ScalarVariable& variable, const std::string& when) {
    const fmi2ValueReference vr = variable.valueReference;
    fmi2String value = nullptr;
    check(fmi_.fmi2GetString(component_, &vr, 1, &value), "fmi2GetString(" + variable.name + ")", when);
    // The text belongs to the FMU, which may reuse it at a later call, so it is copied at once;
    // null gives an empty text.
    return value ? value : "";
}

void Instance::terminate() {
    // Set first, so that the destructor does not terminate again when check throws.
    terminated_ = true;
    check(fmi_.fmi2Terminate(component_), "fmi2Terminate", "at the end of the run");
}
