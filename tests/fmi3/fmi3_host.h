// A host as the tests meet the FMI 3.0 library: it loads fmi3/brimgate.so
// with dlopen (brimgate.dll with LoadLibrary), finds the 75 functions by
// their plain names, and records every message its logger receives.
#ifndef BRIMGATE_TESTS_FMI3_HOST_H
#define BRIMGATE_TESTS_FMI3_HOST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmi3_types.h"

// The functions of fmi3Functions.h, in its order.
#define BRIMGATE_FMI3_FUNCTIONS(X) \
    X(fmi3GetVersion) X(fmi3SetDebugLogging) X(fmi3InstantiateModelExchange)                      \
    X(fmi3InstantiateCoSimulation) X(fmi3InstantiateScheduledExecution) X(fmi3FreeInstance)       \
    X(fmi3EnterInitializationMode) X(fmi3ExitInitializationMode) X(fmi3EnterEventMode)            \
    X(fmi3Terminate) X(fmi3Reset) X(fmi3GetFloat32) X(fmi3GetFloat64) X(fmi3GetInt8)              \
    X(fmi3GetUInt8) X(fmi3GetInt16) X(fmi3GetUInt16) X(fmi3GetInt32) X(fmi3GetUInt32)             \
    X(fmi3GetInt64) X(fmi3GetUInt64) X(fmi3GetBoolean) X(fmi3GetString) X(fmi3GetBinary)          \
    X(fmi3GetClock) X(fmi3SetFloat32) X(fmi3SetFloat64) X(fmi3SetInt8) X(fmi3SetUInt8)            \
    X(fmi3SetInt16) X(fmi3SetUInt16) X(fmi3SetInt32) X(fmi3SetUInt32) X(fmi3SetInt64)             \
    X(fmi3SetUInt64) X(fmi3SetBoolean) X(fmi3SetString) X(fmi3SetBinary) X(fmi3SetClock)          \
    X(fmi3GetNumberOfVariableDependencies) X(fmi3GetVariableDependencies) X(fmi3GetFMUState)      \
    X(fmi3SetFMUState) X(fmi3FreeFMUState) X(fmi3SerializedFMUStateSize)                          \
    X(fmi3SerializeFMUState) X(fmi3DeserializeFMUState) X(fmi3GetDirectionalDerivative)           \
    X(fmi3GetAdjointDerivative) X(fmi3EnterConfigurationMode) X(fmi3ExitConfigurationMode)        \
    X(fmi3GetIntervalDecimal) X(fmi3GetIntervalFraction) X(fmi3GetShiftDecimal)                   \
    X(fmi3GetShiftFraction) X(fmi3SetIntervalDecimal) X(fmi3SetIntervalFraction)                  \
    X(fmi3SetShiftDecimal) X(fmi3SetShiftFraction) X(fmi3EvaluateDiscreteStates)                  \
    X(fmi3UpdateDiscreteStates) X(fmi3EnterContinuousTimeMode) X(fmi3CompletedIntegratorStep)     \
    X(fmi3SetTime) X(fmi3SetContinuousStates) X(fmi3GetContinuousStateDerivatives)                \
    X(fmi3GetEventIndicators) X(fmi3GetContinuousStates) X(fmi3GetNominalsOfContinuousStates)     \
    X(fmi3GetNumberOfEventIndicators) X(fmi3GetNumberOfContinuousStates) X(fmi3EnterStepMode)     \
    X(fmi3GetOutputDerivatives) X(fmi3DoStep) X(fmi3ActivateModelPartition)

constexpr size_t fmi3FunctionCount = 75;

struct Fmi3 {
#define BRIMGATE_FMI3_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_DECLARE)
#undef BRIMGATE_FMI3_DECLARE
    void* handle = nullptr;
    std::vector<std::string> missing;  // names the loader did not find
};

// The library under test: the file BRIMGATE_LIBRARY names in the
// environment when set (a copy a host built from the sources, say), else
// the fmi3/brimgate.so of this build. Loaded once per process and never
// unloaded.
const char* fmi3LibraryPath();
const Fmi3& fmi3Library();

extern const char fmi3Token[];  // the instantiation token of this build

struct Message {
    fmi3InstanceEnvironment environment;
    fmi3Status status;
    std::string category;
    std::string text;

    bool operator==(const Message& other) const {
        return environment == other.environment && status == other.status &&
               category == other.category && text == other.text;
    }
};
std::ostream& operator<<(std::ostream& os, const Message& message);

// The logger records into the host that is the instance's environment.
class Host3 {
public:
    std::vector<Message> log;

    static void logger(fmi3InstanceEnvironment environment, fmi3Status status,
                       fmi3String category, fmi3String message);

    std::vector<std::string> texts() const;
    std::vector<std::string> textsOf(const std::string& category) const;
    // True when a message holds the fragment.
    bool logged(const std::string& fragment) const;
    Message message(fmi3Status status, const std::string& category,
                    const std::string& text) const;
    void clear() { log.clear(); }
};

// The states an instance can be driven to, by name.
enum class State { instantiated, initializationMode, stepMode, stepModeAfterSet, terminated };
extern const std::vector<State> everyState;
std::string nameOf(State state);
void PrintTo(State state, std::ostream* os);

// The fixture most tests use: a host, the library, and instances that are
// freed at the end of each test.
// Its helpers are public, so that tables of calls can use them.
class Fmi3Test : public ::testing::Test {
public:
    Fmi3Test() : fmi(fmi3Library()) {}
    void TearDown() override;

    fmi3Instance instantiate(bool loggingOn = true, const char* name = "inst");
    // A fresh instance driven to the state, its log cleared.
    fmi3Instance instanceIn(State state, bool loggingOn = true);
    void driveTo(fmi3Instance instance, State state);
    void forget(fmi3Instance instance);  // the test freed it itself

    // A step of the given size from t, answering its status; the outputs
    // land in the fixture's fields.
    fmi3Status doStep(fmi3Instance instance, double t, double h);
    fmi3Status setFloat64(fmi3Instance instance, fmi3ValueReference vr, double value);
    fmi3Status getFloat64(fmi3Instance instance, fmi3ValueReference vr, double& value);
    fmi3Status setBoolean(fmi3Instance instance, fmi3ValueReference vr, bool value);
    fmi3Status getBoolean(fmi3Instance instance, fmi3ValueReference vr, bool& value);
    // Observes through host calls that the instance is in Terminated, then
    // clears what the probes logged; turns every category on.
    void expectTerminated(fmi3Instance instance);

    const Fmi3& fmi;
    Host3 host;
    std::vector<fmi3Instance> instances;
    fmi3Boolean eventHandlingNeeded = true;
    fmi3Boolean terminateSimulation = true;
    fmi3Boolean earlyReturn = true;
    fmi3Float64 lastSuccessfulTime = -1.0;
};

// The variables' value references, as the description gives them.
namespace vr {
constexpr fmi3ValueReference time = 0;
constexpr fmi3ValueReference upperThreshold = 1;
constexpr fmi3ValueReference lowerThreshold = 2;
constexpr fmi3ValueReference spareReal = 3;
constexpr fmi3ValueReference level = 4;
constexpr fmi3ValueReference spareInteger = 5;
constexpr fmi3ValueReference spareBoolean0 = 6;
constexpr fmi3ValueReference spareBoolean3 = 9;
constexpr fmi3ValueReference switchOutput = 10;
constexpr fmi3ValueReference spareString = 11;
constexpr fmi3ValueReference count = 12;
}  // namespace vr

#endif
