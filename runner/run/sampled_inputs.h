// The input file as every run of a sweep meets it. Runs that share their
// settings but for start values, as a sweep's do, find the same input events
// and set the same input values before each step; this works both out once
// for all of them, so that a step of theirs reads its values rather than
// sampling the signals.
#ifndef BRIMGATE_RUNNER_RUN_SAMPLED_INPUTS_H
#define BRIMGATE_RUNNER_RUN_SAMPLED_INPUTS_H

#include <cstddef>
#include <vector>

#include "runner/run/settings.h"

// Not changed after construction: the runs of several threads share it.
class SampledInputs {
public:
    // For the runs of `settings`, which has inputs, on an FMU that may vary
    // its step or not (Schedule). The values are kept only where they take
    // no more than `cap` numbers (steps times the columns and the time);
    // beyond it each run samples the signals itself, so that memory does not
    // grow with the steps. UsageError as the schedule of such a run.
    SampledInputs(const RunSettings& settings, bool variableSteps, size_t cap);

    // The input events of the runs' span, as InputSignals::events gives them.
    const std::vector<double>& events() const { return events_; }

    // The columns' values from t on, as InputSignals::Sampler gives them,
    // where they were kept for t; else null, and the run samples them
    // itself. A run asks for increasing times and keeps `cursor` for them,
    // 0 at its start.
    const double* from(double t, size_t& cursor) const {
        if (times_[cursor] == t) [[likely]]
            return values_.data() + cursor++ * columns_;
        return after(t, cursor);
    }

private:
    // from() where t is not the time the cursor is at.
    const double* after(double t, size_t& cursor) const;

    std::vector<double> events_;
    size_t columns_;
    std::vector<double> times_;   // where each step starts, then infinity, which no time is
    std::vector<double> values_;  // at times_[i], column j's value is [i * columns_ + j]
};

#endif
