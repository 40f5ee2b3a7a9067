/*
 * Lays out the communication points of a run: a regular grid from the start time, with input
 * events merged in where steps may vary. The constructor counts the grid's points and drops events
 * that coincide with one, and nextOfAnyKind() then moves a single position over both sequences.
 * regularStepsAhead() reads that position to tell how many plain steps can be taken in bulk.
 * resumeFrom() and addPoint() alter the course while it is under way, the former only right after
 * a step was given.
 */
#include "runner/run/schedule.h"

#include <algorithm>
#include <cmath>

#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/run/times.h"

namespace {

// The whole number that `ratio` is, up to a billionth of it: the output
// interval as a number of steps.
std::optional<double> whole(double ratio) {
    const double nearest = std::round(ratio);
    // Division seldom gives an exact whole number: 0.3 / 0.1 comes out just under 3 and still has
    // to count as 3.
    if (std::fabs(ratio - nearest) <= 1e-9 * std::max(1.0, nearest))
        return nearest;
    return std::nullopt;
}

}  // namespace

Schedule::Schedule(const Experiment& experiment, double outputInterval, bool variableSteps,
                   const std::vector<double>& events)
    : experiment_(experiment), variableSteps_(variableSteps), position_{experiment.startTime} {
    const double start = experiment.startTime;
    const double stop = experiment.stopTime;
    const double step = experiment.stepSize;
    const double largest = std::max(std::fabs(start), std::fabs(stop));
    if (step <= 1e-12 * largest)
        throw UsageError("the step size " + formatNumber(step) + " is too small to advance a time of " +
                         formatNumber(largest));
    // Also bounds the number of steps, to 2 * 10^12.
    const double ratio = (stop - start) / step;
    // On the grid where the stop time is the same time as the point nearest
    // to it, which is at least the first: an interval shorter than a step is
    // still one step, not none, for the run must reach the stop time.
    const double steps = std::max(1.0, std::round(ratio));
    if (stop == start) {
        points_ = 0;
    } else if (sameTime(start + steps * step, stop, step)) {
        // From 0 to 1.1 by 0.25 the ratio is 4.4. Four steps end at 1.0, which is not the stop
        // time, so the branch below counts 5 points and marks the last step as short.
        points_ = static_cast<uint64_t>(steps);
    } else if (variableSteps) {
        points_ = static_cast<uint64_t>(std::floor(ratio)) + 1;
        shortLast_ = true;
    } else {
        throw UsageError("the stop time " + formatNumber(stop) + " is not on the grid of the step size " +
                         formatNumber(step) + " from the start time " + formatNumber(start) +
                         ", and the FMU takes no step of another size "
                         "(it does not declare canHandleVariableCommunicationStepSize)");
    }
    if (outputInterval > 0.0) {
        const auto every = whole(outputInterval / step);
        // A tiny ratio passes whole() as 0, which as rowEvery_ would mean a row at every point,
        // hence the second test.
        if (!every || *every < 1.0)
            throw UsageError("the output interval " + formatNumber(outputInterval) +
                             " is not a whole multiple of the step size " + formatNumber(step));
        rowEvery_ = static_cast<uint64_t>(*every);
    }
    // With fixed steps events_ stays empty, so no event ever splits a step.
    if (!variableSteps)
        return;
    for (const double event : events) {
        if (!(event > start && event < stop))
            continue;
        const double nearest = std::min(std::round((event - start) / step), static_cast<double>(points_));
        // Only the last kept event is compared, so duplicates are caught because events come in
        // ascending order.
        if (sameTime(event, regularPoint(static_cast<uint64_t>(nearest)), step) || sameTime(event, stop, step) ||
            (!events_.empty() && sameTime(event, events_.back(), step)))
            continue;
        events_.push_back(event);
    }
}

bool Schedule::nextOfAnyKind(Step& step) {
    Position& at = position_;
    if (at.reached >= points_)
        return false;
    const uint64_t k = at.reached + 1;
    double target = regularPoint(k);
    bool regular = true;
    if (at.nextEvent < events_.size() && events_[at.nextEvent] < target) {
        target = events_[at.nextEvent];
        regular = false;
    }
    // A full step gets the step size itself, not a difference of two times, which rounding could
    // change slightly. With step 0.25 and an event at 0.3, the steps from 0.25 are about 0.05 to
    // the event and 0.2 on to 0.5, neither of them full.
    const bool fullStep = regular && at.onGrid && !(shortLast_ && k == points_);
    step.time = at.time;
    step.size = fullStep ? experiment_.stepSize : target - at.time;
    step.end = target;
    step.row = rowEvery_ == 0 || (regular && (k % rowEvery_ == 0 || k == points_));
    at.time = target;
    at.onGrid = regular;
    lastRegular_ = regular;
    if (regular)
        at.reached = k;
    else
        ++at.nextEvent;
    return true;
}

Schedule::RegularSteps Schedule::regularStepsAhead() const {
    const Position& at = position_;
    RegularSteps ahead{at.time, at.reached, 0, experiment_.startTime, experiment_.stepSize};
    // The last point is left out, as its step may be short.
    if (!at.onGrid || rowEvery_ != 0 || at.reached + 1 >= points_)
        return ahead;
    uint64_t last = points_ - 1;  // the last regular point next() reaches inline
    if (at.nextEvent < events_.size()) {
        // next() goes on to regular point k while the event is not before it.
        const double event = events_[at.nextEvent];
        // Rounding in the division can put the estimate one point off, so the loops below settle
        // it with the same comparison nextOfAnyKind() makes. At 0.5 with step 0.25 and an event at
        // 1.6, the estimate is 6 and 2 points are reached, which leaves 4 steps.
        const double estimate = std::floor((event - experiment_.startTime) / experiment_.stepSize);
        uint64_t k =
            static_cast<uint64_t>(std::clamp(estimate, static_cast<double>(at.reached), static_cast<double>(last)));
        while (k < last && !(event < regularPoint(k + 1)))
            ++k;
        while (k > at.reached && event < regularPoint(k))
            --k;
        last = k;
    }
    ahead.steps = last - at.reached;
    return ahead;
}

// Takes back the point the last step aimed at, so that the next step aims at it again from `time`.
// If a step to 0.5 ended at 0.4, the next one covers the remaining 0.1; onGrid is cleared so that
// its size is worked out from the times.
void Schedule::resumeFrom(double time) {
    if (lastRegular_)
        --position_.reached;
    else
        --position_.nextEvent;
    position_.time = time;
    position_.onGrid = false;
}

void Schedule::addPoint(double time) {
    const double step = experiment_.stepSize;
    const double now = position_.time;
    if (!variableSteps_ || !(time > now) || sameTime(time, now, step) || !(time < experiment_.stopTime) ||
        sameTime(time, experiment_.stopTime, step))
        return;
    const double nearest =
        std::min(std::round((time - experiment_.startTime) / step), static_cast<double>(points_));
    if (sameTime(time, regularPoint(static_cast<uint64_t>(std::max(nearest, 0.0))), step))
        return;
    // Searching from nextEvent on keeps that index valid after the insertion and events_ in order.
    // A near duplicate can lie on either side of the place found, so both neighbours are compared.
    const auto first = events_.begin() + static_cast<std::ptrdiff_t>(position_.nextEvent);
    const auto place = std::lower_bound(first, events_.end(), time);
    if ((place != events_.end() && sameTime(*place, time, step)) || (place != first && sameTime(*(place - 1), time, step)))
        return;
    events_.insert(place, time);
}
