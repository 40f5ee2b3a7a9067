// Instances driven from several threads at once: each thread creates its own
// instances, with its own host, and runs them through whole simulations
// interleaved. The library shares only constant data between instances, so
// every run must give exactly what the same run gives on one thread (and a
// ThreadSanitizer build must report nothing).
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "model_hooks.h"
#include "thread_runs.h"

namespace {

using threads::instancesPerThread;
using threads::levelAt;
using threads::seedsOf;
using threads::stepsPerRun;
using threads::threadCount;

using Trace = threads::Trace<fmi2Status, fmi2Boolean>;

// One instance through two runs of a simulation, separated by a reset.
class Run {
public:
    Run(const Fmi& library, Host& recorder, int runSeed)
        : fmi(library), host(recorder), seed(runSeed) {}

    void start() {
        name = "instance" + std::to_string(seed);
        c = fmi.fmi2Instantiate(name.c_str(), fmi2CoSimulation, modelGuid, nullptr,
                                &host.functions, fmi2False, fmi2True);
        trace.statuses.push_back(c ? fmi2OK : fmi2Error);
        beginRun();
    }

    // One step with its inputs and outputs; false when the run is over.
    bool advance() {
        if (!c)
            return false;
        if (step == stepsPerRun) {
            record(fmi.fmi2Terminate(c));
            if (++run == 2)
                return false;
            record(fmi.fmi2Reset(c));
            step = 0;
            beginRun();
        }
        const fmi2Real level = levelAt(seed, step);
        record(fmi.fmi2SetReal(c, &vrLevel, 1, &level));
        record(fmi.fmi2DoStep(c, step * 0.1, 0.1, fmi2True));
        fmi2Boolean output = -1;
        record(fmi.fmi2GetBoolean(c, &vrSwitchOutput, 1, &output));
        trace.outputs.push_back(output);
        if (step % 25 == 0) {
            // Lengths vary so that buffers are both reused and replaced.
            setText(std::string(static_cast<size_t>((step + seed) % 40), static_cast<char>('a' + seed % 26)));
            readText();
        }
        ++step;
        return true;
    }

    void finish() {
        if (c)
            fmi.fmi2FreeInstance(c);
        c = nullptr;
        for (const LogEntry& e : host.log)
            if (e.instanceName == name)
                trace.messages.push_back(e.text);
    }

    Trace trace;

private:
    void beginRun() {
        if (!c)
            return;
        record(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, seed * 1.0, fmi2False, 0.0));
        record(fmi.fmi2EnterInitializationMode(c));
        const fmi2ValueReference vr[] = {vrUpperThreshold, vrLowerThreshold};
        const fmi2Real thresholds[] = {threads::upperThresholdOf(seed),
                                       threads::lowerThresholdOf(seed)};
        record(fmi.fmi2SetReal(c, vr, 2, thresholds));
        setText("run " + std::to_string(run) + " of " + name);
        record(fmi.fmi2ExitInitializationMode(c));
        fmi2Real time = -1.0;
        record(fmi.fmi2GetRealStatus(c, fmi2LastSuccessfulTime, &time));
        trace.texts.push_back(std::to_string(time));
    }

    void setText(const std::string& text) {
        const fmi2ValueReference vr = 0;
        const fmi2String value = text.c_str();
        record(fmi.fmi2SetString(c, &vr, 1, &value));
    }

    void readText() {
        const fmi2ValueReference vr = 0;
        fmi2String value = nullptr;
        record(fmi.fmi2GetString(c, &vr, 1, &value));
        trace.texts.push_back(value ? value : "<null>");
    }

    void record(fmi2Status status) { trace.statuses.push_back(status); }

    const Fmi& fmi;
    Host& host;
    const int seed;
    std::string name;
    fmi2Component c = nullptr;
    int run = 0;
    int step = 0;
};

// What one thread gives: its instances' traces, what its host saw amiss,
// and the library's version and platform as it read them.
struct Driven {
    std::vector<Trace> traces;
    std::string hostFault;
    std::string version;
};

// Drives the instances of the thread's seeds, interleaved step by step, with
// a host of this thread's own.
Driven drive(int thread) {
    Driven driven;
    driven.version = std::string(shippedLibrary().fmi2GetVersion()) + " " +
                     shippedLibrary().fmi2GetTypesPlatform();
    Host host;
    std::vector<std::unique_ptr<Run>> runs;
    for (int seed : seedsOf(thread))
        runs.push_back(std::make_unique<Run>(shippedLibrary(), host, seed));
    driven.traces = threads::driveInterleaved(runs);
    if (host.liveBlocks() != 0)
        driven.hostFault = "blocks not handed back";
    else if (!host.freeErrors.empty())
        driven.hostFault = host.freeErrors.front();
    return driven;
}

TEST(Threads, ConcurrentRunsGiveWhatEachGivesAlone) {
    ASSERT_TRUE(shippedLibrary().missing.empty());
    const auto [alone, together] = threads::aloneThenTogether(drive);
    for (int thread = 0; thread < threadCount; ++thread) {
        ASSERT_EQ(alone[thread].hostFault, "") << "thread " << thread << " alone";
        EXPECT_EQ(together[thread].hostFault, "") << "thread " << thread;
        EXPECT_EQ(together[thread].version, "2.0 default");
        ASSERT_EQ(together[thread].traces.size(), static_cast<size_t>(instancesPerThread));
        for (int i = 0; i < instancesPerThread; ++i)
            threads::expectSameTrace(together[thread].traces[i], alone[thread].traces[i],
                                     seedsOf(thread)[i]);
    }
}

// The single-threaded runs themselves are right: the switch follows the
// hysteresis law on every step, so agreement above is agreement with it.
TEST(Threads, EachRunFollowsTheSwitchingLaw) {
    const Driven driven = drive(0);
    EXPECT_EQ(driven.hostFault, "");
    for (int i = 0; i < instancesPerThread; ++i) {
        const int seed = seedsOf(0)[i];
        const Trace& t = driven.traces[i];
        ASSERT_EQ(t.outputs.size(), 2u * stepsPerRun);
        for (fmi2Status status : t.statuses)
            ASSERT_EQ(status, fmi2OK);
        const std::vector<bool> expected = threads::switchingLaw(seed);
        for (size_t k = 0; k < t.outputs.size(); ++k)
            ASSERT_EQ(t.outputs[k], expected[k] ? fmi2True : fmi2False)
                << "seed " << seed << ", step " << k;
    }
}

}  // namespace
