/*
 * Turns finished runs into CSV lines. During a run, OutputExtremes folds each communication point
 * into a last, least and greatest value per output, and endPoint closes the point; summaryRow then
 * reads those cells in the column order that summaryHeader set. OrderedRows holds a line back
 * until those of lower slots are written. Nothing here locks, so callers on several threads must
 * take turns.
 */
#include "sweep_summary.h"

#include <cmath>

#include "csv.h"

namespace {

// Doubling each quote lets the text sit in a quoted cell: a"b becomes "a""b".
std::string csvText(std::string_view text) {
    std::string result = "\"";
    for (char c : text) {
        if (c == '"')
            result += '"';
        result += c;
    }
    return result + '"';
}

const char* statusWord(RunStatus status) {
    switch (status) {
    case RunStatus::Ok: return "ok";
    case RunStatus::Terminated: return "terminated";
    case RunStatus::Error: return "error";
    }
    return "error";
}

// A summary is read line by line (shards are merged that way): a message
// keeps to one.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace

OutputExtremes::OutputExtremes(const std::vector<const ScalarVariable*>& outputs)
    : outputs_(outputs),
      last_(outputs.size()),
      least_(outputs.size()),
      greatest_(outputs.size()),
      texts_(outputs.size()) {}

// The old numbers stay: while reached_ is false, add overwrites them without comparing.
void OutputExtremes::clear() { reached_ = false; }

// Points of 3, NaN and 1 leave last 1, least 1 and greatest 3. endPoint must wait until every
// output has its value for the point, or the first point would be compared with values left from
// an earlier run.
void OutputExtremes::add(size_t k, double value) {
    last_[k] = value;
    // A NaN never replaces a number, so it shows only when every point is NaN.
    if (!reached_ || std::isnan(least_[k]) || value < least_[k])
        least_[k] = value;
    if (!reached_ || std::isnan(greatest_[k]) || value > greatest_[k])
        greatest_[k] = value;
}

void OutputExtremes::addText(size_t k, std::string_view text) { texts_[k].assign(text); }

// Three cells per output, String ones too, so summaryRow must put out three as well.
std::string summaryHeader(const SweepTable& table, const std::vector<const ScalarVariable*>& outputs) {
    std::string line = "\"run\",\"status\",\"message\"";
    for (const ScalarVariable* variable : table.variables)
        line += "," + csvText(variable->name);
    for (const ScalarVariable* output : outputs)
        line += "," + csvText(output->name) + "," + csvText("min(" + output->name + ")") + "," +
                csvText("max(" + output->name + ")");
    return line + '\n';
}

std::string summaryRow(size_t run, RunStatus status, const std::string& message,
                       const std::vector<StartValue>& values, const OutputExtremes& extremes) {
    std::string line = std::to_string(run);
    line += ',';
    line += statusWord(status);
    line += ',';
    if (!message.empty())
        line += csvText(oneLine(message));
    for (const StartValue& value : values) {
        line += ',';
        line += value.variable->type == VariableType::String ? csvText(value.text) : formatNumber(value.number);
    }
    const auto& outputs = extremes.outputs();
    for (size_t k = 0; k < outputs.size(); ++k) {
        if (!extremes.reached()) {
            line += ",,,";
        } else if (outputs[k]->type == VariableType::String) {
            line += ',' + csvText(extremes.lastText(k)) + ",,";
        } else {
            line += ',' + formatNumber(extremes.last(k));
            line += ',' + formatNumber(extremes.least(k));
            line += ',' + formatNumber(extremes.greatest(k));
        }
    }
    return line + '\n';
}

// Each slot must come exactly once, as a missing one holds back the rows after it. If slots arrive
// as 1, 2, 0, nothing is written until 0 comes, then the loop lets 1 and 2 follow.
void OrderedRows::add(size_t slot, std::string row) {
    if (slot != next_) {
        waiting_.emplace(slot, std::move(row));
        return;
    }
    write_(row);
    ++next_;
    for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
         first = waiting_.erase(first)) {
        write_(first->second);
        ++next_;
    }
}
