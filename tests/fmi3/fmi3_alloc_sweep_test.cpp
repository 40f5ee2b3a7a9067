// Running out of memory at every request a host scenario makes of the C
// library's allocator: each scenario runs once cleanly to count the
// library's requests, then once per request with that request failing.
// Every run must end in the refusal of the call that asked, with its
// message, and hand back every block it was given.
//
// The program stands between the library and the C library's allocator by
// defining malloc, calloc, realloc and free itself (it is linked with its
// symbols in the global scope, where the library's calls find them) and
// passing them on to glibc's own. This needs an ELF system with glibc, and
// a build without the sanitizers, whose runtimes own the allocator; a DLL
// imports msvcrt's allocator by its own table and cannot be reached so.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "alloc_sweep.h"
#include "fmi3_host.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {

// What the allocator saw while armed: the library's requests, counted from
// 1, and the blocks it still holds. No allocation of its own: it runs inside
// malloc.
struct Sweep {
    bool armed = false;
    size_t requests = 0;
    size_t failing = 0;  // the request to fail, 0 for none
    static constexpr size_t capacity = 256;
    void* live[capacity] = {};
    size_t liveCount = 0;
    bool overflow = false;  // more live blocks than room to note them

    // True when this request is to fail.
    bool request() { return armed && ++requests == failing; }

    void obtained(void* block) {
        if (!armed || !block)
            return;
        if (liveCount == capacity) {
            overflow = true;
            return;
        }
        live[liveCount++] = block;
    }

    void released(void* block) {
        for (size_t k = 0; k < liveCount; ++k) {
            if (live[k] == block) {
                live[k] = live[--liveCount];
                return;
            }
        }
    }
};

Sweep sweep;

// The library's calls alone are armed, and the host's logger runs disarmed:
// what it records is the test's memory, not the library's.
class Armed {
public:
    Armed() { sweep.armed = true; }
    ~Armed() { sweep.armed = false; }
};

class Disarmed {
public:
    Disarmed() : was(sweep.armed) { sweep.armed = false; }
    ~Disarmed() { sweep.armed = was; }

private:
    bool was;
};

void sweepLogger(fmi3InstanceEnvironment environment, fmi3Status status, fmi3String category,
                 fmi3String message) {
    Disarmed disarmed;
    Host3::logger(environment, status, category, message);
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
    if (sweep.request())
        return nullptr;
    void* block = __libc_malloc(size);
    sweep.obtained(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    if (sweep.request())
        return nullptr;
    void* block = __libc_calloc(count, size);
    sweep.obtained(block);
    return block;
}

void* realloc(void* block, size_t size) {
    if (sweep.request())
        return nullptr;
    void* moved = __libc_realloc(block, size);
    if (moved) {
        sweep.released(block);
        sweep.obtained(moved);
    }
    return moved;
}

void free(void* block) {
    sweep.released(block);
    __libc_free(block);
}

}  // extern "C"

namespace {

using allocation::Call;

// Drives one instance through a scenario, its calls armed.
class Script : public allocation::CallRecord<fmi3Status, fmi3OK> {
public:
    Script(const Fmi3& library, Host3& recorder, bool logging)
        : fmi(library), host(recorder), loggingOn(logging) {}

    void create() {
        const size_t first = sweep.requests;
        {
            Armed armed;
            instance = fmi.fmi3InstantiateCoSimulation("inst", fmi3Token, nullptr, false,
                                                       loggingOn, false, false, nullptr, 0,
                                                       &host, sweepLogger, nullptr);
        }
        note("fmi3InstantiateCoSimulation", first, sweep.requests, instance ? fmi3OK : fmi3Error);
    }

    void call(const char* name, const std::function<fmi3Status()>& f) {
        if (stopped)
            return;
        const size_t first = sweep.requests;
        fmi3Status status;
        {
            Armed armed;
            status = f();
        }
        note(name, first, sweep.requests, status);
    }

    void setStrings(const std::vector<fmi3String>& texts) {
        const std::vector<fmi3ValueReference> refs(texts.size(), vr::spareString);
        call("fmi3SetString", [&] {
            return fmi.fmi3SetString(instance, refs.data(), refs.size(), texts.data(),
                                     texts.size());
        });
    }

    fmi3String getString() {
        fmi3String value = nullptr;
        call("fmi3GetString",
             [&] { return fmi.fmi3GetString(instance, &vr::spareString, 1, &value, 1); });
        return value;
    }

    void enter() {
        call("fmi3EnterInitializationMode", [&] {
            return fmi.fmi3EnterInitializationMode(instance, false, 0.0, 0.0, true, 10.0);
        });
    }

    void lifecycle(const char* name, fmi3Status (*operation)(fmi3Instance)) {
        call(name, [&] { return operation(instance); });
    }

    void step(double t, double level) {
        call("fmi3SetFloat64",
             [&] { return fmi.fmi3SetFloat64(instance, &vr::level, 1, &level, 1); });
        fmi3Boolean event, terminate, early;
        fmi3Float64 reached;
        call("fmi3DoStep", [&] {
            return fmi.fmi3DoStep(instance, t, 0.5, true, &event, &terminate, &early, &reached);
        });
        fmi3Boolean output = false;
        call("fmi3GetBoolean",
             [&] { return fmi.fmi3GetBoolean(instance, &vr::switchOutput, 1, &output, 1); });
    }

    void release() {
        if (instance) {
            Armed armed;
            fmi.fmi3FreeInstance(instance);
        }
        instance = nullptr;
    }

    const Fmi3& fmi;
    Host3& host;
    const bool loggingOn;
    fmi3Instance instance = nullptr;
};

using Scenario = allocation::Scenario<Script>;

// allocation::textScenarios, and these.
std::vector<Scenario> scenarios() {
    std::vector<Scenario> all = allocation::textScenarios<Script>();
    all.insert(all.end(), {
        {"EmptyText", [](Script& s) {
             s.create();
             s.setStrings({""});
         }},
        // The stored "ab" leaves "def" in its block beyond its end; that text,
        // longer than "ab", is copied into a new block.
        {"TextInsideTheOldCopy",
         [](Script& s) {
             s.create();
             s.setStrings({"abcdef"});
             s.setStrings({"ab"});
             s.enter();
             fmi3String stored = s.getString();
             if (!s.stopped)
                 s.setStrings({stored + 3});
         }},
        // Two runs of a host through every phase, a reset between them, with
        // texts stored in each phase that takes them.
        {"FullRun",
         [](Script& s) {
             s.create();
             s.setStrings({"instantiated"});
             for (int run = 0; run < 2; ++run) {
                 s.enter();
                 s.setStrings({"initialization mode, a longer text"});
                 s.lifecycle("fmi3ExitInitializationMode", s.fmi.fmi3ExitInitializationMode);
                 double t = 0.0;
                 for (double level : {0.5, 1.5, 2.0, 1.5, 1.0}) {
                     s.step(t, level);
                     t += 0.5;
                     s.setStrings({level > 1.2 ? "high, and a longer text than before" : "low"});
                 }
                 s.lifecycle("fmi3Terminate", s.fmi.fmi3Terminate);
                 s.getString();
                 s.lifecycle("fmi3Reset", s.fmi.fmi3Reset);
             }
         }},
    });
    return all;
}

bool asksForMemory(const std::string& call) {
    return call == "fmi3InstantiateCoSimulation" || call == "fmi3SetString";
}

class Fmi3AllocSweep : public ::testing::TestWithParam<std::tuple<Scenario, bool>> {
protected:
    void startRun(size_t failing) {
        sweep.requests = 0;
        sweep.failing = failing;
        sweep.liveCount = 0;
        sweep.overflow = false;
        host.clear();
    }

    void expectEverythingHandedBack(const std::string& when) {
        EXPECT_EQ(sweep.liveCount, 0u) << when;
        EXPECT_FALSE(sweep.overflow) << when;
    }

    const Fmi3& fmi = fmi3Library();
    Host3 host;
};

// Without this the sweep would prove nothing: the library's requests reach
// the program's allocator.
TEST_F(Fmi3AllocSweep, TheLibrarysRequestsReachThisAllocator) {
    startRun(0);
    Script s(fmi, host, true);
    s.create();
    ASSERT_NE(s.instance, nullptr);
    EXPECT_GT(sweep.requests, 0u);
    EXPECT_GT(sweep.liveCount, 0u);
    s.release();
    expectEverythingHandedBack("freed");
}

TEST_P(Fmi3AllocSweep, EveryFailedRequestEndsInItsRefusalAndLeaksNothing) {
    const Scenario& scenario = std::get<0>(GetParam());
    const bool loggingOn = std::get<1>(GetParam());

    startRun(0);
    Script clean(fmi, host, loggingOn);
    scenario.run(clean);
    ASSERT_FALSE(clean.stopped) << "a clean run answered " << clean.refusal << " to "
                                << clean.calls.back().name;
    allocation::expectOnlyTheseAskedForMemory(clean.calls, asksForMemory);
    clean.release();
    expectEverythingHandedBack("clean run");
    const size_t requestCount = sweep.requests;
    ASSERT_GT(requestCount, 0u);

    for (size_t failing = 1; failing <= requestCount; ++failing) {
        SCOPED_TRACE("request " + std::to_string(failing) + " failing");
        startRun(failing);
        Script s(fmi, host, loggingOn);
        scenario.run(s);
        ASSERT_TRUE(s.stopped);
        const Call& last = s.calls.back();
        allocation::expectMadeTheFailedRequest(last, failing);
        // The failed request is the call's last: later elements are not
        // looked at.
        EXPECT_EQ(sweep.requests, failing) << last.name;

        if (last.name == "fmi3InstantiateCoSimulation") {
            EXPECT_EQ(s.instance, nullptr);
            if (loggingOn) {
                EXPECT_THAT(host.log, ::testing::ElementsAre(host.message(
                                          fmi3Error, "logStatusError",
                                          "fmi3InstantiateCoSimulation: Out of memory.")));
            } else {
                EXPECT_THAT(host.log, ::testing::IsEmpty());
            }
            expectEverythingHandedBack("refused creation");
            continue;
        }

        EXPECT_EQ(s.refusal, fmi3Error) << last.name;
        if (loggingOn) {
            ASSERT_FALSE(host.log.empty());
            EXPECT_EQ(host.log.back(),
                      host.message(fmi3Error, "logStatusError", "fmi3SetString: Out of memory."));
        } else {
            EXPECT_THAT(host.log, ::testing::IsEmpty());
        }
        sweep.failing = 0;
        // The variable ends without a text, and the instance in Terminated,
        // where gets are still allowed.
        fmi3String value = "untouched";
        {
            Armed armed;
            EXPECT_EQ(fmi.fmi3GetString(s.instance, &vr::spareString, 1, &value, 1), fmi3OK);
            EXPECT_EQ(fmi.fmi3Terminate(s.instance), fmi3Error);
        }
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "");
        s.release();
        expectEverythingHandedBack("after fmi3FreeInstance");
    }
}

// Messages never ask for memory: a scenario makes the same requests with
// every category on as with none.
TEST_P(Fmi3AllocSweep, LoggingAsksForNoMemory) {
    const Scenario& scenario = std::get<0>(GetParam());
    size_t requests[2];
    for (bool loggingOn : {false, true}) {
        startRun(0);
        Script s(fmi, host, loggingOn);
        scenario.run(s);
        s.release();
        requests[loggingOn] = sweep.requests;
    }
    EXPECT_EQ(requests[true], requests[false]);
    EXPECT_FALSE(host.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Fmi3AllocSweep,
                         ::testing::Combine(::testing::ValuesIn(scenarios()),
                                            ::testing::Values(true, false)),
                         allocation::ScenarioAndLogging());

}  // namespace
