// The communication points of a run, and which of them get a results row.
#ifndef BRIMGATE_RUNNER_RUN_SCHEDULE_H
#define BRIMGATE_RUNNER_RUN_SCHEDULE_H

#include <cstdint>
#include <vector>

#include "runner/run/settings.h"

// Regular point k is startTime + k * stepSize, computed, not accumulated,
// and the last point is the stop time exactly. The stop time is on the grid
// when it is the same time (times.h) as a regular point after the start. A
// master that may vary its step (variableSteps) also places a point at every
// input event between two regular points that is not the same time as one of
// them, and ends with a shorter step where the stop time is off the grid; one
// that may not never takes a step of another size.
//
// Rows: with no output interval, one at every point; with an output interval
// (a whole multiple of the step), one at every multiple of it and at the stop
// time, and none at the points placed for events. The start time's row is
// the caller's.
//
// While the run goes, a step that ends early makes a point where it ended
// (resumeFrom), and a time event of the FMU one where it falls (addPoint),
// for a master that may vary its step.
class Schedule {
public:
    // UsageError when the stop time is off the grid and steps may not vary,
    // when the output interval is no whole multiple of the step, or when the
    // step is too small to advance the time.
    Schedule(const Experiment& experiment, double outputInterval, bool variableSteps,
             const std::vector<double>& events);

    struct Step {
        double time;      // where the step starts
        double size;      // the communication step size
        double end;       // the point it reaches, time + size up to rounding
        bool row;         // whether the point it reaches gets a row
    };
    // The next step, or false when the stop time is reached. Inline, for
    // a run calls it at every step: most steps are a full step to the next
    // regular point, not the last, with no event before it.
    bool next(Step& step) {
        Position& at = position_;
        const uint64_t k = at.reached + 1;
        if (at.onGrid && k < points_) {
            const double target = regularPoint(k);
            if (at.nextEvent == events_.size() || !(events_[at.nextEvent] < target)) {
                step = {at.time, experiment_.stepSize, target, rowEvery_ == 0 || k % rowEvery_ == 0};
                at.time = target;
                at.reached = k;
                lastRegular_ = true;
                return true;
            }
        }
        return nextOfAnyKind(step);
    }
    // The steps next() gives next that are, one after another, each a full
    // step to a regular point before the last, with a row: from `time`,
    // which is regular point `from`, `steps` of them. None but where every
    // point gets a row and the time is on the grid; none past the next event
    // point.
    struct RegularSteps {
        double time;
        uint64_t from;
        uint64_t steps;
        double startTime;
        double stepSize;
        double point(uint64_t k) const { return gridPoint(startTime, stepSize, k); }
    };
    RegularSteps regularStepsAhead() const;
    // `steps` of those taken elsewhere: the schedule where that many calls
    // of next() would have left it.
    void advance(uint64_t steps) {
        if (steps == 0)
            return;  // the time may be off the grid
        position_.reached += steps;
        position_.time = regularPoint(position_.reached);
        lastRegular_ = true;
    }
    // How many steps next() gives from the start, unless a step is moved
    // (resumeFrom, addPoint).
    uint64_t steps() const { return points_ + events_.size(); }
    // Whether the last step reached the stop time.
    bool finished() const { return position_.reached >= points_; }
    // Whether every point gets a row (no output interval).
    bool rowAtEveryPoint() const { return rowEvery_ == 0; }

    // The last step ended early at `time`, inside it: the next goes from
    // there to where that one was to go.
    void resumeFrom(double time);
    // A point at `time` too, where steps may vary and `time` is after the
    // point reached and before the stop time, and not the same time as a
    // point there is.
    void addPoint(double time);

private:
    double regularPoint(uint64_t k) const {
        if (k >= points_)
            return experiment_.stopTime;
        return gridPoint(experiment_.startTime, experiment_.stepSize, k);
    }
    static double gridPoint(double startTime, double stepSize, uint64_t k) {
        return startTime + static_cast<double>(k) * stepSize;
    }
    bool nextOfAnyKind(Step& step);

    Experiment experiment_;
    bool variableSteps_;
    uint64_t points_ = 0;       // regular points after the start, the stop time the last
    bool shortLast_ = false;    // the last regular step is shorter than the others
    uint64_t rowEvery_ = 0;     // regular points per row; 0: every point
    std::vector<double> events_;  // inside the run and off the grid, in order

    struct Position {
        double time;
        uint64_t reached = 0;   // regular points reached
        bool onGrid = true;     // time is regular point `reached`
        size_t nextEvent = 0;
    };
    Position position_;
    bool lastRegular_ = true;  // the last step went to a regular point, not an event's
};

#endif
