// The summary of a sweep: one CSV row per run, in the table's order whatever
// the order in which the runs end. Columns: "run", "status", "message", the
// table's columns, then for each output NAME, "min(NAME)" and "max(NAME)".
#ifndef BRIMGATE_RUNNER_SWEEP_SUMMARY_H
#define BRIMGATE_RUNNER_SWEEP_SUMMARY_H

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "model_description.h"
#include "simulation.h"
#include "sweep_table.h"

enum class RunStatus { Ok, Terminated, Error };

// What one run leaves of each output: its value at the last communication
// point reached, and the least and greatest over all of them. It costs the
// same whatever the number of steps, and a worker keeps one for all its runs.
class OutputExtremes {
public:
    explicit OutputExtremes(const std::vector<const ScalarVariable*>& outputs);

    void clear();  // before a run: no communication point yet
    // One communication point: outputs[k]'s value; String outputs through addText.
    void add(size_t k, double value);
    void addText(size_t k, std::string_view text);
    void endPoint() { reached_ = true; }

    bool reached() const { return reached_; }
    const std::vector<const ScalarVariable*>& outputs() const { return outputs_; }
    double last(size_t k) const { return last_[k]; }
    double least(size_t k) const { return least_[k]; }
    double greatest(size_t k) const { return greatest_[k]; }
    const std::string& lastText(size_t k) const { return texts_[k]; }

private:
    std::vector<const ScalarVariable*> outputs_;
    std::vector<double> last_;
    std::vector<double> least_;
    std::vector<double> greatest_;
    std::vector<std::string> texts_;
    bool reached_ = false;
};

// The header line, names in double quotes as single runs write theirs.
std::string summaryHeader(const SweepTable& table, const std::vector<const ScalarVariable*>& outputs);

// One run's line. Numbers as single runs write them (booleans as 0 and 1),
// texts in double quotes, the message on one line; the output cells are
// empty when the run reached no communication point, and min and max of a
// String output always are.
std::string summaryRow(size_t run, RunStatus status, const std::string& message,
                       const std::vector<StartValue>& values, const OutputExtremes& extremes);

// Passes rows on to `write` in the order of their slots (0, 1, ...): a row
// that comes early waits for those before it.
class OrderedRows {
public:
    explicit OrderedRows(std::function<void(const std::string&)> write) : write_(std::move(write)) {}

    void add(size_t slot, std::string row);
    size_t written() const { return next_; }

private:
    std::function<void(const std::string&)> write_;
    std::map<size_t, std::string> waiting_;
    size_t next_ = 0;
};

#endif
