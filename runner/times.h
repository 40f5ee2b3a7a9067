// When two times of a run are the same one.
#ifndef BRIMGATE_RUNNER_TIMES_H
#define BRIMGATE_RUNNER_TIMES_H

#include <algorithm>
#include <cmath>

// Within a billionth of the communication step, or within rounding: so that
// an input row at 0.9 belongs to the communication point 3 * 0.3, which is
// 0.8999999999999999.
inline bool sameTime(double a, double b, double step) {
    return std::fabs(a - b) <= std::max(1e-9 * step, 1e-14 * std::max(std::fabs(a), std::fabs(b)));
}

#endif
