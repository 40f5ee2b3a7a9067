#include "runner/plot/axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

namespace {

// Round ticks are at least this far apart relative to the values, some
// 4500 units in the last place: they are then distinct and in order.
constexpr double narrowest = 1e-12;

std::string label(double value, int digits, bool scientific) {
    char text[64];
    if (scientific)
        std::snprintf(text, sizeof text, "%.*e", digits, value);
    else
        std::snprintf(text, sizeof text, "%.*f", digits, value);
    std::string result = text;
    // A tick that rounds to zero reads "0", not "-0.00".
    if (!scientific && result.front() == '-' && result.find_first_not_of("0.", 1) == std::string::npos)
        result.erase(0, 1);
    return result;
}

}  // namespace

AxisRange paddedRange(double low, double high, double margin) {
    // Halves first, so that the span of values near -DBL_MAX and DBL_MAX
    // stays finite.
    const double halfSpan = high * 0.5 - low * 0.5;
    const double pad = halfSpan > 0 ? halfSpan * (2 * margin) : std::max(std::fabs(low) * 0.1, 1.0);
    return {std::max(low - pad, -DBL_MAX), std::min(high + pad, DBL_MAX)};
}

double shareOf(const AxisRange& range, double value) {
    if (std::isnan(value))
        return value;
    const double span = range.high - range.low;
    const double share = std::isfinite(span) ? (value - range.low) / span
                                             : (value * 0.5 - range.low * 0.5) / (range.high * 0.5 - range.low * 0.5);
    return std::clamp(share, 0.0, 1.0);
}

Ticks axisTicks(const AxisRange& range, int count) {
    Ticks ticks;
    const auto ends = [&ticks, &range] {
        for (const double end : {range.low, range.high}) {
            ticks.values.push_back(end);
            ticks.labels.push_back(label(end, 16, true));
        }
        return ticks;
    };
    const double largest = std::max(std::fabs(range.low), std::fabs(range.high));
    const double raw = range.high / count - range.low / count;
    // Below some 1e-290 the powers of ten that make round steps run into
    // the denormals and then to zero.
    if (!(raw >= 1e-290) || raw < narrowest * largest)
        return ends();
    const double base = std::pow(10.0, std::floor(std::log10(raw)));
    const double fraction = raw / base;
    const double step = (fraction < 1.5 ? 1 : fraction < 3 ? 2 : fraction < 7 ? 5 : 10) * base;
    // Tick k is k * step; with the step this wide against the values, k is
    // far below 2^53 and the loop runs about `count` times.
    const double first = std::ceil(range.low / step - 1e-9);
    const double last = std::floor(range.high / step + 1e-9);
    const int stepExponent = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    const bool scientific = largest >= 1e7 || stepExponent < -5;
    const int digits = scientific ? std::clamp(static_cast<int>(std::floor(std::log10(largest))) - stepExponent, 0, 16)
                                  : std::max(0, -stepExponent);
    for (double k = first; k <= last; ++k) {
        const double value = k * step + 0.0;  // + 0.0: never a -0
        ticks.values.push_back(value);
        ticks.labels.push_back(label(value, digits, scientific));
    }
    return ticks;
}
