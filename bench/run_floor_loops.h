// The run and the sweep of run_floor.h, written once for both FMI versions:
// a CallFloor<Calls> makes, in the runner's order, the calls of the version
// `Calls` stands for. Calls, built from the library's path (the program ends
// when it cannot be loaded), has
//
//   Instance, Boolean                the version's types;
//   version                          its name in messages, "FMI 2.0";
//   instantiate()                    an instance with logging on, or null;
//   initialize(c, run, upper, lower) the calls from instantiated to the
//                                    first step, with these thresholds;
//   setLevel(c, level)               the level's set;
//   doStep(c, time, size, flags)     a step; `flags` gathers what a step
//                                    that is not plain answers besides;
//   getOutput(c, output)             the switch output's get;
//   terminate(c), reset(c), freeInstance(c);
//
// each call returning its status as an int. Each is defined in its class,
// so that the calls are inlined into the loops here: a floor pays for the
// library's functions, not for the wrappers.
#ifndef BRIMGATE_BENCH_RUN_FLOOR_LOOPS_H
#define BRIMGATE_BENCH_RUN_FLOOR_LOOPS_H

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "run_floor.h"

inline char* appendRow(char* p, double time, bool output) {
    p = std::to_chars(p, p + 32, time).ptr;
    *p++ = ',';
    *p++ = output ? '1' : '0';
    *p++ = '\n';
    return p;
}

template <typename Calls>
class CallFloor final : public Floor {
public:
    using Clock = std::chrono::steady_clock;
    using Instance = typename Calls::Instance;
    using Boolean = typename Calls::Boolean;

    explicit CallFloor(const std::string& library) : calls_(library) {}

    double run(const FloorRun& run, std::string& rows) const override {
        const char header[] = "\"time\",\"switchOutput\"\n";
        std::vector<char> buffer(sizeof header + (run.steps + 1) * 32);
        int statuses = 0;
        int flags = 0;

        const auto began = Clock::now();
        const Instance c = instantiate();
        statuses |= calls_.initialize(c, run, run.upperThreshold, run.lowerThreshold);
        char* p = buffer.data();
        std::memcpy(p, header, sizeof header - 1);
        p += sizeof header - 1;
        Boolean output = false;
        statuses |= calls_.getOutput(c, output);
        p = appendRow(p, 0.0, output);
        for (size_t k = 0; k < run.steps; ++k) {
            statuses |= calls_.setLevel(c, run.levels[k]);
            statuses |= calls_.doStep(c, run.time(k), run.stepSize, flags);
            statuses |= calls_.getOutput(c, output);
            p = appendRow(p, run.time(k + 1), output);
        }
        statuses |= calls_.terminate(c);
        calls_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses, flags);
        rows.assign(buffer.data(), p);
        return seconds;
    }

    double sweep(const FloorRun& run, const std::vector<double>& thresholds,
                 std::vector<Extremes>& extremes) const override {
        const size_t runs = thresholds.size() / 2;
        extremes.assign(runs, Extremes{});
        int statuses = 0;
        int flags = 0;

        const auto began = Clock::now();
        const Instance c = instantiate();
        for (size_t r = 0; r < runs; ++r) {
            if (r > 0)
                statuses |= calls_.reset(c);
            statuses |= calls_.initialize(c, run, thresholds[2 * r], thresholds[2 * r + 1]);
            Boolean output = false;
            statuses |= calls_.getOutput(c, output);
            Extremes kept{};
            kept.last = kept.least = kept.greatest = output ? 1.0 : 0.0;
            for (size_t k = 0; k < run.steps; ++k) {
                statuses |= calls_.setLevel(c, run.levels[k]);
                statuses |= calls_.doStep(c, run.time(k), run.stepSize, flags);
                statuses |= calls_.getOutput(c, output);
                kept.last = output ? 1.0 : 0.0;
                kept.least = std::min(kept.least, kept.last);
                kept.greatest = std::max(kept.greatest, kept.last);
            }
            statuses |= calls_.terminate(c);
            extremes[r] = kept;
        }
        calls_.freeInstance(c);
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        check(statuses, flags);
        return seconds;
    }

private:
    Instance instantiate() const {
        const Instance c = calls_.instantiate();
        if (!c) {
            std::fprintf(stderr, "run_bench: the %s floor could not instantiate\n", Calls::version);
            std::exit(1);
        }
        return c;
    }

    // OK is 0 in both versions.
    static void check(int statuses, int flags) {
        if (statuses != 0) {
            std::fprintf(stderr, "run_bench: a call of the %s floor did not answer OK\n", Calls::version);
            std::exit(1);
        }
        if (flags != 0) {
            std::fprintf(stderr, "run_bench: a step of the %s floor asked for an event, an end or returned early\n",
                         Calls::version);
            std::exit(1);
        }
    }

    Calls calls_;
};

#endif
