// The input file as the master applies it: each column a signal over time.
//
// A column of a Real variable with variability "continuous" is interpolated
// linearly between the rows around t, with the arithmetic of FMPy and of the
// FMI cross-check tools: w = (t1 - t) / (t1 - t0), v = w * v0 + (1 - w) * v1.
// Every other column holds the value of the last row whose time is not after
// t. Rows of the same time (times.h, on the scale of the communication step)
// are a jump: up to that time the signal approaches the first of them, and
// from it on the last of them holds. Before the first row the first row's
// values hold, after the last row the last row's.
#ifndef BRIMGATE_RUNNER_RUN_INPUT_SIGNAL_H
#define BRIMGATE_RUNNER_RUN_INPUT_SIGNAL_H

#include <cstddef>
#include <functional>
#include <vector>

struct ScalarVariable;

class InputSignals {
public:
    struct Column {
        const ScalarVariable* variable;
        bool interpolated;
        std::vector<double> values;  // one per row
    };

    // The left limit at t (what Initialization Mode gets at the start time),
    // or the value from t on (what a step that starts at t gets).
    enum class Side { Before, From };

    // `times` never decrease; every column has one value per time, and there
    // is at least one time.
    InputSignals(std::vector<double> times, std::vector<Column> columns);

    const std::vector<double>& times() const { return times_; }
    const std::vector<Column>& columns() const { return columns_; }

    // The input events of a run from `start` to `stop` with the communication
    // step `step`, in order: the time of every jump, and every time at which a
    // held column changes its value. A master that may vary its step places a
    // communication point at each. Only the rows of the run's span are read,
    // as its sampler reads them.
    std::vector<double> events(double start, double stop, double step) const;

    // The signal of one column from `start` to `stop`, as points for a plot:
    // an interpolated column as the corners of its polyline (a jump as two
    // points at one time), a held one as the value from each change on.
    void draw(size_t column, double start, double stop, double step,
              const std::function<void(double time, double value)>& point) const;

    // Evaluates every column at increasing times, remembering where the last
    // time fell so that a run costs one pass over the rows. `step` is the
    // communication step, the scale on which times are the same (times.h).
    class Sampler {
    public:
        Sampler(const InputSignals& signals, double step) : signals_(signals), step_(step) {}
        // values[j] becomes column j's value at t.
        void sample(double t, Side side, double* values);

    private:
        const InputSignals& signals_;
        double step_;
        size_t cursor_ = 0;  // the first row whose time is not before the last t
    };

private:
    // Where t falls: `lower` is the first row whose time is not before t, and
    // [first, end) the rows of the same time as t (times.h), around it.
    struct Place {
        size_t lower;
        size_t first;
        size_t end;
    };
    Place place(size_t lower, double t, double step) const;
    double value(const Column& column, const Place& at, double t, Side side) const;

    std::vector<double> times_;
    std::vector<Column> columns_;
};

#endif
