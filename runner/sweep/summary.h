// The summary of a sweep: one CSV row per run, in the table's order whatever
// the order in which the runs end. Columns: "run", "status", "message", the
// table's columns, then for each output NAME, "min(NAME)" and "max(NAME)".
#ifndef BRIMGATE_RUNNER_SWEEP_SUMMARY_H
#define BRIMGATE_RUNNER_SWEEP_SUMMARY_H

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "runner/fmu/model_description.h"
#include "runner/run/results.h"
#include "runner/run/settings.h"
#include "runner/sweep/table.h"

enum class RunStatus { Ok, Terminated, Error };

// What a run leaves of each output: its value at the last communication
// point reached, and the least and greatest over all of them. A sink whose
// memory does not grow with the steps; a worker keeps one for all its runs.
class OutputExtremes : public RowSink {
public:
    void begin(std::span<const ScalarVariable* const> outputs) override;
    void row(const ResultsRow& row) override;
    bool lendExtremes(IntegerExtremes& extremes) const override;
    void takeExtremes(const IntegerExtremes& extremes) override;

    bool reached() const { return reached_; }  // a row came since begin()
    Number last(size_t k) const { return kept_[k].last; }
    Number least(size_t k) const { return kept_[k].least; }
    Number greatest(size_t k) const { return kept_[k].greatest; }
    const std::string& lastText(size_t k) const { return texts_[k]; }

private:
    // Out of the line of numbers, which then needs no saved registers.
    [[gnu::noinline]] void keepTexts(const ResultsRow& row);

    // The outputs of each kind that is compared its own way: reals, integers
    // and booleans, unsigned integers; and those that are texts.
    std::vector<size_t> reals_;
    std::vector<size_t> integers_;
    std::vector<size_t> naturals_;
    std::vector<size_t> textual_;
    struct Kept {
        Number last;
        Number least;
        Number greatest;
    };
    std::vector<Kept> kept_;  // by output; a text's is unused
    std::vector<std::string> texts_;
    bool reached_ = false;
};

// The header line, names in double quotes as single runs write theirs.
std::string summaryHeader(const SweepTable& table, std::span<const ScalarVariable* const> outputs);

// One run's line. Values as single runs write them (reals in the shortest
// form that reads back the same, integers whole, booleans as 0 and 1, texts
// in double quotes), the message on one line; the output cells are empty
// when the run reached no communication point, and min and max of a String
// output always are. `extremes` is null for a run that was not made.
std::string summaryRow(size_t run, RunStatus status, const std::string& message,
                       std::span<const StartValue> values, std::span<const ScalarVariable* const> outputs,
                       const OutputExtremes* extremes);

// The summary as it is written: rows passed on in the order of their slots
// (0, 1, ...), a row that comes early waiting for those before it, through a
// buffer to a descriptor. Not locked: its caller serialises the calls. It
// throws nothing: the first failure to write is kept, and nothing more is
// written after it.
class SummaryWriter {
public:
    SummaryWriter(int fd, std::string destination) : fd_(fd), destination_(std::move(destination)) {}

    void header(std::string line) { pass(std::move(line)); }
    void add(size_t slot, std::string row);
    void flush();

    size_t written() const { return next_; }   // rows, the header not counted
    const std::string& failure() const { return failure_; }

private:
    void pass(std::string line);

    int fd_;
    std::string destination_;
    std::string buffer_;
    std::map<size_t, std::string> waiting_;
    size_t next_ = 0;
    std::string failure_;
};

#endif
