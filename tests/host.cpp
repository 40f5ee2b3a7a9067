#include "host.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "model.h"

namespace {

thread_local Host* currentHost = nullptr;

Fmi load(const char* path) {
    Fmi fmi;
    fmi.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!fmi.handle) {
        fmi.missing.push_back(std::string("dlopen: ") + dlerror());
        return fmi;
    }
    auto find = [&](const char* name) {
        void* symbol = dlsym(fmi.handle, name);
        if (!symbol)
            fmi.missing.push_back(name);
        return symbol;
    };
#define BRIMGATE_RESOLVE(name) fmi.name = reinterpret_cast<name##TYPE*>(find(#name));
    BRIMGATE_FMI_FUNCTIONS(BRIMGATE_RESOLVE)
    BRIMGATE_HOOK_FUNCTIONS(BRIMGATE_RESOLVE)
#undef BRIMGATE_RESOLVE
    fmi.vrStates = static_cast<const fmi2ValueReference*>(find("vrStates"));
    return fmi;
}

// The format attribute lets clang accept the format passed on to vsnprintf.
[[gnu::format(printf, 5, 6)]] void hostLogger(fmi2ComponentEnvironment environment,
                                              fmi2String instanceName, fmi2Status status,
                                              fmi2String category, fmi2String message, ...) {
    Host* host = environment ? static_cast<Host*>(environment) : Host::current();
    char text[2048];
    va_list args;
    va_start(args, message);
    vsnprintf(text, sizeof text, message, args);
    va_end(args);
    // A null here would be a fault of the library; record it visibly.
    host->log.push_back({environment, instanceName ? instanceName : "<null instanceName>",
                         status, category ? category : "<null category>", text});
}

}  // namespace

void* hostAllocate(size_t count, size_t size) { return Host::current()->allocate(count, size); }

void hostFree(void* block) { Host::current()->release(block); }

std::ostream& operator<<(std::ostream& os, const LogEntry& entry) {
    return os << "{" << entry.instanceName << ", status " << entry.status << ", "
              << entry.category << ", \"" << entry.text << "\"}";
}

const Fmi& shippedLibrary() {
    static const Fmi fmi = load(BRIMGATE_LIBRARY);
    return fmi;
}

const Fmi& probeLibrary() {
    static const Fmi fmi = load(BRIMGATE_PROBE_LIBRARY);
    return fmi;
}

Host::Host() : previous_(currentHost) {
    functions = {hostLogger, hostAllocate, hostFree, nullptr, this};
    currentHost = this;
}

Host::~Host() {
    currentHost = previous_;
    for (const auto& [block, size] : live_)
        std::free(const_cast<void*>(block));
}

Host* Host::current() { return currentHost; }

void* Host::allocate(size_t count, size_t size) {
    const bool fail = (failRequest != 0 && requests.size() + 1 == failRequest) ||
                      (failZeroCount && count == 0);
    // calloc(0, n) may give null or a unique block; ask for one byte so that a
    // request for zero elements that is not failed always succeeds.
    void* block = fail ? nullptr : std::calloc(count == 0 || size == 0 ? 1 : count, size ? size : 1);
    requests.push_back({count, size, block});
    if (block) {
        live_[block] = count * size;
        freed_.erase(block);
    }
    return block;
}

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
    freed_[block] = it->second;
    live_.erase(it);
    std::free(block);
}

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

LogEntry Host::entry(fmi2Status status, const std::string& category, const std::string& text,
                     const std::string& instance) const {
    return {functions.componentEnvironment, instance, status, category, text};
}

void Host::clear() { log.clear(); }

const std::vector<std::string> reachableStates = {
    "stateInstantiated", "stateInitializationMode", "stateEventMode",
    "stateStepComplete", "stateTerminated",         "stateError"};

fmi2Component FmuTest::instantiate(fmi2Boolean loggingOn, fmi2Type type, const char* name) {
    fmi2Component c = fmi.fmi2Instantiate(name, type, ::modelGuid, nullptr, &host.functions,
                                          fmi2False, loggingOn);
    EXPECT_NE(c, nullptr) << "fmi2Instantiate refused";
    if (c)
        instances.push_back(c);
    return c;
}

fmi2Component FmuTest::instanceIn(const std::string& state, fmi2Boolean loggingOn) {
    const bool modelExchange = state == "stateEventMode";
    fmi2Component c = instantiate(loggingOn, modelExchange ? fmi2ModelExchange : fmi2CoSimulation);
    driveTo(c, state);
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
    EXPECT_EQ(refusals, std::vector<std::string>{"fmi2GetStatus: Illegal call sequence."})
        << "not in stateError";
    host.log.resize(before);
}

void FmuTest::expectInState(fmi2Component c, const std::string& state) {
    if (state == "stateError") {
        expectErrorState(c);
        return;
    }
    // Each probe is accepted in the named state and refused in every other
    // reachable one.
    const size_t before = host.log.size();
    if (state == "stateInstantiated") {
        EXPECT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    } else if (state == "stateInitializationMode") {
        EXPECT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    } else if (state == "stateEventMode") {
        EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
    } else if (state == "stateStepComplete") {
        EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2True), fmi2OK);
    } else if (state == "stateTerminated") {
        fmi2Boolean terminated = fmi2True;
        EXPECT_EQ(fmi.fmi2GetBooleanStatus(c, fmi2Terminated, &terminated), fmi2OK);
        EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2True), fmi2Error);
    } else {
        ADD_FAILURE() << "no probe for " << state;
    }
    host.log.resize(before);
}

void FmuTest::forget(fmi2Component c) { std::erase(instances, c); }

void FmuTest::TearDown() {
    for (fmi2Component c : instances)
        fmi.fmi2FreeInstance(c);
    instances.clear();
    EXPECT_EQ(host.liveBlocks(), 0u) << "blocks not handed back";
    EXPECT_TRUE(host.freeErrors.empty()) << host.freeErrors.front();
}
