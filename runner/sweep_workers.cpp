/*
 * Spreads the runs of a sweep over threads. Each worker takes the next slot, makes or resets its
 * instance, runs the slot and hands row and outcome to finish, until the slots run out or stop is
 * set. Meanwhile the calling thread wakes about every 100 ms to report a copy of the counts, and
 * at the end it joins the pool. One mutex covers slot numbers, counts and row output; the runs
 * themselves go on outside it.
 */
#include "sweep_workers.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "error.h"

namespace {

// Serves one sweep only: next_ and counts_ are not set back after it.
class Workers {
public:
    Workers(size_t total, const WorkerSettings& settings, SweepRuns& runs, OrderedRows& rows,
            const volatile std::sig_atomic_t& stop)
        : settings_(settings), runs_(runs), rows_(rows), stop_(stop) {
        counts_.total = total;
    }

    SweepCounts run(const std::function<void(const SweepCounts&)>& progress) {
        const size_t threads = settings_.onlyOneInstance ? 1 : std::min(settings_.jobs, counts_.total);
        std::vector<std::thread> pool;
        pool.reserve(threads);
        // Set before any thread starts, since a worker that finds no slot counts itself out at
        // once.
        busy_ = threads;
        for (size_t i = 0; i < threads; ++i) {
            try {
                pool.emplace_back([this] { work(); });
            } catch (const std::system_error&) {
                // The system gave fewer threads than asked: the ones there are do the work.
                std::lock_guard lock(mutex_);
                // With 4 threads wanted and the third refused, i is 2 and busy_ drops by the 2
                // that never started; otherwise the loop below would wait forever.
                busy_ -= threads - i;
                if (i == 0)
                    throw;
                break;
            }
        }
        {
            std::unique_lock lock(mutex_);
            while (busy_ > 0) {
                idle_.wait_for(lock, std::chrono::milliseconds(100));
                const SweepCounts counts = counts_;
                // The callback runs unlocked, so slow output does not hold up workers that are
                // finishing runs.
                lock.unlock();
                progress(counts);
                lock.lock();
            }
        }
        for (std::thread& thread : pool)
            thread.join();
        return counts_;
    }

private:
    // A slot handed out must come back through finish, even if it was not run, because OrderedRows
    // keeps later rows until it arrives.
    std::optional<size_t> nextSlot() {
        std::lock_guard lock(mutex_);
        if (stop_ || next_ == counts_.total)
            return std::nullopt;
        return next_++;
    }

    void finish(size_t slot, std::string row, bool failed) {
        std::lock_guard lock(mutex_);
        rows_.add(slot, std::move(row));
        ++counts_.done;
        counts_.failed += failed ? 1 : 0;
    }

    // A new instance, or the reason there is none.
    std::unique_ptr<Instance> instantiate(std::string& why) {
        try {
            return runs_.instantiate();
        } catch (const std::exception& error) {
            why = error.what();
            return nullptr;
        }
    }

    void work() {
        std::unique_ptr<Instance> instance;
        bool used = false;      // it has run since it was made or reset
        std::string lost;       // the one instance allowed is gone: why the runs left are not run
        while (const std::optional<size_t> slot = nextSlot()) {
            if (!lost.empty()) {
                finish(*slot, runs_.notRun(*slot, lost), true);
                continue;
            }
            std::string why;
            if (instance && used) {
                try {
                    runs_.reset(*instance);
                    used = false;
                } catch (const std::exception& error) {
                    why = error.what();
                    instance.reset();
                }
            }
            // An empty why means no reset failed, so there is simply no instance at the moment.
            // After a failed reset, a replacement is made only where the FMU allows more than one.
            if (!instance && (why.empty() || !settings_.onlyOneInstance))
                instance = instantiate(why);
            if (!instance) {
                finish(*slot, runs_.notRun(*slot, why), true);
                // Without the one-instance limit lost stays empty, so the next slot tries to
                // instantiate again.
                if (settings_.onlyOneInstance)
                    lost = "not run: the FMU can be instantiated only once per process, and its instance "
                           "failed before run " + std::to_string(*slot) + " (" + why + ")";
                continue;
            }

            RunRecord record = runs_.run(*slot, *instance);
            used = true;
            if (record.instanceLost || settings_.freshInstances)
                instance.reset();
            if (record.instanceLost && settings_.onlyOneInstance)
                lost = "not run: the FMU can be instantiated only once per process, and its instance "
                       "failed in run " + std::to_string(*slot);
            finish(*slot, std::move(record.row), record.failed);
        }
        // Freed before the lock is taken, so a slow teardown does not block the other workers.
        instance.reset();
        std::lock_guard lock(mutex_);
        if (--busy_ == 0)
            idle_.notify_all();
    }

    const WorkerSettings& settings_;
    SweepRuns& runs_;
    OrderedRows& rows_;
    const volatile std::sig_atomic_t& stop_;

    std::mutex mutex_;
    std::condition_variable idle_;
    size_t next_ = 0;
    size_t busy_ = 0;
    SweepCounts counts_;
};

}  // namespace

// The affinity mask comes first: a process bound to 2 of 16 cores gets 2. hardware_concurrency may
// answer 0, hence the floor of 1 in the fallback.
size_t availableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

SweepCounts runWorkers(size_t total, const WorkerSettings& settings, SweepRuns& runs, OrderedRows& rows,
                       const volatile std::sig_atomic_t& stop,
                       const std::function<void(const SweepCounts&)>& progress) {
    return Workers(total, settings, runs, rows, stop).run(progress);
}
