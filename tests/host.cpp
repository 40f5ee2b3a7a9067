/*
 * Plays the host for the FMI 2 tests: it loads the libraries, supplies the callbacks they log and
 * allocate through, and brings instances into named states and checks them there. The logger finds
 * its Host through the environment pointer, but the memory callbacks get no such pointer and use
 * the thread's current Host, the one constructed last. Hosts on a thread must therefore be
 * destroyed in reverse order. FmuTest keeps the instances it creates, frees them in TearDown and
 * then looks at the Host's records for leaks and wrong frees.
 */
#include "host.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model_hooks.h"

namespace {

// One per thread, so that Hosts on different threads keep separate records without locking.
thread_local Host* currentHost = nullptr;

Fmi load(const char* path) {
    Fmi fmi;
    if (fmi.open(path)) {
// Applied to each name in the two function lists, so a function added to a list is resolved here
// without further change.
#define BRIMGATE_RESOLVE(name) BRIMGATE_RESOLVE_FUNCTION(fmi, name);
        BRIMGATE_FMI_FUNCTIONS(BRIMGATE_RESOLVE)
        BRIMGATE_HOOK_FUNCTIONS(BRIMGATE_RESOLVE)
#undef BRIMGATE_RESOLVE
        fmi.vrStates = static_cast<const fmi2ValueReference*>(fmi.find("vrStates"));
    }
    // Called whether or not the library opened.
    fmi.report(path);
    return fmi;
}

// The format attribute lets clang accept the format passed on to vsnprintf.
[[gnu::format(printf, 5, 6)]] void hostLogger(fmi2ComponentEnvironment environment,
                                              fmi2String instanceName, fmi2Status status,
                                              fmi2String category, fmi2String message, ...) {
    // Without an environment the message goes to the current Host instead of being lost. The entry
    // keeps the pointer as passed, so a test can still see that it was null.
    Host* host = environment ? static_cast<Host*>(environment) : Host::current();
    char text[2048];
    va_list args;
    va_start(args, message);
    // Cuts a longer message to 2047 characters and the terminating null.
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    // A null here would be a fault of the library; record it visibly.
    host->log.push_back({environment, instanceName ? instanceName : "<null instanceName>",
                         status, category ? category : "<null category>", text});
}

}  // namespace

// Needs a living Host on the calling thread.
void* hostAllocate(size_t count, size_t size) { return Host::current()->allocate(count, size); }

// The Host that allocated the block must be current again; another one would record the block as
// unknown and leave it allocated.
void hostFree(void* block) { Host::current()->release(block); }

std::ostream& operator<<(std::ostream& os, const LogEntry& entry) {
    return os << "{" << entry.instanceName << ", status " << entry.status << ", "
              << entry.category << ", \"" << entry.text << "\"}";
}

const char* shippedLibraryPath() { return libraryUnderTest(BRIMGATE_LIBRARY); }

const Fmi& shippedLibrary() {
    // Loaded at the first call and shared from then on; C++ makes this initialization happen once
    // even when threads race for it.
    static const Fmi fmi = load(shippedLibraryPath());
    return fmi;
}

const Fmi& probeLibrary() {
    static const Fmi fmi = load(BRIMGATE_PROBE_LIBRARY);
    return fmi;
}

Host::Host() : previous_(currentHost) {
    // The callbacks hold this object's address, so a Host must stay where it was constructed for
    // as long as an instance uses it.
    functions = {hostLogger, hostAllocate, hostFree, nullptr, this};
    currentHost = this;
}

Host::~Host() {
    currentHost = previous_;
    // Blocks the library never gave back are freed here, after tests have had the chance to count
    // them.
    for (const auto& [block, size] : live_)
        std::free(const_cast<void*>(block));
}

Host* Host::current() { return currentHost; }

void* Host::allocate(size_t count, size_t size) {
    // failRequest counts from 1, and 0 turns it off. With failRequest 3, the call that finds two
    // requests recorded fails; later ones succeed again.
    const bool fail = (failRequest != 0 && requests.size() + 1 == failRequest) ||
                      (failZeroCount && count == 0);
    // As calloc itself, this may answer a request for zero elements with null.
    void* block = fail ? nullptr : std::calloc(count, size);
    // Failed requests are recorded as well, with a null block; the count above depends on it.
    requests.push_back({count, size, block});
    if (block) {
        live_[block] = count * size;
        // calloc may hand out an address that was freed before. Removing it keeps a block from
        // being both live and freed.
        freed_.erase(block);
    }
    return block;
}

// Wrong frees are recorded and not carried out, so the test process survives them and TearDown can
// report them.
void Host::release(void* block) {
    frees.push_back(block);
    if (!block) {
        freeErrors.push_back("free of a null pointer");
        return;
    }
    auto it = live_.find(block);
    if (it == live_.end()) {
        freeErrors.push_back(freed_.count(block) ? "double free" : "free of an unknown block");
        return;
    }
    // Copies the size before the erase, which invalidates the iterator.
    freed_[block] = it->second;
    live_.erase(it);
    std::free(block);
}

// Gives 0 for a block that is unknown or already freed.
size_t Host::blockSize(const void* block) const {
    auto it = live_.find(block);
    return it == live_.end() ? 0 : it->second;
}

std::vector<std::string> Host::texts() const {
    std::vector<std::string> result;
    for (const LogEntry& e : log)
        result.push_back(e.text);
    return result;
}

// Builds the entry a test expects in the log, with this Host's own environment pointer.
LogEntry Host::entry(fmi2Status status, const std::string& category, const std::string& text,
                     const std::string& instance) const {
    return {functions.componentEnvironment, instance, status, category, text};
}

void Host::clear() { log.clear(); }

// Each name needs a branch in driveTo and, except stateError, a row in stateSignatures.
const std::vector<std::string> reachableStates = {
    "stateInstantiated", "stateInitializationMode", "stateEventMode",
    "stateStepComplete", "stateTerminated",         "stateError"};

fmi2Component FmuTest::instantiate(fmi2Boolean loggingOn, fmi2Type type, const char* name) {
    fmi2Component c = fmi.fmi2Instantiate(name, type, ::modelGuid, nullptr, &host.functions,
                                          fmi2False, loggingOn);
    EXPECT_NE(c, nullptr) << "fmi2Instantiate refused";
    // A refused instantiation is reported but does not stop the test; the null is not kept for
    // TearDown.
    if (c)
        instances.push_back(c);
    return c;
}

fmi2Component FmuTest::instanceIn(const std::string& state, fmi2Boolean loggingOn) {
    // Event Mode is reached only under Model Exchange; the same calls under Co-Simulation end in
    // stateStepComplete.
    const bool modelExchange = state == "stateEventMode";
    fmi2Component c = instantiate(loggingOn, modelExchange ? fmi2ModelExchange : fmi2CoSimulation);
    driveTo(c, state);
    // Drops the messages of the way there, among them the refusal that leads to stateError. The
    // allocation records stay.
    host.clear();
    return c;
}

void FmuTest::driveTo(fmi2Component c, const std::string& state) {
    auto ok = [](fmi2Status s) { EXPECT_EQ(s, fmi2OK); };
    if (state == "stateInstantiated") {
    } else if (state == "stateInitializationMode") {
        ok(fmi.fmi2EnterInitializationMode(c));
    } else if (state == "stateEventMode" || state == "stateStepComplete") {
        ok(fmi.fmi2EnterInitializationMode(c));
        ok(fmi.fmi2ExitInitializationMode(c));
    } else if (state == "stateTerminated") {
        ok(fmi.fmi2EnterInitializationMode(c));
        ok(fmi.fmi2ExitInitializationMode(c));
        ok(fmi.fmi2Terminate(c));
    } else if (state == "stateError") {
        // The one call here that is meant to be refused: the refusal itself moves the instance to
        // stateError.
        EXPECT_EQ(fmi.fmi2CancelStep(c), fmi2Error);
    } else {
        ADD_FAILURE() << "no way to reach " << state;
    }
}

void FmuTest::expectErrorState(fmi2Component c) {
    // Every switch on, so that a refusal shows in the log; this call is
    // accepted in every state and changes none.
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    const size_t before = host.log.size();
    fmi2Real unused = -1.0;
    fmi2Status status = fmi2OK;
    fmi.fmi2GetReal(c, nullptr, 0, nullptr);  // refused only in stateInstantiated
    fmi.fmi2GetRealOutputDerivatives(c, nullptr, 0, nullptr, &unused);  // from stepping on
    fmi.fmi2GetStatus(c, fmi2DoStepStatus, &status);  // after steps, not in stateError
    std::vector<std::string> refusals;
    for (size_t i = before; i < host.log.size(); ++i)
        if (host.log[i].text.find("Illegal call sequence.") != std::string::npos)
            refusals.push_back(host.log[i].text);
    // Exactly one refusal fits stateError. An instance in stateStepComplete gives none, and one in
    // stateInstantiated gives two, as fmi2GetReal is refused first.
    EXPECT_EQ(refusals, std::vector<std::string>{"fmi2GetStatus: Illegal call sequence."})
        << "not in stateError";
    // Takes the probing messages out again, so that a test's own checks of the log are not
    // disturbed.
    host.log.resize(before);
}

namespace {

struct Probe {
    // Must be the function's exact name, since the refusal message is built from it.
    const char* name;
    fmi2Status (*call)(const Fmi&, fmi2Component);
    bool accepted;
};

fmi2Status probeEnter(const Fmi& f, fmi2Component c) { return f.fmi2EnterInitializationMode(c); }
fmi2Status probeExit(const Fmi& f, fmi2Component c) { return f.fmi2ExitInitializationMode(c); }
fmi2Status probeTerminate(const Fmi& f, fmi2Component c) { return f.fmi2Terminate(c); }
fmi2Status probeDoStep(const Fmi& f, fmi2Component c) { return f.fmi2DoStep(c, 0.0, 1.0, fmi2False); }
fmi2Status probeSetBoolean(const Fmi& f, fmi2Component c) {
    return f.fmi2SetBoolean(c, nullptr, 0, nullptr);
}
fmi2Status probeGetReal(const Fmi& f, fmi2Component c) {
    return f.fmi2GetReal(c, nullptr, 0, nullptr);
}
fmi2Status probeInputDerivatives(const Fmi& f, fmi2Component c) {
    return f.fmi2SetRealInputDerivatives(c, nullptr, 0, nullptr, nullptr);
}
fmi2Status probeRealStatus(const Fmi& f, fmi2Component c) {
    fmi2Real time = 0.0;
    return f.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time);
}

// Calls whose outcomes, taken in order, only the named state gives among the
// reachable ones. A refusal moves the instance to stateError, so only the
// last call of a signature may be one that is refused.
const std::map<std::string, std::vector<Probe>> stateSignatures = {
    {"stateInstantiated", {{"fmi2EnterInitializationMode", probeEnter, true}}},
    {"stateInitializationMode", {{"fmi2ExitInitializationMode", probeExit, true}}},
    {"stateEventMode",
     {{"fmi2SetBoolean", probeSetBoolean, true},
      {"fmi2GetReal", probeGetReal, true},
      {"fmi2SetRealInputDerivatives", probeInputDerivatives, false}}},
    {"stateStepComplete", {{"fmi2DoStep", probeDoStep, true}}},
    {"stateTerminated",
     {{"fmi2GetRealStatus", probeRealStatus, true}, {"fmi2Terminate", probeTerminate, false}}},
};

}  // namespace

// Uses the instance up: an accepted probe may move it on, as fmi2EnterInitializationMode does, and
// a refused one puts it in stateError. Check last, or go on from the new state.
void FmuTest::expectInState(fmi2Component c, const std::string& state) {
    if (state == "stateError") {
        expectErrorState(c);
        return;
    }
    const auto signature = stateSignatures.find(state);
    ASSERT_NE(signature, stateSignatures.end()) << "no probe for " << state;
    // Some probes answer fmi2Error even when accepted; the refusal message
    // tells them apart, so every category goes on.
    ASSERT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    const size_t before = host.log.size();
    for (const Probe& probe : signature->second) {
        // Taken anew for each probe, so that only messages from its own call count.
        const size_t start = host.log.size();
        probe.call(fmi, c);
        const std::string refusal = std::string(probe.name) + ": Illegal call sequence.";
        bool refused = false;
        for (size_t i = start; i < host.log.size(); ++i)
            refused = refused || host.log[i].text == refusal;
        EXPECT_EQ(!refused, probe.accepted) << probe.name << ", expecting " << state;
    }
    host.log.resize(before);
}

// For tests that free an instance themselves; TearDown would otherwise free it a second time.
void FmuTest::forget(fmi2Component c) {
    instances.erase(std::remove(instances.begin(), instances.end(), c), instances.end());
}

void FmuTest::TearDown() {
    // Comes before the checks, as blocks still owned by instances would count as leaks.
    for (fmi2Component c : instances)
        fmi.fmi2FreeInstance(c);
    instances.clear();
    EXPECT_EQ(host.liveBlocks(), 0u) << "blocks not handed back";
    // The message is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(host.freeErrors.empty()) << host.freeErrors.front();
}
