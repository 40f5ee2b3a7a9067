#include "runner/sweep/workers.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "runner/fmu/fmu.h"
#include "runner/io/console.h"
#include "runner/io/error.h"
#include "runner/io/results_writer.h"
#include "runner/run/run.h"
#include "runner/sweep/summary.h"
#include "runner/sweep/table.h"
#include "runner/system/files.h"

namespace {

using Clock = std::chrono::steady_clock;

// The runs in a sweep go to their end: only the hand-out stops.
const std::atomic<int> neverInterrupted{0};

constexpr char onlyInstance[] = "not run: the FMU can be instantiated only once per process, and its one instance ";

std::string duration(double seconds) {
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

class Sweep;

// A worker's logger: the FMU's messages of its instance, after the run they
// came from, to the sweep's console.
class RunLogger : public Logger {
public:
    explicit RunLogger(Sweep& sweep) : sweep_(sweep) {}
    void message(const std::string& line) override;
    size_t run = 0;

private:
    Sweep& sweep_;
};

class Sweep {
public:
    Sweep(const SweepSettings& sweep, SummaryWriter& summary, const std::atomic<int>& stop)
        : sweep_(sweep),
          summary_(summary),
          stop_(stop),
          outputs_(outputsOf(sweep.fmu->description())),
          onlyOne_(sweep.fmu->description().canBeInstantiatedOnlyOncePerProcess) {
        counts_.total = sweep.shard.size(sweep.table->runs);
    }

    SweepCounts go() {
        const size_t threads = onlyOne_ ? 1 : std::max<size_t>(1, std::min(sweep_.jobs, counts_.total));
        std::vector<std::thread> pool;
        pool.reserve(threads);
        busy_ = threads;
        for (size_t i = 0; i < threads; ++i) {
            try {
                pool.emplace_back([this] { worker(); });
            } catch (const std::system_error&) {
                // Fewer threads than asked: those there are do the work.
                std::lock_guard lock(mutex_);
                busy_ -= threads - i;
                if (i == 0)
                    throw;
                break;
            }
        }
        std::unique_lock lock(mutex_);
        while (busy_ > 0) {
            idle_.wait_for(lock, std::chrono::milliseconds(100));
            summary_.flush();
            if (!summary_.failure().empty())
                halted_.store(true, std::memory_order_relaxed);
            showProgress();
        }
        lock.unlock();
        for (std::thread& thread : pool)
            thread.join();
        summary_.flush();
        console::endProgress();
        return counts_;
    }

    void message(size_t run, const std::string& line) {
        std::lock_guard lock(mutex_);
        console::message("run " + std::to_string(run) + ": " + line);
    }

private:
    // The next slot of the sweep to run; none when all are handed out or the
    // sweep is to stop (asked to, or halted).
    // Slots go out in order without a lock, so the slots handed out are
    // always 0 to some n: after a stop, the runs that ended are a prefix.
    std::optional<size_t> nextSlot() {
        if (stop_.load(std::memory_order_relaxed) != 0 || halted_.load(std::memory_order_relaxed))
            return std::nullopt;
        const size_t slot = next_.fetch_add(1, std::memory_order_relaxed);
        if (slot >= counts_.total)
            return std::nullopt;
        return slot;
    }

    void finish(size_t slot, std::string row, bool failed) {
        std::lock_guard lock(mutex_);
        summary_.add(slot, std::move(row));
        ++counts_.done;
        counts_.failed += failed ? 1 : 0;
        if (!summary_.failure().empty())
            halted_.store(true, std::memory_order_relaxed);
    }

    std::string notRun(size_t slot, const std::string& why) {
        const size_t row = sweep_.shard.row(slot);
        std::vector<StartValue> values;
        sweep_.table->appendStartValues(row, values);
        return summaryRow(row, RunStatus::Error, why, values, outputs_, nullptr);
    }

    // Called with the lock held.
    void showProgress() {
        if (counts_.done == 0 || !pace_.due())
            return;
        const double elapsed = std::chrono::duration<double>(Clock::now() - began_).count();
        const double perRun = elapsed / static_cast<double>(counts_.done);
        const double left = perRun * static_cast<double>(counts_.total - counts_.done);
        char line[160];
        std::snprintf(line, sizeof line, "brimgate-run: %zu of %zu runs done, %zu failed, %s to go", counts_.done,
                      counts_.total, counts_.failed, duration(left).c_str());
        console::progress(line);
    }

    struct Ended {
        std::string row;
        bool failed;
        bool instanceLost;  // it answered Fatal, or Error where no reset mends that
    };

    // One run on `instance`, new or reset, through the single-run function.
    template <class Instance>
    Ended runOne(size_t slot, Instance& instance, RunSettings& settings, OutputExtremes& extremes) {
        const size_t row = sweep_.shard.row(slot);
        const size_t common = sweep_.common.startValues.size();
        settings.startValues.resize(common);
        sweep_.table->appendStartValues(row, settings.startValues);
        const std::span<const StartValue> values(settings.startValues.data() + common,
                                                 sweep_.table->variables.size());

        std::optional<ResultFile> file;
        std::optional<CsvWriter> csv;
        std::optional<RowSinks> both;
        RowSink* sink = &extremes;
        RunOutcome outcome;
        try {
            if (!sweep_.outputDir.empty()) {
                const std::string name = "run-" + std::to_string(row) + ".csv";
                file.emplace((std::filesystem::path(sweep_.outputDir) / name).string());
                csv.emplace(file->descriptor(), "'" + file->path() + "'");
                both.emplace(std::vector<RowSink*>{&extremes, &*csv});
                sink = &*both;
            }
            extremes.begin({});  // no row yet, whatever fails before the run's first
            outcome = run(*sweep_.fmu, instance, settings, *sink, neverInterrupted);
            const bool ended = outcome.kind == RunOutcome::Kind::Completed ||
                               outcome.kind == RunOutcome::Kind::Terminated;
            if (file && ended)
                file->commit();
        } catch (const std::exception& error) {
            outcome.kind = RunOutcome::Kind::Failed;
            outcome.message = error.what();
        }

        RunStatus status = RunStatus::Error;
        if (outcome.kind == RunOutcome::Kind::Completed)
            status = RunStatus::Ok;
        else if (outcome.kind == RunOutcome::Kind::Terminated)
            status = RunStatus::Terminated;
        // After Error a reset makes the instance fit again where its version
        // says so; after Fatal nothing does.
        const Phase phase = instance.phase();
        const bool lost = phase == Phase::Fatal || (phase == Phase::Error && !Instance::resetAfterError);
        return {summaryRow(row, status, outcome.message, values, outputs_, &extremes), status == RunStatus::Error,
                lost};
    }

    // A thread's whole life: a failure outside the runs (the memory running
    // out) stops the sweep, told by the counts, rather than the program.
    void worker() {
        try {
            sweep_.fmu->withBinding([this](const auto& library) { work(library); });
        } catch (const std::exception& error) {
            std::lock_guard lock(mutex_);
            if (counts_.broken.empty())
                counts_.broken = error.what();
            halted_.store(true, std::memory_order_relaxed);
        }
        std::lock_guard lock(mutex_);
        if (--busy_ == 0)
            idle_.notify_all();
    }

    // The runs of one thread, on instances of the binding of `library`.
    template <class Library>
    void work(const Library& library) {
        using Instance = typename Library::Instance;
        RunLogger logger(*this);
        RunSettings settings = sweep_.common;
        OutputExtremes extremes;
        std::optional<Instance> instance;
        bool used = false;  // it has run since it was made or reset
        std::string lost;   // the one instance allowed is gone: why the runs left are not run
        while (const std::optional<size_t> slot = nextSlot()) {
            logger.run = sweep_.shard.row(*slot);
            if (!lost.empty()) {
                finish(*slot, notRun(*slot, lost), true);
                continue;
            }
            std::string why;
            if (instance && used) {
                const Status status = instance->reset();
                used = false;
                if (!passed(status)) {
                    why = std::string(Instance::callName(Call::Reset)) + " returned " + Instance::statusName(status);
                    instance.reset();
                }
            }
            if (!instance && (why.empty() || !onlyOne_)) {
                try {
                    instance.emplace(library, logger);
                    why.clear();
                } catch (const std::exception& error) {
                    why = error.what();
                }
            }
            if (!instance) {
                finish(*slot, notRun(*slot, why), true);
                if (onlyOne_)
                    lost = std::string(onlyInstance) + "could not be made ready for run " +
                           std::to_string(logger.run) + " (" + why + ")";
                continue;
            }

            Ended ended = runOne(*slot, *instance, settings, extremes);
            used = true;
            if (ended.instanceLost || sweep_.freshInstances)
                instance.reset();
            if (ended.instanceLost && onlyOne_)
                lost = std::string(onlyInstance) + "failed in run " + std::to_string(logger.run);
            finish(*slot, std::move(ended.row), ended.failed);
        }
    }

    const SweepSettings& sweep_;
    SummaryWriter& summary_;
    const std::atomic<int>& stop_;
    const std::vector<const ScalarVariable*> outputs_;
    const bool onlyOne_;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> halted_{false};  // the summary cannot be written, or a worker failed: stop
    size_t busy_ = 0;
    SweepCounts counts_;
    const Clock::time_point began_ = Clock::now();
    ProgressPace pace_;
};

void RunLogger::message(const std::string& line) { sweep_.message(run, line); }

}  // namespace

SweepCounts runSweep(const SweepSettings& sweep, SummaryWriter& summary, const std::atomic<int>& stop) {
    return Sweep(sweep, summary, stop).go();
}
