// Instances driven from several threads at once: each thread creates its own
// instances, each with a host of its own, and runs them through whole
// simulations interleaved. The library shares only constant data between
// instances, so every run must give exactly what the same run gives on one
// thread (and a ThreadSanitizer build must report nothing).
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fmi3_host.h"

namespace {

// What a host observes of one run: every status, every output and text read
// back, and every message, in order.
struct Trace {
    std::vector<fmi3Status> statuses;
    std::vector<bool> outputs;
    std::vector<std::string> texts;
    std::vector<std::string> messages;
};

constexpr int stepsPerRun = 300;

// The level follows a sawtooth whose phase and slope depend on the seed, so
// the switch turns on and off at different steps in every run.
double levelAt(int seed, int step) {
    const int period = 17 + seed % 13;
    return 3.0 * ((step + seed) % period) / period;
}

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
        const double thresholds[] = {2.0 + 0.01 * seed, 1.0 - 0.01 * seed};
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

constexpr int threadCount = 8;
constexpr int instancesPerThread = 3;

// Drives the instances of the given seeds, interleaved step by step.
std::vector<Trace> driveInterleaved(const std::vector<int>& seeds) {
    std::vector<std::unique_ptr<Run>> runs;
    for (int seed : seeds)
        runs.push_back(std::make_unique<Run>(fmi3Library(), seed));
    for (auto& r : runs)
        r->start();
    for (bool more = true; more;) {
        more = false;
        for (auto& r : runs)
            more = r->advance() || more;
    }
    std::vector<Trace> traces;
    for (auto& r : runs) {
        r->finish();
        traces.push_back(r->trace);
    }
    return traces;
}

std::vector<int> seedsOf(int thread) {
    std::vector<int> seeds;
    for (int i = 0; i < instancesPerThread; ++i)
        seeds.push_back(thread * instancesPerThread + i);
    return seeds;
}

TEST(Fmi3Threads, ConcurrentRunsGiveWhatEachGivesAlone) {
    ASSERT_TRUE(fmi3Library().missing.empty());
    std::vector<Trace> alone;
    for (int thread = 0; thread < threadCount; ++thread)
        for (const Trace& t : driveInterleaved(seedsOf(thread)))
            alone.push_back(t);

    std::vector<std::vector<Trace>> together(threadCount);
    std::vector<std::string> versions(threadCount);
    // Every thread waits for the start, so that all run at once.
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            start.wait();
            versions[thread] = fmi3Library().fmi3GetVersion();
            together[thread] = driveInterleaved(seedsOf(thread));
        });
    }
    go.set_value();
    for (std::thread& t : threads)
        t.join();

    for (int thread = 0; thread < threadCount; ++thread) {
        EXPECT_EQ(versions[thread], "3.0");
        ASSERT_EQ(together[thread].size(), static_cast<size_t>(instancesPerThread));
        for (int i = 0; i < instancesPerThread; ++i) {
            const Trace& expected = alone[thread * instancesPerThread + i];
            const Trace& actual = together[thread][i];
            const int seed = seedsOf(thread)[i];
            EXPECT_EQ(actual.statuses, expected.statuses) << "seed " << seed;
            EXPECT_EQ(actual.outputs, expected.outputs) << "seed " << seed;
            EXPECT_EQ(actual.texts, expected.texts) << "seed " << seed;
            EXPECT_EQ(actual.messages, expected.messages) << "seed " << seed;
        }
    }
}

// The single-threaded runs themselves are right: the switch follows the
// hysteresis law on every step, so agreement above is agreement with it.
TEST(Fmi3Threads, EachRunFollowsTheSwitchingLaw) {
    const std::vector<Trace> traces = driveInterleaved(seedsOf(0));
    for (int i = 0; i < instancesPerThread; ++i) {
        const int seed = seedsOf(0)[i];
        const Trace& t = traces[i];
        ASSERT_EQ(t.outputs.size(), 2u * stepsPerRun);
        for (fmi3Status status : t.statuses)
            ASSERT_EQ(status, fmi3OK);
        bool expected = false;
        for (size_t k = 0; k < t.outputs.size(); ++k) {
            const double level = levelAt(seed, static_cast<int>(k % stepsPerRun));
            if (level >= 2.0 + 0.01 * seed)
                expected = true;
            if (level <= 1.0 - 0.01 * seed)
                expected = false;
            ASSERT_EQ(t.outputs[k], expected) << "seed " << seed << ", step " << k;
        }
    }
}

}  // namespace
