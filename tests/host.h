// A host as the tests meet the library: it loads brimgate.so with dlopen
// (brimgate.dll with LoadLibrary), finds every function by its plain name,
// records every message the logger receives and every request made of the
// allocator, and can fail requests.
#ifndef BRIMGATE_TESTS_HOST_H
#define BRIMGATE_TESTS_HOST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "dynamic_library.h"
#include "fmi2_types.h"

// Every function the library exports, by its plain name.
#define BRIMGATE_FMI_FUNCTIONS(X)                                                  \
    X(fmi2GetTypesPlatform) X(fmi2GetVersion) X(fmi2SetDebugLogging)               \
    X(fmi2Instantiate) X(fmi2FreeInstance) X(fmi2SetupExperiment)                  \
    X(fmi2EnterInitializationMode) X(fmi2ExitInitializationMode) X(fmi2Terminate)  \
    X(fmi2Reset) X(fmi2GetReal) X(fmi2GetInteger) X(fmi2GetBoolean) X(fmi2GetString) \
    X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean) X(fmi2SetString)            \
    X(fmi2GetFMUstate) X(fmi2SetFMUstate) X(fmi2FreeFMUstate)                      \
    X(fmi2SerializedFMUstateSize) X(fmi2SerializeFMUstate)                         \
    X(fmi2DeSerializeFMUstate) X(fmi2GetDirectionalDerivative)                     \
    X(fmi2SetRealInputDerivatives) X(fmi2GetRealOutputDerivatives) X(fmi2DoStep)   \
    X(fmi2CancelStep) X(fmi2GetStatus) X(fmi2GetRealStatus) X(fmi2GetIntegerStatus) \
    X(fmi2GetBooleanStatus) X(fmi2GetStringStatus)

// The library's own exports beyond the standard's, with the signatures the
// tests call them by (the instance is passed as an fmi2Component).
typedef int isCategoryLoggedTYPE(fmi2Component, int);
typedef fmi2Status setStringTYPE(fmi2Component, fmi2ValueReference, fmi2String);
typedef void setStartValuesTYPE(fmi2Component);
typedef void calculateValuesTYPE(fmi2Component);
typedef fmi2Real getRealTYPE(fmi2Component, fmi2ValueReference);
typedef void eventUpdateTYPE(fmi2Component, fmi2EventInfo*, fmi2Integer);
typedef fmi2Status fmi2DoStepInternalTYPE(fmi2Component, fmi2Real, fmi2Real, fmi2Boolean);

#define BRIMGATE_HOOK_FUNCTIONS(X)                                                  \
    X(isCategoryLogged) X(setString) X(setStartValues) X(calculateValues) X(getReal) \
    X(eventUpdate) X(fmi2DoStepInternal)

struct Fmi : LoadedLibrary {
#define BRIMGATE_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_FMI_FUNCTIONS(BRIMGATE_DECLARE)
    BRIMGATE_HOOK_FUNCTIONS(BRIMGATE_DECLARE)
#undef BRIMGATE_DECLARE
    const fmi2ValueReference* vrStates = nullptr;
};

// The library under test: the file BRIMGATE_LIBRARY names in the
// environment when set (a copy a host built from the sources, say), else
// the brimgate.so of this build.
const char* shippedLibraryPath();

// Loaded once per process and never unloaded.
const Fmi& shippedLibrary();  // from shippedLibraryPath()
const Fmi& probeLibrary();    // the same FMI layer around a scriptable step hook

struct LogEntry {
    fmi2ComponentEnvironment environment;
    std::string instanceName;
    fmi2Status status;
    std::string category;
    std::string text;

    bool operator==(const LogEntry& other) const {
        return environment == other.environment && instanceName == other.instanceName &&
               status == other.status && category == other.category && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& os, const LogEntry& entry);

struct Request {
    size_t count;
    size_t size;
    void* block;  // null when the request was failed
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // The callback record handed to fmi2Instantiate; componentEnvironment
    // is this host, so each message finds its way back here.
    fmi2CallbackFunctions functions;

    std::vector<LogEntry> log;
    std::vector<Request> requests;
    std::vector<void*> frees;
    std::vector<std::string> freeErrors;  // null, unknown and double frees

    size_t failRequest = 0;      // fail the Nth request (1-based), 0: none
    bool failZeroCount = false;  // answer every request for zero elements with null

    std::vector<std::string> texts() const;
    LogEntry entry(fmi2Status status, const std::string& category, const std::string& text,
                   const std::string& instance = "inst") const;
    void clear();
    size_t liveBlocks() const { return live_.size(); }
    size_t blockSize(const void* block) const;  // bytes, 0 when not live

    static Host* current();  // the host on this thread

private:
    friend void* hostAllocate(size_t, size_t);
    friend void hostFree(void*);
    void* allocate(size_t count, size_t size);
    void release(void* block);

    std::map<const void*, size_t> live_;
    std::map<const void*, size_t> freed_;
    Host* previous_;
};

// The fixture most tests use: a host, the shipped library, and instances
// that are freed (and checked for leaks) at the end of each test.
class FmuTest : public ::testing::Test {
protected:
    explicit FmuTest(const Fmi& library = shippedLibrary()) : fmi(library) {}
    void TearDown() override;

    fmi2Component instantiate(fmi2Boolean loggingOn = fmi2True,
                              fmi2Type type = fmi2CoSimulation, const char* name = "inst");
    // A fresh instance driven to one of the states a host can reach.
    fmi2Component instanceIn(const std::string& state, fmi2Boolean loggingOn = fmi2True);
    // Drives an instance in stateInstantiated to the state by the calls
    // instanceIn makes; stateEventMode needs a model exchange instance.
    void driveTo(fmi2Component c, const std::string& state);
    // Observes that the instance is in stateError: reads and output
    // derivatives are accepted, status queries are not. Turns every log
    // category on to see the refusals; leaves the instance in stateError.
    void expectErrorState(fmi2Component c);
    // Observes through host calls that the instance is in the named
    // reachable state. Turns every log category on; the last probe may move
    // the instance on; the probes' messages are dropped.
    void expectInState(fmi2Component c, const std::string& state);
    void forget(fmi2Component c);  // the test freed it itself

    const Fmi& fmi;
    Host host;
    std::vector<fmi2Component> instances;
};

// The reachable states by name, in the order the tables of the tests use.
extern const std::vector<std::string> reachableStates;

// Names each case of a parameterised test after its row's `label` (the last
// argument of INSTANTIATE_TEST_SUITE_P), so that every listing gives it the
// same short name.
struct ByLabel {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.label;
    }
};

#endif
