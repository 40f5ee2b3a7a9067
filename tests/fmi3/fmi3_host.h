// A host as the tests meet the FMI 3.0 library: it loads fmi3/brimgate.so
// with dlopen (brimgate.dll with LoadLibrary), finds the 75 functions by
// their plain names, and records every message its logger receives.
#ifndef BRIMGATE_TESTS_FMI3_HOST_H
#define BRIMGATE_TESTS_FMI3_HOST_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamic_library.h"
#include "fmi3_function_names.h"
#include "fmi3_types.h"

struct Fmi3 : LoadedLibrary {
#define BRIMGATE_FMI3_DECLARE(name) name##TYPE* name = nullptr;
    BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_DECLARE)
#undef BRIMGATE_FMI3_DECLARE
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
    void SetUp() override;  // the library is loaded, with every function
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
