// A host that itself defines functions named like the library's exports and
// like its internal functions, and exports them (this program is linked
// with its symbols in the global scope, or on Windows with them in its
// export table). The library must still call its own: a host's function of
// the same name is never entered, and the library behaves as it does for
// any host.
#include <cstddef>
#include <string>
#include <vector>

#include "fmi3_host.h"
#include "interposition.h"

using ::testing::Contains;
using ::testing::IsEmpty;

// Each answers what would make the run visibly go wrong if it were called.
extern "C" {

HOST_EXPORT void fmi3FreeInstance(fmi3Instance) { hostCalls.emplace_back("fmi3FreeInstance"); }

HOST_EXPORT fmi3Status fmi3Reset(fmi3Instance) {
    hostCalls.emplace_back("fmi3Reset");
    return fmi3Error;
}

HOST_EXPORT fmi3Status fmi3SetString(fmi3Instance, const fmi3ValueReference[], size_t,
                                     const fmi3String[], size_t) {
    hostCalls.emplace_back("fmi3SetString");
    return fmi3Error;
}

HOST_EXPORT fmi3Status fmi3SetDebugLogging(fmi3Instance, fmi3Boolean, size_t,
                                           const fmi3String[]) {
    hostCalls.emplace_back("fmi3SetDebugLogging");
    return fmi3Error;
}

HOST_EXPORT const char* fmi3GetVersion(void) {
    hostCalls.emplace_back("fmi3GetVersion");
    return "0.0";
}

}  // extern "C"

// The library's internal functions by their C++ names, as its sources
// declare them.
struct Instance;
HOST_EXPORT void* obtainMemory(size_t) {
    hostCalls.emplace_back("obtainMemory");
    return nullptr;
}
HOST_EXPORT void releaseMemory(void*) { hostCalls.emplace_back("releaseMemory"); }
HOST_EXPORT void writeStartValues(Instance*) { hostCalls.emplace_back("writeStartValues"); }

namespace {

const std::vector<HostDefinition> hostDefinitions = {
    {"fmi3FreeInstance", reinterpret_cast<void*>(&fmi3FreeInstance)},
    {"fmi3Reset", reinterpret_cast<void*>(&fmi3Reset)},
    {"fmi3SetString", reinterpret_cast<void*>(&fmi3SetString)},
    {"fmi3SetDebugLogging", reinterpret_cast<void*>(&fmi3SetDebugLogging)},
    {"fmi3GetVersion", reinterpret_cast<void*>(&fmi3GetVersion)},
#ifndef _WIN32
    {"_Z12obtainMemorym", reinterpret_cast<void*>(&obtainMemory)},
    {"_Z13releaseMemoryPv", reinterpret_cast<void*>(&releaseMemory)},
    {"_Z16writeStartValuesP8Instance", reinterpret_cast<void*>(&writeStartValues)},
#endif
};

class Fmi3Interposition : public Fmi3Test {
protected:
    Fmi3Interposition() { hostCalls.clear(); }
};

TEST_F(Fmi3Interposition, TheHostsDefinitionsAreInTheGlobalScope) {
    expectInTheGlobalScope(hostDefinitions);
}

// A whole run with every switch on, a reset and a second start, through
// every source file of the library.
TEST_F(Fmi3Interposition, AFullRunNeverEntersTheHostsFunctions) {
    EXPECT_STREQ(fmi.fmi3GetVersion(), "3.0");
    fmi3Instance instance = instanceIn(State::initializationMode);
    const fmi3ValueReference refs[] = {vr::upperThreshold, vr::lowerThreshold, vr::level};
    const double values[] = {2.0, 1.0, 3.0};
    ASSERT_EQ(fmi.fmi3SetFloat64(instance, refs, 3, values, 3), fmi3OK);
    const fmi3String text = "text";
    ASSERT_EQ(fmi.fmi3SetString(instance, &vr::spareString, 1, &text, 1), fmi3OK);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
    ASSERT_EQ(doStep(instance, 0.0, 1.0), fmi3OK);
    bool output = false;
    ASSERT_EQ(getBoolean(instance, vr::switchOutput, output), fmi3OK);
    EXPECT_TRUE(output);
    fmi3String read = nullptr;
    ASSERT_EQ(fmi.fmi3GetString(instance, &vr::spareString, 1, &read, 1), fmi3OK);
    EXPECT_STREQ(read, "text");
    fmi3FMUState state = nullptr;
    EXPECT_EQ(fmi.fmi3GetFMUState(instance, &state), fmi3Error);
    ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    fmi.fmi3FreeInstance(instance);
    forget(instance);
    EXPECT_THAT(hostCalls, IsEmpty());
    const std::vector<std::string> texts = host.texts();
    EXPECT_THAT(texts, Contains("fmi3SetString: spareString = 'text'"));
    EXPECT_THAT(texts, Contains("fmi3DoStep: switchOutput turned on at t = 1"));
    EXPECT_THAT(texts, Contains("fmi3GetFMUState: not supported: getting and setting the FMU "
                                "state (canGetAndSetFMUState=\"false\")."));
    EXPECT_THAT(texts, Contains("fmi3Reset"));
    EXPECT_THAT(texts, Contains("fmi3FreeInstance"));
}

}  // namespace
