// A host that itself defines functions named like the library's hooks and
// exports them (this program is linked with its symbols in the global scope,
// or on Windows with them in its export table). The library must still call
// its own: a host's same-named function is never entered, and the library
// behaves as it does for any host.
#include <string>
#include <vector>

#include "host.h"
#include "interposition.h"
#include "model_hooks.h"

// The hooks of model.h are exported as declared there; the other three
// names are declared here only, with HOST_EXPORT.

using ::testing::Contains;
using ::testing::IsEmpty;

// Each answers what would make the run visibly go wrong if it were called.
extern "C" {

void setStartValues(ComponentInstance*) { hostCalls.emplace_back("setStartValues"); }

void calculateValues(ComponentInstance*) { hostCalls.emplace_back("calculateValues"); }

fmi2Real getReal(ComponentInstance*, fmi2ValueReference) {
    hostCalls.emplace_back("getReal");
    return -1.0;
}

void eventUpdate(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {
    hostCalls.emplace_back("eventUpdate");
}

fmi2Status fmi2DoStepInternal(ComponentInstance*, fmi2Real, fmi2Real, fmi2Boolean) {
    hostCalls.emplace_back("fmi2DoStepInternal");
    return fmi2Error;
}

HOST_EXPORT int isCategoryLogged(const ComponentInstance*, int) {
    hostCalls.emplace_back("isCategoryLogged");
    return 0;
}

HOST_EXPORT fmi2Status fmi2SetString(fmi2Component, const fmi2ValueReference[], size_t,
                                     const fmi2String[]) {
    hostCalls.emplace_back("fmi2SetString");
    return fmi2Error;
}

HOST_EXPORT fmi2Status setString(fmi2Component, fmi2ValueReference, fmi2String) {
    hostCalls.emplace_back("setString");
    return fmi2Error;
}

}  // extern "C"

namespace {

const std::vector<HostDefinition> hostDefinitions = {
    {"setStartValues", reinterpret_cast<void*>(&setStartValues)},
    {"calculateValues", reinterpret_cast<void*>(&calculateValues)},
    {"getReal", reinterpret_cast<void*>(&getReal)},
    {"eventUpdate", reinterpret_cast<void*>(&eventUpdate)},
    {"fmi2DoStepInternal", reinterpret_cast<void*>(&fmi2DoStepInternal)},
    {"isCategoryLogged", reinterpret_cast<void*>(&isCategoryLogged)},
    {"fmi2SetString", reinterpret_cast<void*>(&fmi2SetString)},
    {"setString", reinterpret_cast<void*>(&setString)}};

class Interposition : public FmuTest {
protected:
    explicit Interposition(const Fmi& library = shippedLibrary()) : FmuTest(library) {
        hostCalls.clear();
    }

    // A whole run with every switch on: create, set the thresholds and the
    // level, initialize, step, store a string and read it back.
    fmi2Component run() {
        fmi2Component c = instantiate(fmi2True);
        const fmi2ValueReference reals[] = {vrUpperThreshold, vrLowerThreshold, vrLevel};
        const fmi2Real values[] = {2.0, 1.0, 3.0};
        EXPECT_EQ(fmi.fmi2SetReal(c, reals, 3, values), fmi2OK);
        EXPECT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
        EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2False), fmi2OK);
        EXPECT_EQ(fmi.setString(c, 0, "text"), fmi2OK);
        const fmi2ValueReference stringVr = 0;
        fmi2String text = nullptr;
        EXPECT_EQ(fmi.fmi2GetString(c, &stringVr, 1, &text), fmi2OK);
        EXPECT_STREQ(text, "text");
        return c;
    }

    fmi2Boolean boolean(fmi2Component c, fmi2ValueReference vr) {
        fmi2Boolean value = -1;
        EXPECT_EQ(fmi.fmi2GetBoolean(c, &vr, 1, &value), fmi2OK);
        return value;
    }
};

TEST_F(Interposition, TheHostsDefinitionsAreInTheGlobalScope) {
    expectInTheGlobalScope(hostDefinitions);
}

TEST_F(Interposition, AFullRunNeverEntersTheHostsFunctions) {
    fmi2Component c = run();
    EXPECT_EQ(boolean(c, vrSwitchOutput), fmi2True);
    fmi2Real level = -2.0;
    EXPECT_EQ(fmi.fmi2GetReal(c, &vrLevel, 1, &level), fmi2OK);
    EXPECT_EQ(level, 3.0);
    fmi.fmi2FreeInstance(c);
    forget(c);
    EXPECT_THAT(hostCalls, IsEmpty());
    // Messages from each source file of the layer passed the filter.
    const std::vector<std::string> texts = host.texts();
    EXPECT_THAT(texts, Contains(std::string("fmi2Instantiate: GUID=") + modelGuid));
    EXPECT_THAT(texts, Contains("fmi2EnterInitializationMode"));
    EXPECT_THAT(texts, Contains("fmi2GetBoolean: #b4# = true"));
    EXPECT_THAT(texts, Contains("fmi2SetString: #s0# = 'text'"));
    EXPECT_THAT(texts, Contains("fmi2FreeInstance"));
}

// The probe's hooks count their calls, so there the library's own hooks are
// seen to run in place of the host's.
class ProbeInterposition : public Interposition {
protected:
    ProbeInterposition() : Interposition(probeLibrary()) {}
};

TEST_F(ProbeInterposition, TheLibrarysOwnHooksRun) {
    fmi2Component c = run();
    EXPECT_EQ(boolean(c, 4), 1) << "setStartValues calls";
    EXPECT_EQ(boolean(c, 3), 2) << "calculateValues calls";
    EXPECT_EQ(boolean(c, 2), 1) << "step hook calls";
    EXPECT_THAT(hostCalls, IsEmpty());
}

}  // namespace
