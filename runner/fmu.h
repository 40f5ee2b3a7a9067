// The FMU's binary as the runner drives it: loaded with dlopen, its
// functions found by their plain names, and one co-simulation instance.
#ifndef BRIMGATE_RUNNER_FMU_H
#define BRIMGATE_RUNNER_FMU_H

#include <filesystem>
#include <string>

#include "fmi/fmi2_types.h"
#include "model_description.h"

#define BRIMGATE_RUNNER_FUNCTIONS(X)                                                   \
    X(fmi2GetVersion) X(fmi2SetDebugLogging) X(fmi2Instantiate) X(fmi2FreeInstance)   \
    X(fmi2SetupExperiment) X(fmi2EnterInitializationMode) X(fmi2ExitInitializationMode) \
    X(fmi2Terminate) X(fmi2GetReal) X(fmi2GetInteger) X(fmi2GetBoolean) X(fmi2GetString) \
    X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean) X(fmi2SetString) X(fmi2DoStep)

struct FmiFunctions {
#define BRIMGATE_RUNNER_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_RUNNER_FUNCTIONS(BRIMGATE_RUNNER_DECLARE)
#undef BRIMGATE_RUNNER_DECLARE
};

// binaries/<platform>/<modelIdentifier> plus the platform's suffix.
std::filesystem::path binaryPath(const std::filesystem::path& fmuDirectory,
                                 const std::string& modelIdentifier);

class FmuLibrary {
public:
    // RunError when the file is missing or cannot be loaded, lacks one of the
    // functions, or reports an FMI version other than 2.0.
    explicit FmuLibrary(const std::filesystem::path& file);
    ~FmuLibrary();
    FmuLibrary(const FmuLibrary&) = delete;
    FmuLibrary& operator=(const FmuLibrary&) = delete;

    const FmiFunctions& functions() const { return functions_; }

private:
    void* handle_ = nullptr;
    FmiFunctions functions_;
};

// A co-simulation instance. Freed when destroyed; terminated first unless
// the FMU answered fmi2Error (after which the standard allows only freeing)
// or the run ended normally through terminate(). After fmi2Fatal it is not
// called again at all.
class Instance {
public:
    Instance(const FmiFunctions& fmi, const ModelDescription& description, const std::string& resourceUri);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    fmi2Component handle() const { return component_; }

    // fmi2OK and fmi2Warning pass; any other status is a RunError naming the
    // call and `when`.
    void check(fmi2Status status, const std::string& call, const std::string& when);

    void set(const ScalarVariable& variable, double value, const std::string& when);
    void set(const ScalarVariable& variable, const std::string& text, const std::string& when);
    double get(const ScalarVariable& variable, const std::string& when);
    std::string getText(const ScalarVariable& variable, const std::string& when);

    void terminate();

private:
    const FmiFunctions& fmi_;
    fmi2CallbackFunctions callbacks_;
    fmi2Component component_ = nullptr;
    bool terminated_ = false;
    bool errored_ = false;
    bool fatal_ = false;
};

const char* statusName(fmi2Status status);

#endif
