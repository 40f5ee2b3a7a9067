/*
 * Runs a benchmark program from its arguments to its exit status. Once the library has loaded, the
 * four cases are registered and run through a reporter that forwards each batch of runs to the
 * normal display and stores one time per case name. The summary is printed from those times when
 * the library finalizes the reporter, and a failed run turns the exit status into 1.
 */
#include "cycle_bench.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Passes everything to the display reporter of --benchmark_format and keeps
// the least time per iteration of each case over its repetitions, or their
// median when only aggregates are reported.
class SummaryReporter : public benchmark::BenchmarkReporter {
public:
    SummaryReporter(benchmark::BenchmarkReporter* display, const Cases& cases)
        : display_(display), cases_(cases) {}

    bool ReportContext(const Context& context) override {
        return display_->ReportContext(context);
    }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                failed_ = true;
                continue;
            }
            const double ns = run.GetAdjustedRealTime();
            // The bare registered name, without any suffix, so that it equals Case::name in the
            // lookups of Finalize.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    median_[name] = ns;
                continue;
            }
            // Repetitions of 5.0, 4.2 and 4.6 ns leave 4.2.
            auto [entry, added] = least_.try_emplace(name, ns);
            if (!added && ns < entry->second)
                entry->second = ns;
        }
        display_->ReportRuns(runs);
    }

    void Finalize() override {
        display_->Finalize();
        // merge moves only names that least_ lacks, so a measured least wins over a median.
        least_.merge(median_);
        // Keeps the display's own output parseable when it is not a table.
        FILE* out = dynamic_cast<benchmark::ConsoleReporter*>(display_) ? stdout : stderr;
        std::fflush(stdout);
        std::fprintf(out, "\n");
        for (const Case& c : cases_) {
            if (auto it = least_.find(c.name); it != least_.end())
                std::fprintf(out, "%-42s %8.2f ns\n", c.title, it->second);
        }
        // Taken by position, so the order of Cases matters. A case left out by a filter or failed
        // has no entry, and then no ratio is printed.
        const auto a = least_.find(cases_[0].name);
        const auto d = least_.find(cases_[3].name);
        if (a != least_.end() && d != least_.end())
            std::fprintf(out, "%-42s %8.2f\n", "(a)/(d)", a->second / d->second);
        std::fflush(out);
    }

    bool failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter* display_;  // owned by the benchmark library
    const Cases& cases_;
    std::map<std::string, double> least_;
    std::map<std::string, double> median_;
    bool failed_ = false;
};

}  // namespace

int runCycleBench(int argc, char** argv, const char* defaultLibrary, bool (*load)(const char* path),
                  const Cases& cases) {
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so a remaining dash is an unknown flag.
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        benchmark::ReportUnrecognizedArguments(argc, argv);
        return 2;
    }
    if (!load(argc == 2 ? argv[1] : defaultLibrary))
        return 1;
    // The summary prints "ns" without converting, and GetAdjustedRealTime answers in the unit set
    // here.
    for (const Case& c : cases)
        benchmark::RegisterBenchmark(c.name, c.function)->Unit(benchmark::kNanosecond);
    SummaryReporter reporter(benchmark::CreateDefaultDisplayReporter(), cases);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.failed() ? 1 : 0;
}
