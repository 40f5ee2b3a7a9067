// The arithmetic of a plot axis that holds for any finite values: from
// values a few units in the last place apart to values near the largest
// double, every result is finite and every loop bounded.
#ifndef BRIMGATE_RUNNER_PLOT_AXIS_H
#define BRIMGATE_RUNNER_PLOT_AXIS_H

#include <string>
#include <vector>

struct AxisRange {
    double low;
    double high;  // low < high, both finite
};

// [low, high] with `margin` of its span added on each side, or, for a
// single value, a span around it; within the finite doubles. Needs finite
// low <= high.
AxisRange paddedRange(double low, double high, double margin);

// Where `value` lies between range.low (0) and range.high (1), clamped to
// [0, 1]; NaN for NaN.
double shareOf(const AxisRange& range, double value);

// Round values 1, 2 or 5 times a power of ten apart, about `count` of them,
// each labelled with as many digits as tell it from its neighbours. When
// the span is too narrow for round values to differ (a few units in the
// last place of large values), the two ends, labelled in full.
struct Ticks {
    std::vector<double> values;
    std::vector<std::string> labels;
};
Ticks axisTicks(const AxisRange& range, int count);

#endif
