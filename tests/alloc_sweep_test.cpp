// Running out of memory at every request a host scenario makes: each
// scenario runs once cleanly to count its requests, then once per request
// with that request failing. Every run must end in the refusal of the call
// that asked, with its message, and hand back every block it was given.
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "alloc_sweep.h"
#include "host.h"
#include "model_hooks.h"

namespace {

using allocation::Call;

// Drives one instance through a scenario. A call's requests are
// host.requests[firstRequest, endRequest).
class Script : public allocation::CallRecord<fmi2Status, fmi2OK> {
public:
    // Keeps references to the library and the recorder, so both must outlive the script.
    Script(const Fmi& library, Host& recorder, fmi2Boolean logging)
        : fmi(library), host(recorder), loggingOn(logging) {}

    // fmi2Instantiate returns a component and no status, so a null one is recorded as fmi2Error.
    // The requests are found by size: 3 before and 5 after give the call [3, 5).
    void create(fmi2Type type = fmi2CoSimulation) {
        const size_t first = host.requests.size();
        c = fmi.fmi2Instantiate("inst", type, modelGuid, nullptr, &host.functions, fmi2False,
                                loggingOn);
        note("fmi2Instantiate", first, host.requests.size(), c ? fmi2OK : fmi2Error);
    }

    // Once `stopped` is set, further calls are skipped and not recorded, so the refused call stays
    // the last in `calls` while the scenario's remaining lines run through.
    void call(const char* name, const std::function<fmi2Status()>& f) {
        if (stopped)
            return;
        const size_t first = host.requests.size();
        const fmi2Status status = f();
        note(name, first, host.requests.size(), status);
    }

    // Each text goes to value reference 0, so several texts in one call are successive values of
    // the same variable, not of several.
    void setStrings(const std::vector<fmi2String>& texts) {
        const std::vector<fmi2ValueReference> vr(texts.size(), 0);
        call("fmi2SetString",
             [&] { return fmi.fmi2SetString(c, vr.data(), vr.size(), texts.data()); });
    }

    // Null when the call was skipped, so a scenario checks `stopped` before it uses the pointer.
    fmi2String getString() {
        const fmi2ValueReference vr = 0;
        fmi2String value = nullptr;
        call("fmi2GetString", [&] { return fmi.fmi2GetString(c, &vr, 1, &value); });
        return value;
    }

    void setReals(const std::vector<fmi2ValueReference>& vr, const std::vector<fmi2Real>& value) {
        call("fmi2SetReal",
             [&] { return fmi.fmi2SetReal(c, vr.data(), vr.size(), value.data()); });
    }

    // Each step passes the same time, 0.0, and step size, 0.5; only the level differs from one to
    // the next.
    void step(fmi2Real level) {
        setReals({vrLevel}, {level});
        call("fmi2DoStep", [&] { return fmi.fmi2DoStep(c, 0.0, 0.5, fmi2True); });
        fmi2Boolean output = fmi2False;
        call("fmi2GetBoolean",
             [&] { return fmi.fmi2GetBoolean(c, &vrSwitchOutput, 1, &output); });
    }

    void lifecycle(const char* name, fmi2Status (*operation)(fmi2Component)) {
        call(name, [&] { return operation(c); });
    }

    // There is no destructor to do this: the test calls it before it counts live blocks. A null
    // `c`, from a refused creation or an earlier release, is skipped.
    void release() {
        if (c)
            fmi.fmi2FreeInstance(c);
        c = nullptr;
    }

    const Fmi& fmi;
    Host& host;
    const fmi2Boolean loggingOn;
    fmi2Component c = nullptr;
};

using Scenario = allocation::Scenario<Script>;

// allocation::textScenarios, and these.
std::vector<Scenario> scenarios() {
    std::vector<Scenario> all = allocation::textScenarios<Script>();
    all.insert(all.end(), {
        {"EmptyTextOnNull", [](Script& s) { s.create(); s.setStrings({""}); }},
        {"NullText",
         [](Script& s) {
             s.create();
             s.setStrings({"abc"});
             s.setStrings({nullptr});
             s.setStrings({"x"});
         }},
        {"NullAndTextInOneCall",
         [](Script& s) {
             s.create();
             s.setStrings({"abc"});
             s.setStrings({nullptr, "abcd"});
         }},
        // The stored "ab" leaves "def" in the buffer beyond its end; that text,
        // longer than "ab", is copied into a new buffer.
        {"TextInsideTheOldBuffer",
         [](Script& s) {
             s.create();
             s.setStrings({"abcdef"});
             s.setStrings({"ab"});
             // FMI 2.0 allows values to be read from initialization mode on, not right after
             // instantiation, so the mode is entered before getString().
             s.lifecycle("fmi2EnterInitializationMode", s.fmi.fmi2EnterInitializationMode);
             fmi2String stored = s.getString();
             // The buffer holds a, b, NUL, d, e, f, NUL, so offset 3 is the "d". After a refusal
             // `stored` is null and must not be offset.
             if (!s.stopped)
                 s.setStrings({stored + 3});
         }},
        {"HandedBackPointer",
         [](Script& s) {
             s.create();
             s.setStrings({"abc"});
             s.lifecycle("fmi2EnterInitializationMode", s.fmi.fmi2EnterInitializationMode);
             fmi2String stored = s.getString();
             // Passes the very pointer fmi2GetString gave, so the new text and the stored one
             // start out as the same bytes.
             if (!s.stopped)
                 s.setStrings({stored});
         }},
        {"SetStringExport",
         [](Script& s) {
             s.create();
             s.call("setString", [&] { return s.fmi.setString(s.c, 0, "abc"); });
             s.call("setString", [&] { return s.fmi.setString(s.c, 0, "abcdefg"); });
         }},
        {"ModelExchangeEventMode",
         [](Script& s) {
             // A Model Exchange instance is in event mode once it leaves initialization mode, so
             // both texts are set there.
             s.create(fmi2ModelExchange);
             s.lifecycle("fmi2EnterInitializationMode", s.fmi.fmi2EnterInitializationMode);
             s.lifecycle("fmi2ExitInitializationMode", s.fmi.fmi2ExitInitializationMode);
             s.setStrings({"event"});
             s.setStrings({"event mode"});
         }},
        // Two runs of a host through every phase, with texts stored in each
        // phase that takes them.
        {"FullRun",
         [](Script& s) {
             s.create();
             s.setStrings({"instantiated"});
             s.call("fmi2SetupExperiment", [&] {
                 return s.fmi.fmi2SetupExperiment(s.c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
             });
             // The second run starts from the state fmi2Reset leaves, on the same instance and
             // without another fmi2SetupExperiment.
             for (int run = 0; run < 2; ++run) {
                 s.lifecycle("fmi2EnterInitializationMode", s.fmi.fmi2EnterInitializationMode);
                 s.setReals({vrUpperThreshold, vrLowerThreshold}, {2.0, 1.0});
                 s.setStrings({"initialization mode, a longer text"});
                 s.lifecycle("fmi2ExitInitializationMode", s.fmi.fmi2ExitInitializationMode);
                 // The level climbs to the upper threshold, 2.0, and falls back to the lower, 1.0,
                 // passing 1.5 both ways. The texts set are low, high, high, high, low, so the
                 // stored length both grows and shrinks.
                 for (fmi2Real level : {0.5, 1.5, 2.0, 1.5, 1.0}) {
                     s.step(level);
                     s.setStrings({level > 1.2 ? "high, and a longer text than before" : "low"});
                     s.getString();
                 }
                 s.lifecycle("fmi2Terminate", s.fmi.fmi2Terminate);
                 s.lifecycle("fmi2Reset", s.fmi.fmi2Reset);
             }
         }},
    });
    return all;
}

// These are names as Script records them; "setString" is the library's own export, called directly
// by one scenario.
bool asksForMemory(const std::string& call) {
    return call == "fmi2Instantiate" || call == "fmi2SetString" || call == "setString";
}

class AllocSweep : public FmuTest,
                   public ::testing::WithParamInterface<std::tuple<Scenario, fmi2Boolean>> {
protected:
    // Emptying the records makes request n of this run host.requests[n - 1]. A `failing` of 0 lets
    // every request through.
    void startRun(size_t failing) {
        host.requests.clear();
        host.frees.clear();
        host.freeErrors.clear();
        host.clear();
        host.failRequest = failing;
    }

    void expectEverythingHandedBack(const std::string& when) {
        EXPECT_EQ(host.liveBlocks(), 0u) << when;
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE(host.freeErrors.empty()) << when << ": " << host.freeErrors.front();
    }
};

TEST_P(AllocSweep, EveryFailedRequestEndsInItsRefusalAndLeaksNothing) {
    const auto& [scenario, loggingOn] = GetParam();

    startRun(0);
    Script clean(fmi, host, loggingOn);
    scenario.run(clean);
    ASSERT_FALSE(clean.stopped) << "a clean run answered " << clean.refusal << " to "
                                << clean.calls.back().name;
    allocation::expectOnlyTheseAskedForMemory(clean.calls, asksForMemory);
    clean.release();
    expectEverythingHandedBack("clean run");
    const size_t requestCount = host.requests.size();
    // With no requests the loop below would not run, and the test would pass without having failed
    // one.
    ASSERT_GT(requestCount, 0u);

    for (size_t failing = 1; failing <= requestCount; ++failing) {
        SCOPED_TRACE("request " + std::to_string(failing) + " failing");
        startRun(failing);
        Script s(fmi, host, loggingOn);
        scenario.run(s);
        // Requests count from 1 but are stored from 0: the third is at index 2. at() throws if
        // this run made fewer requests than the clean one.
        if (host.requests.at(failing - 1).count == 0) {
            // A null answer for no elements is no lack of memory.
            EXPECT_FALSE(s.stopped) << s.calls.back().name << " answered " << s.refusal;
            s.release();
            expectEverythingHandedBack("null for zero elements");
            continue;
        }
        ASSERT_TRUE(s.stopped);
        const Call& last = s.calls.back();
        allocation::expectMadeTheFailedRequest(last, failing);

        // A refused creation leaves no instance to read from or free, so the checks end here for
        // it.
        if (last.name == "fmi2Instantiate") {
            EXPECT_EQ(s.c, nullptr);
            // Sent before any switch exists, so also with logging off.
            EXPECT_THAT(host.log, ::testing::ElementsAre(host.entry(
                                      fmi2Error, "error", "fmi2Instantiate: Out of memory.")));
            expectEverythingHandedBack("refused creation");
            continue;
        }

        EXPECT_EQ(s.refusal, fmi2Error) << last.name;
        // The failed request is the call's last: later elements are not looked at.
        EXPECT_EQ(host.requests.size(), failing) << last.name;
        // The expected message names fmi2SetString even when the refused call was the setString
        // export.
        if (loggingOn) {
            ASSERT_FALSE(host.log.empty());
            EXPECT_EQ(host.log.back(),
                      host.entry(fmi2Error, "logError", "fmi2SetString: Out of memory."));
        } else {
            EXPECT_TRUE(host.log.empty()) << host.log.front();
        }
        // Lets later requests through, so the checks below see only what the one failure left
        // behind.
        host.failRequest = 0;
        // The variable ends without a text, and the instance in stateError,
        // where reads are still accepted.
        const fmi2ValueReference vr = 0;
        // A text of its own, so that a call that answers fmi2OK without writing the value fails
        // the comparison with "".
        fmi2String value = "untouched";
        EXPECT_EQ(fmi.fmi2GetString(s.c, &vr, 1, &value), fmi2OK);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "");
        EXPECT_EQ(host.blockSize(value), 0u) << "a block of the host's";
        expectErrorState(s.c);
        // An instance in the error state must still be freed, and return the blocks it got before
        // the failure.
        s.release();
        expectEverythingHandedBack("after fmi2FreeInstance");
    }
}

// Runs each scenario twice, with logging on and off, since the refusal must be the same while the
// log differs.
INSTANTIATE_TEST_SUITE_P(Scenarios, AllocSweep,
                         ::testing::Combine(::testing::ValuesIn(scenarios()),
                                            ::testing::Values(fmi2True, fmi2False)),
                         allocation::ScenarioAndLogging());

}  // namespace
