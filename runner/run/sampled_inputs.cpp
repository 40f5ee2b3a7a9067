/*
 * Walks one schedule from start to stop, samples the columns at each step's start and stores times
 * and values in parallel, for later lookups through a cursor the caller owns.
 */
#include "runner/run/sampled_inputs.h"

#include <limits>

#include "runner/run/input_signal.h"
#include "runner/run/schedule.h"

SampledInputs::SampledInputs(const RunSettings& settings, bool variableSteps, size_t cap)
    : columns_(settings.inputs->columns().size()) {
    const Experiment& experiment = settings.experiment;
    events_ = settings.inputs->events(experiment.startTime, experiment.stopTime, experiment.stepSize);
    Schedule schedule(experiment, settings.outputInterval, variableSteps, events_);
    const uint64_t steps = schedule.steps();
    // A time and the columns' values for each step.
    if (columns_ == 0 || steps > cap / (columns_ + 1)) {
        times_.push_back(std::numeric_limits<double>::infinity());
        return;
    }
    times_.reserve(steps + 1);
    values_.resize(steps * columns_);
    InputSignals::Sampler sampler(*settings.inputs, experiment.stepSize);
    Schedule::Step step{};
    while (schedule.next(step)) {
        sampler.sample(step.time, InputSignals::Side::From, values_.data() + times_.size() * columns_);
        times_.push_back(step.time);
    }
    times_.push_back(std::numeric_limits<double>::infinity());
}

// The closing infinity ends the search for a finite t. A miss leaves the cursor on the first kept
// time not before t, so a later request can still match there.
const double* SampledInputs::after(double t, size_t& cursor) const {
    while (times_[cursor] < t)
        ++cursor;
    if (times_[cursor] != t)
        return nullptr;
    return values_.data() + cursor++ * columns_;
}
