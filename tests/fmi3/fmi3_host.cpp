/*
 * Loads the FMI 3.0 library once for the test program, records what it logs, and brings instances
 * to the state a test wants. Each instance made here gets the fixture's host as its environment,
 * which the logger callback casts back to append to that host's log. The fixture lists the
 * instances it made and frees those still listed when the test ends.
 */
#include "fmi3_host.h"

#include <algorithm>

#include "model.h"

namespace {

// Functions are looked up only after a successful open, but the report is made either way.
Fmi3 load(const char* path) {
    Fmi3 fmi;
    if (fmi.open(path)) {
#define BRIMGATE_FMI3_RESOLVE(name) BRIMGATE_RESOLVE_FUNCTION(fmi, name);
        BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_RESOLVE)
#undef BRIMGATE_FMI3_RESOLVE
    }
    fmi.report(path);
    return fmi;
}

}  // namespace

const char fmi3Token[] = "{5ea0f48a-307e-446f-ab67-deb4d8bee1c0}";
static_assert(sizeof fmi3Token == sizeof model::fmi3InstantiationToken,
              "the tests' token is not the model's");

const char* fmi3LibraryPath() { return libraryUnderTest(BRIMGATE_FMI3_LIBRARY); }

// The static local is set up on the first call and then shared, so a failed load is not tried
// again.
const Fmi3& fmi3Library() {
    static const Fmi3 fmi = load(fmi3LibraryPath());
    return fmi;
}

std::ostream& operator<<(std::ostream& os, const Message& message) {
    return os << "{status " << message.status << ", " << message.category << ", \""
              << message.text << "\"}";
}

// The environment must point to a Host3, since the cast cannot check it.
void Host3::logger(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category,
                   fmi3String message) {
    // A null here would be a fault of the library; record it visibly.
    static_cast<Host3*>(environment)->log.push_back(
        {environment, status, category ? category : "<null category>",
         message ? message : "<null message>"});
}

std::vector<std::string> Host3::texts() const {
    std::vector<std::string> result;
    for (const Message& m : log)
        result.push_back(m.text);
    return result;
}

std::vector<std::string> Host3::textsOf(const std::string& category) const {
    std::vector<std::string> result;
    for (const Message& m : log)
        if (m.category == category)
            result.push_back(m.text);
    return result;
}

// An empty fragment matches any message, so the answer is then false only for an empty log.
bool Host3::logged(const std::string& fragment) const {
    return std::any_of(log.begin(), log.end(), [&](const Message& m) {
        return m.text.find(fragment) != std::string::npos;
    });
}

// Builds the entry that logger would record for this host. The const_cast only fits the pointer to
// the field; nothing is written through it here.
Message Host3::message(fmi3Status status, const std::string& category,
                       const std::string& text) const {
    return {const_cast<Host3*>(this), status, category, text};
}

const std::vector<State> everyState = {State::instantiated, State::initializationMode,
                                       State::stepMode, State::stepModeAfterSet,
                                       State::terminated};

std::string nameOf(State state) {
    switch (state) {
    case State::instantiated:
        return "Instantiated";
    case State::initializationMode:
        return "InitializationMode";
    case State::stepMode:
        return "StepMode";
    case State::stepModeAfterSet:
        return "StepModeAfterSet";
    case State::terminated:
        return "Terminated";
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new state has no case.
    return "?";
}

void PrintTo(State state, std::ostream* os) { *os << nameOf(state); }

fmi3Instance Fmi3Test::instantiate(bool loggingOn, const char* name) {
    fmi3Instance instance = fmi.fmi3InstantiateCoSimulation(
        name, fmi3Token, nullptr, false, loggingOn, false, false, nullptr, 0, &host, Host3::logger,
        nullptr);
    // EXPECT rather than ASSERT, because ASSERT needs a function returning void. The caller still
    // gets the null, which is not listed for freeing.
    EXPECT_NE(instance, nullptr) << "fmi3InstantiateCoSimulation refused";
    if (instance)
        instances.push_back(instance);
    return instance;
}

fmi3Instance Fmi3Test::instanceIn(State state, bool loggingOn) {
    fmi3Instance instance = instantiate(loggingOn);
    driveTo(instance, state);
    // Drops what the way to the state logged, so the test sees only messages of its own calls.
    host.clear();
    return instance;
}

// Walks the call sequence from a new instance and returns at the state asked for. For
// stepModeAfterSet it enters and exits initialization, then sets level to 0.5; for terminated it
// skips the set and terminates.
void Fmi3Test::driveTo(fmi3Instance instance, State state) {
    // A failed ASSERT leaves only this lambda, so driveTo goes on with the next call.
    auto ok = [](fmi3Status s) { ASSERT_EQ(s, fmi3OK); };
    if (state == State::instantiated)
        return;
    ok(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, false, 0.0));
    if (state == State::initializationMode)
        return;
    ok(fmi.fmi3ExitInitializationMode(instance));
    if (state == State::stepMode)
        return;
    if (state == State::stepModeAfterSet) {
        ok(setFloat64(instance, vr::level, 0.5));
        return;
    }
    ok(fmi.fmi3Terminate(instance));
}

// For a test that frees an instance itself: TearDown would otherwise free it a second time.
void Fmi3Test::forget(fmi3Instance instance) {
    instances.erase(std::remove(instances.begin(), instances.end(), instance), instances.end());
}

// The four results land in fixture members, so each step overwrites those of the step before.
fmi3Status Fmi3Test::doStep(fmi3Instance instance, double t, double h) {
    return fmi.fmi3DoStep(instance, t, h, false, &eventHandlingNeeded, &terminateSimulation,
                          &earlyReturn, &lastSuccessfulTime);
}

fmi3Status Fmi3Test::setFloat64(fmi3Instance instance, fmi3ValueReference ref, double value) {
    return fmi.fmi3SetFloat64(instance, &ref, 1, &value, 1);
}

fmi3Status Fmi3Test::getFloat64(fmi3Instance instance, fmi3ValueReference ref, double& value) {
    return fmi.fmi3GetFloat64(instance, &ref, 1, &value, 1);
}

fmi3Status Fmi3Test::setBoolean(fmi3Instance instance, fmi3ValueReference ref, bool value) {
    return fmi.fmi3SetBoolean(instance, &ref, 1, &value, 1);
}

fmi3Status Fmi3Test::getBoolean(fmi3Instance instance, fmi3ValueReference ref, bool& value) {
    return fmi.fmi3GetBoolean(instance, &ref, 1, &value, 1);
}

// Switches logging on to read the refusal's text, and leaves it on.
void Fmi3Test::expectTerminated(fmi3Instance instance) {
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    const size_t before = host.log.size();
    // A get of nothing is allowed in Terminated, and fmi3Terminate is not;
    // no other state answers both so.
    EXPECT_EQ(fmi.fmi3GetFloat64(instance, nullptr, 0, nullptr, 0), fmi3OK) << "not Terminated";
    EXPECT_EQ(fmi.fmi3Terminate(instance), fmi3Error);
    std::vector<std::string> refusals;
    for (size_t k = before; k < host.log.size(); ++k)
        refusals.push_back(host.log[k].text);
    EXPECT_THAT(refusals, ::testing::Contains(
                              "fmi3Terminate: Illegal call sequence: not allowed in Terminated."))
        << "not in Terminated";
    // Cuts off the messages of this check. With 2 entries before it, the loop reads from index 2
    // and the log shrinks back to 2.
    host.log.resize(before);
}

// A fatal failure here keeps the test body from running with functions that were not found.
void Fmi3Test::SetUp() { ASSERT_THAT(fmi.missing, ::testing::IsEmpty()) << fmi3LibraryPath(); }

void Fmi3Test::TearDown() {
    for (fmi3Instance instance : instances)
        fmi.fmi3FreeInstance(instance);
    instances.clear();
}
