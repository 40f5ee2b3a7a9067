/*
 * Turns rows of times and values into a signal's value at a chosen time. place() gathers the rows
 * that count as the same time as t, and value() picks or interpolates from them, so sample() and
 * draw() agree on jumps and on the ends of the table. The times must be sorted, since the rows are
 * found by binary search or a forward walk.
 */
#include "runner/run/input_signal.h"

#include <algorithm>

#include "runner/run/times.h"

InputSignals::InputSignals(std::vector<double> times, std::vector<Column> columns)
    : times_(std::move(times)), columns_(std::move(columns)) {}

std::vector<double> InputSignals::events(double start, double stop, double step) const {
    const std::vector<double>& t = times_;
    std::vector<double> events;
    const auto add = [&events](double time) {
        if (events.empty() || events.back() != time)
            events.push_back(time);
    };
    // The pairs of rows from the last row before the start to the last one
    // not after the stop: those of the run's events.
    size_t i = static_cast<size_t>(std::lower_bound(t.begin(), t.end(), start) - t.begin());
    // One row back, since a change between the row before the start and the first row of the run
    // shows only in that pair.
    i = i == 0 ? 0 : i - 1;
    const auto end = static_cast<size_t>(std::upper_bound(t.begin(), t.end(), stop) - t.begin());
    for (; i < end && i + 1 < t.size(); ++i) {
        if (sameTime(t[i + 1], t[i], step))
            add(t[i]);
        for (const Column& column : columns_)
            if (!column.interpolated && column.values[i + 1] != column.values[i]) {
                // The new value holds from the later row on, which for the last pair may lie after
                // `stop`.
                add(t[i + 1]);
                break;
            }
    }
    return events;
}

InputSignals::Place InputSignals::place(size_t lower, double t, double step) const {
    Place at{lower, lower, lower};
    while (at.first > 0 && sameTime(times_[at.first - 1], t, step))
        --at.first;
    while (at.end < times_.size() && sameTime(times_[at.end], t, step))
        ++at.end;
    return at;
}

double InputSignals::value(const Column& column, const Place& at, double t, Side side) const {
    const std::vector<double>& values = column.values;
    // With rows at 0, 1, 1 and 2 and t = 1, place() gives first 1 and end 3: From reads row 2,
    // Before reads row 0.
    if (!column.interpolated) {
        // The last row not after t: before the rows at t, or the last of them.
        const size_t end = side == Side::From ? at.end : at.first;
        return values[end == 0 ? 0 : end - 1];
    }
    if (at.end - at.first >= 2)  // a jump
        return values[side == Side::From ? at.end - 1 : at.first];
    const size_t lower = at.lower;
    if (lower == 0)
        return values.front();
    if (lower == times_.size())
        return values.back();
    const double t0 = times_[lower - 1];
    const double t1 = times_[lower];
    // Here t0 < t <= t1, so the divisor is not zero. Rows at 1 and 3 with values 10 and 20 give,
    // at t = 1.5, w = 0.75 and the value 12.5.
    const double w = (t1 - t) / (t1 - t0);
    return w * values[lower - 1] + (1 - w) * values[lower];
}

void InputSignals::Sampler::sample(double t, Side side, double* values) {
    const std::vector<double>& times = signals_.times_;
    // A time earlier than the last one is looked up among the rows already passed; otherwise the
    // cursor moves only forward.
    if (cursor_ > 0 && times[cursor_ - 1] >= t)
        cursor_ = static_cast<size_t>(std::lower_bound(times.begin(), times.begin() + cursor_, t) - times.begin());
    while (cursor_ < times.size() && times[cursor_] < t)
        ++cursor_;
    const Place at = signals_.place(cursor_, t, step_);
    for (size_t j = 0; j < signals_.columns_.size(); ++j)
        values[j] = signals_.value(signals_.columns_[j], at, t, side);
}

void InputSignals::draw(size_t column, double start, double stop, double step,
                        const std::function<void(double, double)>& point) const {
    const Column& signal = columns_[column];
    const auto valueAt = [&](double t, Side side) {
        const auto lower = static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), t) - times_.begin());
        return value(signal, place(lower, t, step), t, side);
    };
    point(start, valueAt(start, Side::From));
    for (size_t i = 0; i < times_.size(); ++i) {
        const double t = times_[i];
        // Rows that count as the start or stop time are left out, as the end points stand for
        // them.
        if (t > start && t < stop && !sameTime(t, start, step) && !sameTime(t, stop, step))
            point(t, signal.values[i]);
    }
    if (stop > start)
        point(stop, valueAt(stop, Side::Before));
}
