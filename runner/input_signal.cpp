/*
 * Evaluates columns of values over one shared list of row times, by linear interpolation or by
 * holding a row's value. Rows that sameTime matches form a jump, and Side picks the value before
 * it or from it on. Sampler keeps a cursor between calls while draw searches afresh, but both hand
 * the first row not before t to the same two helpers. The searches need the times in ascending
 * order.
 */
#include "input_signal.h"

#include <algorithm>

#include "times.h"

InputSignals::InputSignals(std::vector<double> times, std::vector<Column> columns)
    : times_(std::move(times)), columns_(std::move(columns)) {}

std::vector<double> InputSignals::events(double step) const {
    const std::vector<double>& t = times_;
    std::vector<double> events;
    // Times arrive in row order, so a look at the last one drops repeats. With rows at 0, 1, 1, a
    // held column that changes at 1 adds it, and the jump adds it again.
    const auto add = [&events](double time) {
        if (events.empty() || events.back() != time)
            events.push_back(time);
    };
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (sameTime(t[i + 1], t[i], step))
            add(t[i]);
        for (const Column& column : columns_)
            if (!column.interpolated && column.values[i + 1] != column.values[i]) {
                add(t[i + 1]);
                break;
            }
    }
    return events;
}

// `lower` is the first row whose time is not before t.
double InputSignals::interpolatedValue(const Column& column, size_t lower, double t, Side side,
                                       double step) const {
    const std::vector<double>& times = times_;
    const std::vector<double>& values = column.values;
    const size_t rows = times.size();
    // The rows of the same time as t, [first, end): two or more are a jump.
    size_t first = lower;
    // `lower` comes from an exact comparison, so rows slightly before t that sameTime still
    // matches lie below it.
    while (first > 0 && sameTime(times[first - 1], t, step))
        --first;
    size_t end = lower;
    while (end < rows && sameTime(times[end], t, step))
        ++end;
    // Rows of 5 and then 8 at time 1 give 5 before the jump and 8 from it on; rows between the
    // first and the last are passed over.
    if (end - first >= 2)
        return values[side == Side::From ? end - 1 : first];
    if (lower == 0)
        return values.front();
    if (lower == rows)
        return values.back();
    const double t0 = times[lower - 1];
    const double t1 = times[lower];
    // The weight of the earlier row. Between 10 at time 2 and 20 at time 4, t = 2.5 gives w = 0.75
    // and the value 12.5. The divisor is positive, since t0 < t <= t1 here.
    const double w = (t1 - t) / (t1 - t0);
    return w * values[lower - 1] + (1 - w) * values[lower];
}

// The row whose values hold at t.
size_t InputSignals::heldRow(size_t lower, double t, Side side, double step) const {
    const std::vector<double>& times = times_;
    size_t end = lower;  // one past the last row that counts
    // With rows at 0, 1, 1, 2 and t = 1, `lower` is 1: From moves `end` to 3 and so holds row 2,
    // Before leaves it at 1 and holds row 0.
    if (side == Side::From)
        while (end < times.size() && sameTime(times[end], t, step))
            ++end;
    else
        while (end > 0 && sameTime(times[end - 1], t, step))
            --end;
    // Before the first row, that row's values hold already.
    return end == 0 ? 0 : end - 1;
}

void InputSignals::Sampler::sample(double t, Side side, double* values) {
    const std::vector<double>& times = signals_.times_;
    // A step back in time searches only the rows already passed; a step forward walks on from the
    // cursor. Either way cursor_ ends at the first row not before t.
    if (cursor_ > 0 && times[cursor_ - 1] >= t)
        cursor_ = static_cast<size_t>(std::lower_bound(times.begin(), times.begin() + cursor_, t) - times.begin());
    while (cursor_ < times.size() && times[cursor_] < t)
        ++cursor_;
    size_t held = times.size();  // found once, for the first held column
    for (size_t j = 0; j < signals_.columns_.size(); ++j) {
        const Column& column = signals_.columns_[j];
        if (column.interpolated) {
            values[j] = signals_.interpolatedValue(column, cursor_, t, side, step_);
            continue;
        }
        if (held == times.size())
            held = signals_.heldRow(cursor_, t, side, step_);
        values[j] = column.values[held];
    }
}

void InputSignals::draw(size_t column, double start, double stop, double step,
                        const std::function<void(double, double)>& point) const {
    const Column& signal = columns_[column];
    const auto valueAt = [&](double t, Side side) {
        const auto lower = static_cast<size_t>(std::lower_bound(times_.begin(), times_.end(), t) - times_.begin());
        return signal.interpolated ? interpolatedValue(signal, lower, t, side, step)
                                   : signal.values[heldRow(lower, t, side, step)];
    };
    // From at the start and Before at the stop, so that a jump at either end shows its value
    // inside the interval. Rows at those two times are left out of the loop, as these points stand
    // for them.
    point(start, valueAt(start, Side::From));
    for (size_t i = 0; i < times_.size(); ++i) {
        const double t = times_[i];
        if (t > start && t < stop && !sameTime(t, start, step) && !sameTime(t, stop, step))
            point(t, signal.values[i]);
    }
    if (stop > start)
        point(stop, valueAt(stop, Side::Before));
}
