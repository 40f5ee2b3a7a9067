// Where a run's results go: one row per results time, handed over as it is
// produced, so that nothing grows with the number of steps.
#ifndef BRIMGATE_RUNNER_RUN_RESULTS_H
#define BRIMGATE_RUNNER_RUN_RESULTS_H

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "runner/io/numbers.h"

struct ScalarVariable;

// Output i is numbers[i], held as its kind says (io/numbers.h), unless it
// is a String, which is texts[i] (never null, valid during the call only).
struct ResultsRow {
    double time;
    std::span<const Number> numbers;
    std::span<const char* const> texts;
};

// The last, least and greatest value of an output held as an integer (an
// Integer or a Boolean) over the rows so far; before the first, the widest
// range, which the first value replaces.
struct IntegerExtremes {
    std::int64_t last = 0;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    std::int64_t greatest = std::numeric_limits<std::int64_t>::min();

    void keep(std::int64_t value) {
        last = value;
        least = value < least ? value : least;
        greatest = value > greatest ? value : greatest;
    }
};

class RowSink {
public:
    virtual ~RowSink() = default;
    // Before the first row: the outputs, in the order of ModelVariables.
    virtual void begin(std::span<const ScalarVariable* const> outputs) = 0;
    virtual void row(const ResultsRow& row) = 0;
    // Now and then during a long run: a sink that buffers may pass its rows on.
    virtual void flush() {}
    // After the last row of a run that ended well.
    virtual void finish() {}

    // A sink that keeps of the rows only the IntegerExtremes of its one
    // output gives them here (after begin()), so that a run may keep rows
    // itself, in locals (run.cpp's usual steps); it then gives them back
    // through takeExtremes, which stands for the rows it kept, one or more.
    // Any other sink answers false.
    virtual bool lendExtremes(IntegerExtremes& /*extremes*/) const { return false; }
    virtual void takeExtremes(const IntegerExtremes& /*extremes*/) {}
};

// Every row to each of several sinks, in order.
class RowSinks : public RowSink {
public:
    explicit RowSinks(std::vector<RowSink*> sinks) : sinks_(std::move(sinks)) {}
    void begin(std::span<const ScalarVariable* const> outputs) override {
        for (RowSink* sink : sinks_)
            sink->begin(outputs);
    }
    void row(const ResultsRow& row) override {
        for (RowSink* sink : sinks_)
            sink->row(row);
    }
    void flush() override {
        for (RowSink* sink : sinks_)
            sink->flush();
    }
    void finish() override {
        for (RowSink* sink : sinks_)
            sink->finish();
    }

private:
    std::vector<RowSink*> sinks_;
};

#endif
