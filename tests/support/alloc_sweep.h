// The scaffolding of the allocation sweeps of both layers: a scenario of
// host calls runs once cleanly to count its requests for memory, then once
// per request with that request failing. Each layer counts and fails the
// requests its own way and says what a refusal must look like; this is what
// the sweeps share: the record of the calls a script made, the scenarios'
// table rows, and the checks on where requests were made.
#ifndef BRIMGATE_TESTS_ALLOC_SWEEP_H
#define BRIMGATE_TESTS_ALLOC_SWEEP_H

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace allocation {

// A host call as the sweep saw it: it made the requests counted from
// firstRequest (exclusive) to endRequest (inclusive).
struct Call {
    std::string name;
    size_t firstRequest;
    size_t endRequest;
};

// The calls of one run of a scenario. Every call of a clean run answers ok,
// so the first call that does not is the one that ran out of memory; the
// script makes no call after it.
template <class Status, Status ok>
struct CallRecord {
    std::vector<Call> calls;
    bool stopped = false;
    Status refusal = ok;

    // Notes a call, and stops the script when the call was refused.
    void note(const char* name, size_t firstRequest, size_t endRequest, Status status) {
        calls.push_back({name, firstRequest, endRequest});
        stopped = status != ok;
        if (stopped)
            refusal = status;
    }
};

template <class Script>
struct Scenario {
    const char* label;
    std::function<void(Script&)> run;
};

template <class Script>
void PrintTo(const Scenario<Script>& scenario, std::ostream* os) {
    *os << scenario.label;
}

// The scenarios both layers run alike: an instance created, and texts
// stored in it one call after another, by a Script's create() and
// setStrings({...}). Each layer adds its own.
template <class Script>
std::vector<Scenario<Script>> textScenarios() {
    return {
        {"Creation", [](Script& s) { s.create(); }},
        {"FirstText",
         [](Script& s) {
             s.create();
             s.setStrings({"abc"});
         }},
        {"LongerText",
         [](Script& s) {
             s.create();
             s.setStrings({"ab"});
             s.setStrings({"abcdef"});
         }},
        // The shorter text reuses the stored one's memory; the next one,
        // longer than the stored text though that memory has room, takes
        // new memory.
        {"ShorterThenLonger",
         [](Script& s) {
             s.create();
             s.setStrings({"abcdef"});
             s.setStrings({"ab"});
             s.setStrings({"abcd"});
         }},
        {"SeveralElements",
         [](Script& s) {
             s.create();
             s.setStrings({"a", "abcdef", "xyz", "abcdefgh"});
         }},
    };
}

// A clean run's calls asked for memory only where the layer allows it.
inline void expectOnlyTheseAskedForMemory(const std::vector<Call>& calls,
                                          bool (*asksForMemory)(const std::string&)) {
    for (const Call& call : calls) {
        if (call.endRequest > call.firstRequest) {
            EXPECT_TRUE(asksForMemory(call.name)) << call.name << " asked for memory";
        }
    }
}

// The call a run stopped at made the request that failed.
inline void expectMadeTheFailedRequest(const Call& refused, size_t failing) {
    EXPECT_TRUE(refused.firstRequest < failing && failing <= refused.endRequest)
        << refused.name << " was refused, but did not make the failed request";
}

// Names each case after its scenario and whether logging was on.
struct ScenarioAndLogging {
    template <class Info>
    std::string operator()(const Info& info) const {
        return std::string(std::get<0>(info.param).label) +
               (std::get<1>(info.param) ? "LoggingOn" : "LoggingOff");
    }
};

}  // namespace allocation

#endif
