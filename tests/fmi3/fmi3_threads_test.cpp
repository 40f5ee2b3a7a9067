// Instances driven from several threads at once: each thread creates its own
// instances, each with a host of its own, and runs them through whole
// simulations interleaved. The library shares only constant data between
// instances, so every run must give exactly what the same run gives on one
// thread (and a ThreadSanitizer build must report nothing).
#include <memory>
#include <string>
#include <vector>

#include "fmi3_host.h"
#include "thread_runs.h"

namespace {

using threads::instancesPerThread;
using threads::levelAt;
using threads::seedsOf;
using threads::stepsPerRun;
using threads::threadCount;

using Trace = threads::Trace<fmi3Status, bool>;

// One instance through two runs of a simulation, separated by a reset.
class Run {
public:
    Run(const Fmi3& library, int runSeed) : fmi(library), seed(runSeed) {}

    void start() {
        instance = fmi.fmi3InstantiateCoSimulation("instance", fmi3Token, nullptr, false, true,
                                                   false, false, nullptr, 0, &host,
                                                   Host3::logger, nullptr);
        trace.statuses.push_back(instance ? fmi3OK : fmi3Error);
        beginRun();
    }

    // One step with its inputs and outputs; false when the run is over.
    bool advance() {
        if (!instance)
            return false;
        if (step == stepsPerRun) {
            record(fmi.fmi3Terminate(instance));
            if (++run == 2)
                return false;
            record(fmi.fmi3Reset(instance));
            step = 0;
            beginRun();
        }
        const double level = levelAt(seed, step);
        record(fmi.fmi3SetFloat64(instance, &vr::level, 1, &level, 1));
        fmi3Boolean event = true, terminate = true, early = true;
        fmi3Float64 reached = -1.0;
        record(fmi.fmi3DoStep(instance, seed + step * 0.1, 0.1, true, &event, &terminate, &early,
                              &reached));
        fmi3Boolean output = false;
        record(fmi.fmi3GetBoolean(instance, &vr::switchOutput, 1, &output, 1));
        trace.outputs.push_back(output);
        // A text set in Step Mode is read after the next step. Lengths vary
        // so that copies are both reused and replaced.
        if (step % 25 == 1)
            readText();
        if (step % 25 == 0)
            setText(std::string(static_cast<size_t>((step + seed) % 40),
                                static_cast<char>('a' + seed % 26)));
        ++step;
        return true;
    }

    void finish() {
        if (instance)
            fmi.fmi3FreeInstance(instance);
        instance = nullptr;
        for (const Message& m : host.log)
            trace.messages.push_back(m.text);
    }

    Trace trace;

private:
    void beginRun() {
        if (!instance)
            return;
        record(fmi.fmi3EnterInitializationMode(instance, false, 0.0, seed * 1.0, false, 0.0));
        const fmi3ValueReference refs[] = {vr::upperThreshold, vr::lowerThreshold};
        const double thresholds[] = {threads::upperThresholdOf(seed),
                                     threads::lowerThresholdOf(seed)};
        record(fmi.fmi3SetFloat64(instance, refs, 2, thresholds, 2));
        setText("run " + std::to_string(run) + " of " + std::to_string(seed));
        record(fmi.fmi3ExitInitializationMode(instance));
        readText();
    }

    void setText(const std::string& text) {
        const fmi3String value = text.c_str();
        record(fmi.fmi3SetString(instance, &vr::spareString, 1, &value, 1));
    }

    void readText() {
        fmi3String value = nullptr;
        record(fmi.fmi3GetString(instance, &vr::spareString, 1, &value, 1));
        trace.texts.push_back(value ? value : "<null>");
    }

    void record(fmi3Status status) { trace.statuses.push_back(status); }

    const Fmi3& fmi;
    const int seed;
    Host3 host;
    fmi3Instance instance = nullptr;
    int run = 0;
    int step = 0;
};

// What one thread gives: its instances' traces, and the library's version
// as it read it.
struct Driven {
    std::vector<Trace> traces;
    std::string version;
};

// Drives the instances of the thread's seeds, interleaved step by step.
Driven drive(int thread) {
    Driven driven;
    driven.version = fmi3Library().fmi3GetVersion();
    std::vector<std::unique_ptr<Run>> runs;
    for (int seed : seedsOf(thread))
        runs.push_back(std::make_unique<Run>(fmi3Library(), seed));
    driven.traces = threads::driveInterleaved(runs);
    return driven;
}

TEST(Fmi3Threads, ConcurrentRunsGiveWhatEachGivesAlone) {
    ASSERT_TRUE(fmi3Library().missing.empty());
    const auto [alone, together] = threads::aloneThenTogether(drive);
    for (int thread = 0; thread < threadCount; ++thread) {
        EXPECT_EQ(together[thread].version, "3.0");
        ASSERT_EQ(together[thread].traces.size(), static_cast<size_t>(instancesPerThread));
        for (int i = 0; i < instancesPerThread; ++i)
            threads::expectSameTrace(together[thread].traces[i], alone[thread].traces[i],
                                     seedsOf(thread)[i]);
    }
}

// The single-threaded runs themselves are right: the switch follows the
// hysteresis law on every step, so agreement above is agreement with it.
TEST(Fmi3Threads, EachRunFollowsTheSwitchingLaw) {
    const Driven driven = drive(0);
    for (int i = 0; i < instancesPerThread; ++i) {
        const int seed = seedsOf(0)[i];
        const Trace& t = driven.traces[i];
        ASSERT_EQ(t.outputs.size(), 2u * stepsPerRun);
        for (fmi3Status status : t.statuses)
            ASSERT_EQ(status, fmi3OK);
        const std::vector<bool> expected = threads::switchingLaw(seed);
        for (size_t k = 0; k < t.outputs.size(); ++k)
            ASSERT_EQ(t.outputs[k], expected[k]) << "seed " << seed << ", step " << k;
    }
}

}  // namespace
