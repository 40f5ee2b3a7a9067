// The FMU as the runner drives it: opened once (unpacked, described, its
// library loaded with dlopen and its functions found by their plain names),
// and any number of co-simulation instances of it.
#ifndef BRIMGATE_RUNNER_FMU_FMI2_BINDING_H
#define BRIMGATE_RUNNER_FMU_FMI2_BINDING_H

#include <filesystem>
#include <string>
#include <vector>

#include "fmi2/fmi2_types.h"
#include "runner/fmu/archive.h"
#include "runner/fmu/model_description.h"
#include "runner/io/logger.h"
#include "runner/system/library.h"

#define BRIMGATE_RUNNER_FUNCTIONS(X)                                                     \
    X(fmi2GetVersion) X(fmi2SetDebugLogging) X(fmi2Instantiate) X(fmi2FreeInstance)     \
    X(fmi2SetupExperiment) X(fmi2EnterInitializationMode) X(fmi2ExitInitializationMode) \
    X(fmi2Terminate) X(fmi2Reset) X(fmi2GetReal) X(fmi2GetInteger) X(fmi2GetBoolean)   \
    X(fmi2GetString) X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean) X(fmi2SetString) \
    X(fmi2DoStep) X(fmi2GetRealStatus) X(fmi2GetBooleanStatus)

struct FmiFunctions {
#define BRIMGATE_RUNNER_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_RUNNER_FUNCTIONS(BRIMGATE_RUNNER_DECLARE)
#undef BRIMGATE_RUNNER_DECLARE
};

// binaries/<platform>/<modelIdentifier> plus the platform's suffix.
std::filesystem::path binaryPath(const std::filesystem::path& fmuDirectory,
                                 const std::string& modelIdentifier);

// What a run reads of an FMU: modelDescription.xml, this platform's binaries
// and the resources; sources/, documentation/ and other platforms' binaries
// are never unpacked.
WantedEntries entriesARunReads();

class FmuLibrary {
public:
    // RunError when the file is missing or cannot be loaded, lacks one of the
    // functions, or reports an FMI version other than 2.0.
    explicit FmuLibrary(const std::filesystem::path& file);

    const FmiFunctions& functions() const { return functions_; }

private:
    SharedLibrary library_;
    FmiFunctions functions_;
};

// An FMU opened for runs: what a run reads of its archive unpacked into a
// temporary directory, modelDescription.xml read and the library loaded; all
// of it goes when the object does. Runs on several threads may share it (it is not changed after
// construction), as far as the FMU allows several instances.
class LoadedFmu {
public:
    // RunError for a missing or broken archive, description or library, or
    // an archive past the limits.
    explicit LoadedFmu(const std::string& path, const UnpackLimits& limits = {});

    const ModelDescription& description() const { return description_; }
    const FmiFunctions& functions() const { return library_.functions(); }
    const std::string& resourceUri() const { return resourceUri_; }

private:
    ExtractedArchive archive_;
    ModelDescription description_;
    std::string resourceUri_;
    FmuLibrary library_;
};

// Which of the FMU's messages reach the logger: those of status fmi2Error or
// fmi2Fatal always, those of the listed categories, or every one.
struct MessageFilter {
    bool everything = false;
    std::vector<std::string> categories;

    bool shows(fmi2Status status, const char* category) const;
};

// One co-simulation instance. Each FMI call goes through a member of the
// same name, which follows the state the answer leaves the instance in.
// Destroyed, the instance is terminated where the standard allows it and
// freed, except after fmi2Fatal, when it is not called again at all.
class Instance {
public:
    enum class Phase { Instantiated, InitializationMode, StepComplete, StepFailed, Terminated, Error, Fatal };

    // fmi2Instantiate (visible false, loggingOn true, the messages filtered
    // to errors until setMessageFilter); RunError when the FMU refuses.
    // `name` defaults to the model identifier.
    Instance(const LoadedFmu& fmu, Logger& logger, std::string name = {});
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const ModelDescription& description() const { return description_; }
    const FmiFunctions& fmi() const { return fmi_; }
    fmi2Component component() const { return component_; }
    Phase phase() const { return phase_; }
    Logger& logger() const { return *route_.logger; }

    void setMessageFilter(MessageFilter filter) { route_.filter = std::move(filter); }

    fmi2Status setDebugLogging(bool on, const std::vector<std::string>& categories);
    fmi2Status setupExperiment(bool toleranceDefined, double tolerance, double startTime, double stopTime);
    fmi2Status enterInitializationMode();
    fmi2Status exitInitializationMode();
    fmi2Status doStep(double time, double size) {
        const fmi2Status status = fmi_.fmi2DoStep(component_, time, size, fmi2True);
        if (status == fmi2OK) [[likely]]
            return status;
        return status == fmi2Warning ? warned(status, Call::DoStep) : failedStep(status);
    }
    fmi2Status terminate();
    // Back to the instantiated state, as a new instance; not after fmi2Fatal.
    fmi2Status reset();
    fmi2Status getRealStatus(fmi2StatusKind kind, fmi2Real& value);
    fmi2Status getBooleanStatus(fmi2StatusKind kind, fmi2Boolean& value);

    fmi2Status setReal(const fmi2ValueReference* vr, size_t n, const fmi2Real* value) {
        return answered(fmi_.fmi2SetReal(component_, vr, n, value), Call::SetReal);
    }
    fmi2Status setInteger(const fmi2ValueReference* vr, size_t n, const fmi2Integer* value) {
        return answered(fmi_.fmi2SetInteger(component_, vr, n, value), Call::SetInteger);
    }
    fmi2Status setBoolean(const fmi2ValueReference* vr, size_t n, const fmi2Boolean* value) {
        return answered(fmi_.fmi2SetBoolean(component_, vr, n, value), Call::SetBoolean);
    }
    fmi2Status setString(const fmi2ValueReference* vr, size_t n, const fmi2String* value) {
        return answered(fmi_.fmi2SetString(component_, vr, n, value), Call::SetString);
    }
    fmi2Status getReal(const fmi2ValueReference* vr, size_t n, fmi2Real* value) {
        return answered(fmi_.fmi2GetReal(component_, vr, n, value), Call::GetReal);
    }
    fmi2Status getInteger(const fmi2ValueReference* vr, size_t n, fmi2Integer* value) {
        return answered(fmi_.fmi2GetInteger(component_, vr, n, value), Call::GetInteger);
    }
    fmi2Status getBoolean(const fmi2ValueReference* vr, size_t n, fmi2Boolean* value) {
        return answered(fmi_.fmi2GetBoolean(component_, vr, n, value), Call::GetBoolean);
    }
    fmi2Status getString(const fmi2ValueReference* vr, size_t n, fmi2String* value) {
        return answered(fmi_.fmi2GetString(component_, vr, n, value), Call::GetString);
    }

    // What the FMU's logger callback gets as its component environment.
    struct MessageRoute {
        const ModelDescription* description;
        Logger* logger;
        MessageFilter filter;
    };

private:
    // The calls whose fmi2Warning is noted, once each.
    enum class Call {
        SetDebugLogging, SetupExperiment, EnterInitializationMode, ExitInitializationMode, Terminate, Reset,
        GetReal, GetInteger, GetBoolean, GetString, SetReal, SetInteger, SetBoolean, SetString, DoStep,
        GetRealStatus, GetBooleanStatus, Count
    };

    // Notes fmi2Warning and follows fmi2Error and fmi2Fatal, which leave the
    // instance unusable.
    fmi2Status answered(fmi2Status status, Call call) {
        if (status == fmi2OK || status == fmi2Discard) [[likely]]
            return status;
        return status == fmi2Warning ? warned(status, call) : failed(status);
    }
    fmi2Status warned(fmi2Status status, Call call);
    fmi2Status failed(fmi2Status status);
    fmi2Status failedStep(fmi2Status status);
    fmi2Status moved(fmi2Status status, Phase next, Call call);

    const ModelDescription& description_;
    const FmiFunctions& fmi_;
    MessageRoute route_;
    fmi2CallbackFunctions callbacks_;
    fmi2Component component_ = nullptr;
    Phase phase_ = Phase::Instantiated;
    bool warned_[static_cast<size_t>(Call::Count)] = {};
};

const char* statusName(fmi2Status status);

#endif
