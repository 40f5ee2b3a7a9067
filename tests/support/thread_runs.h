// The scaffolding of the thread tests of both layers: the inputs of each
// run by its seed, the seeds each thread drives, the instances of a thread
// driven interleaved, and the threads run one after another, then all at
// once. Each layer's test says what a run calls and what it must give.
#ifndef BRIMGATE_TESTS_THREAD_RUNS_H
#define BRIMGATE_TESTS_THREAD_RUNS_H

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace threads {

constexpr int stepsPerRun = 300;
constexpr int threadCount = 8;
constexpr int instancesPerThread = 3;

// The level follows a sawtooth whose phase and slope depend on the seed, so
// the switch turns on and off at different steps in every run.
inline double levelAt(int seed, int step) {
    const int period = 17 + seed % 13;
    return 3.0 * ((step + seed) % period) / period;
}

inline double upperThresholdOf(int seed) { return 2.0 + 0.01 * seed; }
inline double lowerThresholdOf(int seed) { return 1.0 - 0.01 * seed; }

// The output the hysteresis law gives on every step of a seed's two runs,
// the switch off at the start of each.
inline std::vector<bool> switchingLaw(int seed) {
    std::vector<bool> outputs;
    bool on = false;
    for (int k = 0; k < 2 * stepsPerRun; ++k) {
        const double level = levelAt(seed, k % stepsPerRun);
        if (level >= upperThresholdOf(seed))
            on = true;
        if (level <= lowerThresholdOf(seed))
            on = false;
        outputs.push_back(on);
    }
    return outputs;
}

inline std::vector<int> seedsOf(int thread) {
    std::vector<int> seeds;
    for (int i = 0; i < instancesPerThread; ++i)
        seeds.push_back(thread * instancesPerThread + i);
    return seeds;
}

// What a host observes of one run: every status, every output and text read
// back, and every message, in order.
template <class Status, class Boolean>
struct Trace {
    std::vector<Status> statuses;
    std::vector<Boolean> outputs;
    std::vector<std::string> texts;
    std::vector<std::string> messages;
};

template <class Status, class Boolean>
void expectSameTrace(const Trace<Status, Boolean>& actual, const Trace<Status, Boolean>& expected,
                     int seed) {
    EXPECT_EQ(actual.statuses, expected.statuses) << "seed " << seed;
    EXPECT_EQ(actual.outputs, expected.outputs) << "seed " << seed;
    EXPECT_EQ(actual.texts, expected.texts) << "seed " << seed;
    EXPECT_EQ(actual.messages, expected.messages) << "seed " << seed;
}

// Drives the runs, interleaved step by step: start() each, then advance()
// each in turn until none has more to do (it answers false), then finish()
// each; answers their traces in order.
template <class Run>
auto driveInterleaved(const std::vector<std::unique_ptr<Run>>& runs) {
    for (const auto& r : runs)
        r->start();
    for (bool more = true; more;) {
        more = false;
        for (const auto& r : runs)
            more = r->advance() || more;
    }
    std::vector<decltype(runs.front()->trace)> traces;
    for (const auto& r : runs) {
        r->finish();
        traces.push_back(r->trace);
    }
    return traces;
}

// drive(thread) for every thread, first one thread after another on this
// one, then on threads of their own, all released at the same moment;
// answers both passes' results, by thread.
template <class Drive>
auto aloneThenTogether(const Drive& drive) {
    using Result = decltype(drive(0));
    std::pair<std::vector<Result>, std::vector<Result>> results;
    for (int thread = 0; thread < threadCount; ++thread)
        results.first.push_back(drive(thread));

    results.second.resize(threadCount);
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        threads.emplace_back([&, thread] {
            start.wait();
            results.second[thread] = drive(thread);
        });
    }
    go.set_value();
    for (std::thread& t : threads)
        t.join();
    return results;
}

}  // namespace threads

#endif
