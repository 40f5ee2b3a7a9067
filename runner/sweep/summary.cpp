/*
 * Condenses each run of a sweep to one CSV line and writes the lines in slot order. OutputExtremes
 * is reset by begin(), fed by row() at the communication points, and then read by summaryRow(),
 * whose cells must match the columns of summaryHeader(). SummaryWriter takes finished lines in
 * whatever order the runs end, holds back those that are early, and buffers the rest for its
 * descriptor. Outputs are addressed throughout by their position in the list given to begin().
 */
#include "runner/sweep/summary.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "runner/io/csv.h"
#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/system/files.h"

namespace {

// Summaries are merged line by line (a job array's shards), so
// every piece of text keeps to one.
void appendText(std::string& out, std::string_view text) { appendQuoted(out, text, LineEnds::AsSpaces); }

// As the results writer writes each kind.
void appendValue(std::string& out, ValueKind kind, Number value) {
    char buffer[valueSize];
    out.append(buffer, writeValue(buffer, kind, value));
}

const char* statusWord(RunStatus status) {
    switch (status) {
    case RunStatus::Ok: return "ok";
    case RunStatus::Terminated: return "terminated";
    case RunStatus::Error: break;
    }
    // Outside the switch, so that a value that is no enumerator still gets a word.
    return "error";
}

// The buffer is written out once it holds this much.
constexpr size_t bufferSize = size_t{1} << 16;

}  // namespace

// Called again for each run on the same object, so whatever row() adds to must be reset here.
// Sorting the outputs by kind once spares row() a test of the kind per value.
void OutputExtremes::begin(std::span<const ScalarVariable* const> outputs) {
    reals_.clear();
    integers_.clear();
    naturals_.clear();
    textual_.clear();
    for (size_t k = 0; k < outputs.size(); ++k) {
        switch (outputs[k]->kind()) {
        case ValueKind::Text: textual_.push_back(k); break;
        case ValueKind::Unsigned: naturals_.push_back(k); break;
        case ValueKind::Integer:
        case ValueKind::Boolean: integers_.push_back(k); break;
        default: reals_.push_back(k); break;
        }
    }
    // What the first point replaces by the rules of row(): a real's NaN, an
    // integer's greatest and least value as its least and greatest.
    kept_.assign(outputs.size(), Kept{});
    const Number none = realNumber(std::nan(""));
    for (const size_t k : reals_)
        kept_[k] = {none, none, none};
    // With these limits the first point needs no special case: a 5 is below the greatest value and
    // above the least, so it becomes both extremes. A first value equal to a limit is already in
    // place.
    for (const size_t k : integers_)
        kept_[k] = {{}, integerNumber(std::numeric_limits<std::int64_t>::max()),
                    integerNumber(std::numeric_limits<std::int64_t>::min())};
    for (const size_t k : naturals_)
        kept_[k] = {{}, unsignedNumber(std::numeric_limits<std::uint64_t>::max()), unsignedNumber(0)};
    // Texts of an earlier run may remain here. They are not shown, since reached_ is false until
    // row() has replaced them.
    texts_.resize(outputs.size());
    reached_ = false;
}

namespace {

// Each of `outputs` in `values` becomes the last, and the least or greatest
// if it is, of its member `number` of Number.
template <auto number, class Kept>
void keepExtremes(std::span<const size_t> outputs, const Number* values, Kept* kept) {
    // The two comparisons are independent, not an else-if, because the first point has to set both
    // extremes.
    for (const size_t k : outputs) {
        const Number value = values[k];
        kept[k].last = value;
        if (value.*number < kept[k].least.*number)
            kept[k].least = value;
        if (value.*number > kept[k].greatest.*number)
            kept[k].greatest = value;
    }
}

}  // namespace

void OutputExtremes::row(const ResultsRow& row) {
    const Number* values = row.numbers.data();
    // For the points NaN, 3, 2 the extremes start as NaN, both become 3, and then the least
    // becomes 2. The last value is taken as it comes, NaN included.
    for (const size_t k : reals_) {
        const double value = values[k].real;
        Kept& kept = kept_[k];
        kept.last.real = value;
        // A NaN never replaces a number, so it shows only when every point is NaN.
        if (value < kept.least.real || std::isnan(kept.least.real))
            kept.least.real = value;
        if (value > kept.greatest.real || std::isnan(kept.greatest.real))
            kept.greatest.real = value;
    }
    if (!integers_.empty())
        keepExtremes<&Number::integer>(integers_, values, kept_.data());
    if (!naturals_.empty())
        keepExtremes<&Number::natural>(naturals_, values, kept_.data());
    reached_ = true;
    if (!textual_.empty()) [[unlikely]]
        keepTexts(row);
}

// Only for one output kept as an integer, row()'s rule for it.
bool OutputExtremes::lendExtremes(IntegerExtremes& extremes) const {
    if (kept_.size() != 1 || integers_.size() != 1)
        return false;
    // Hands out the current state, starting limits included, so that a caller can go on from it
    // and return the result through takeExtremes().
    extremes = {kept_[0].last.integer, kept_[0].least.integer, kept_[0].greatest.integer};
    return true;
}

// Writes entry 0 unchecked, so it may be called only where lendExtremes() returned true. It also
// marks the run as having reached a point.
void OutputExtremes::takeExtremes(const IntegerExtremes& extremes) {
    kept_[0] = {integerNumber(extremes.last), integerNumber(extremes.least), integerNumber(extremes.greatest)};
    reached_ = true;
}

void OutputExtremes::keepTexts(const ResultsRow& row) {
    for (const size_t k : textual_)
        texts_[k] = row.texts[k];
}

std::string summaryHeader(const SweepTable& table, std::span<const ScalarVariable* const> outputs) {
    std::string line = "\"run\",\"status\",\"message\"";
    for (const ScalarVariable* variable : table.variables) {
        line += ',';
        appendText(line, variable->name);
    }
    for (const ScalarVariable* output : outputs) {
        // An output h gives "h", "min(h)" and "max(h)", the three cells that summaryRow() fills
        // per output.
        for (const std::string& name : {output->name, "min(" + output->name + ")", "max(" + output->name + ")"}) {
            line += ',';
            appendText(line, name);
        }
    }
    return line + '\n';
}

std::string summaryRow(size_t run, RunStatus status, const std::string& message,
                       std::span<const StartValue> values, std::span<const ScalarVariable* const> outputs,
                       const OutputExtremes* extremes) {
    std::string line = std::to_string(run);
    line += ',';
    line += statusWord(status);
    line += ',';
    if (!message.empty())
        appendText(line, message);
    for (const StartValue& value : values) {
        line += ',';
        if (value.variable->kind() == ValueKind::Text)
            appendText(line, value.text);
        else
            appendValue(line, value.variable->kind(), value.number);
    }
    // A run that was not made and one that failed before its first point look alike here: their
    // output cells stay empty.
    const bool reached = extremes && extremes->reached();
    for (size_t k = 0; k < outputs.size(); ++k) {
        const ValueKind kind = outputs[k]->kind();
        line += ',';
        if (!reached) {
            // With the comma already added, these two make three empty cells, so the columns after
            // them stay aligned.
            line += ",,";
        } else if (kind == ValueKind::Text) {
            appendText(line, extremes->lastText(k));
            line += ",,";
        } else {
            appendValue(line, kind, extremes->last(k));
            line += ',';
            appendValue(line, kind, extremes->least(k));
            line += ',';
            appendValue(line, kind, extremes->greatest(k));
        }
    }
    return line + '\n';
}

// If slots 1, 2 and 0 arrive in that order, 1 and 2 wait; 0 is passed on and then releases both.
// Each slot must come once, since a gap holds back all rows after it.
void SummaryWriter::add(size_t slot, std::string row) {
    if (slot != next_) {
        waiting_.emplace(slot, std::move(row));
        return;
    }
    pass(std::move(row));
    ++next_;
    // The map is sorted by slot, so its first entry is the only one that can be next.
    for (auto first = waiting_.begin(); first != waiting_.end() && first->first == next_;
         first = waiting_.erase(first)) {
        pass(std::move(first->second));
        ++next_;
    }
}

void SummaryWriter::pass(std::string line) {
    buffer_ += line;
    if (buffer_.size() >= bufferSize)
        flush();
}

// Writes what has been passed on; rows still waiting for an earlier slot stay where they are.
void SummaryWriter::flush() {
    if (failure_.empty() && !buffer_.empty()) {
        try {
            writeAll(fd_, buffer_, destination_);
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
    }
    // Emptied after a failure too, so that the rows of a long sweep do not pile up in memory once
    // writing has stopped.
    buffer_.clear();
}
