// When two times of a run are the same one: the one test of it, for the
// grid and the stop time (schedule.h), the input events and the rows of the
// input file (input_signal.h) alike.
#ifndef BRIMGATE_RUNNER_RUN_TIMES_H
#define BRIMGATE_RUNNER_RUN_TIMES_H

#include <algorithm>
#include <cmath>

// Within a billionth of their size, as FMPy takes times: so that an input
// row at 0.9 belongs to the communication point 3 * 0.3, which is
// 0.8999999999999999, and a stop time of 2.900000001 is the point 29 * 0.1.
// Yet never by less than a billionth of the communication step, and never by
// more than a thousandth of it, so that far from 0 two points a step apart
// stay apart. That thousandth is still more than the rounding of start + n *
// step, since a step is more than 1e-12 of the times (schedule.h).
inline bool sameTime(double a, double b, double step) {
    const double size = std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) <= std::clamp(1e-9 * size, 1e-9 * step, 1e-3 * step);
}

#endif
