// Instances driven from several threads at once: each thread creates its own
// instances, with its own host, and runs them through whole simulations
// interleaved. The library shares only constant data between instances, so
// every run must give exactly what the same run gives on one thread (and a
// ThreadSanitizer build must report nothing).
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "model_hooks.h"

namespace {

// What a host observes of one run: every status, every output and text read
// back, and every message, in order.
struct Trace {
    std::vector<fmi2Status> statuses;
    std::vector<fmi2Boolean> outputs;
    std::vector<std::string> texts;
    std::vector<std::string> messages;
    bool operator==(const Trace& other) const {
        return statuses == other.statuses && outputs == other.outputs && texts == other.texts &&
               messages == other.messages;
    }
};

constexpr int stepsPerRun = 300;

// The level follows a sawtooth whose phase and slope depend on the seed, so
// the switch turns on and off at different steps in every run.
fmi2Real levelAt(int seed, int step) {
    const int period = 17 + seed % 13;
    return 3.0 * ((step + seed) % period) / period;
}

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
        const fmi2Real thresholds[] = {2.0 + 0.01 * seed, 1.0 - 0.01 * seed};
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

constexpr int threadCount = 8;
constexpr int instancesPerThread = 3;

// Drives the instances of the given seeds, interleaved step by step, with a
// host of this thread's own.
std::vector<Trace> driveInterleaved(const std::vector<int>& seeds, std::string* hostFault) {
    Host host;
    std::vector<Run> runs;
    runs.reserve(seeds.size());
    for (int seed : seeds)
        runs.emplace_back(shippedLibrary(), host, seed);
    for (Run& r : runs)
        r.start();
    for (bool more = true; more;) {
        more = false;
        for (Run& r : runs)
            more = r.advance() || more;
    }
    std::vector<Trace> traces;
    for (Run& r : runs) {
        r.finish();
        traces.push_back(r.trace);
    }
    if (host.liveBlocks() != 0)
        *hostFault = "blocks not handed back";
    else if (!host.freeErrors.empty())
        *hostFault = host.freeErrors.front();
    return traces;
}

std::vector<int> seedsOf(int thread) {
    std::vector<int> seeds;
    for (int i = 0; i < instancesPerThread; ++i)
        seeds.push_back(thread * instancesPerThread + i);
    return seeds;
}

TEST(Threads, ConcurrentRunsGiveWhatEachGivesAlone) {
    ASSERT_TRUE(shippedLibrary().missing.empty());
    std::vector<Trace> alone;
    for (int thread = 0; thread < threadCount; ++thread) {
        std::string fault;
        for (const Trace& t : driveInterleaved(seedsOf(thread), &fault))
            alone.push_back(t);
        ASSERT_EQ(fault, "");
    }

    std::vector<std::vector<Trace>> together(threadCount);
    std::vector<std::string> faults(threadCount);
    std::vector<std::string> versions(threadCount);
    // Every thread waits for the start, so that all run at once.
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            start.wait();
            versions[thread] = std::string(shippedLibrary().fmi2GetVersion()) + " " +
                               shippedLibrary().fmi2GetTypesPlatform();
            together[thread] = driveInterleaved(seedsOf(thread), &faults[thread]);
        });
    }
    go.set_value();
    for (std::thread& t : threads)
        t.join();

    for (int thread = 0; thread < threadCount; ++thread) {
        EXPECT_EQ(faults[thread], "") << "thread " << thread;
        EXPECT_EQ(versions[thread], "2.0 default");
        ASSERT_EQ(together[thread].size(), static_cast<size_t>(instancesPerThread));
        for (int i = 0; i < instancesPerThread; ++i) {
            const Trace& expected = alone[thread * instancesPerThread + i];
            const Trace& actual = together[thread][i];
            EXPECT_EQ(actual.statuses, expected.statuses) << "seed " << seedsOf(thread)[i];
            EXPECT_EQ(actual.outputs, expected.outputs) << "seed " << seedsOf(thread)[i];
            EXPECT_EQ(actual.texts, expected.texts) << "seed " << seedsOf(thread)[i];
            EXPECT_EQ(actual.messages, expected.messages) << "seed " << seedsOf(thread)[i];
        }
    }
}

// The single-threaded runs themselves are right: the switch follows the
// hysteresis law on every step, so agreement above is agreement with it.
TEST(Threads, EachRunFollowsTheSwitchingLaw) {
    std::string fault;
    const std::vector<Trace> traces = driveInterleaved(seedsOf(0), &fault);
    EXPECT_EQ(fault, "");
    for (int i = 0; i < instancesPerThread; ++i) {
        const int seed = seedsOf(0)[i];
        const Trace& t = traces[i];
        ASSERT_EQ(t.outputs.size(), 2u * stepsPerRun);
        for (fmi2Status status : t.statuses)
            ASSERT_EQ(status, fmi2OK);
        fmi2Boolean expected = fmi2False;
        for (size_t k = 0; k < t.outputs.size(); ++k) {
            const fmi2Real level = levelAt(seed, static_cast<int>(k % stepsPerRun));
            if (level >= 2.0 + 0.01 * seed)
                expected = fmi2True;
            if (level <= 1.0 - 0.01 * seed)
                expected = fmi2False;
            ASSERT_EQ(t.outputs[k], expected) << "seed " << seed << ", step " << k;
        }
    }
}

}  // namespace
