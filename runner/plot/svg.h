// A small plot writer: signals against time, numbers in one panel with a
// legend, each boolean in a lane of its own below it.
#ifndef BRIMGATE_RUNNER_PLOT_SVG_H
#define BRIMGATE_RUNNER_PLOT_SVG_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/plot/axis.h"

// The width of the time axis, in pixels.
inline constexpr int plotWidth = 720;

// The time axis of a run from `startTime` to `stopTime` (finite): a run of no
// length gets one of length 1, or of one unit in the last place where 1 is
// lost in rounding.
AxisRange timeAxis(double startTime, double stopTime);

// One signal against time, reduced as its points come to what the plot can
// show: of each pixel column of the time axis, the first and the last point
// and those of the least and the greatest value, so that a trace of 10^7
// points draws as the whole of it would, from a few thousand.
class Trace {
public:
    // `boolean`: drawn in a lane, 0 low and anything else high. `steps`: each
    // value holds until the next point; otherwise the points are joined by
    // straight lines. `unit`: of the values, empty when none is declared.
    Trace(std::string name, bool boolean, bool steps, double startTime, double stopTime, std::string unit = {});

    // Times never decrease; a value that is not finite leaves a gap.
    void add(double time, double value);

    const std::string& name() const { return name_; }
    const std::string& unit() const { return unit_; }
    bool boolean() const { return boolean_; }
    bool steps() const { return steps_; }
    // The least and the greatest finite value; low > high when there is none.
    double low() const { return low_; }
    double high() const { return high_; }
    // The points kept, in time order.
    std::vector<std::pair<double, double>> points() const;

private:
    struct Point {
        uint64_t order;
        double time;
        double value;
    };
    // What is kept of the pixel column that the last point fell in.
    struct Column {
        long index = -1;
        bool any = false;
        Point first{}, least{}, greatest{}, last{};
        bool gapBefore = false;  // a value that is not finite before the first finite one
        bool gapAfter = false;   // and after it
        double gapBeforeTime = 0, gapAfterTime = 0;
    };
    static void emit(const Column& column, std::vector<std::pair<double, double>>& points);

    std::string name_;
    std::string unit_;
    bool boolean_;
    bool steps_;
    AxisRange axis_;
    double low_;
    double high_;
    uint64_t count_ = 0;
    std::vector<std::pair<double, double>> kept_;  // of the columns before the open one
    Column open_;
};

std::string plotSvg(const std::string& title, double startTime, double stopTime,
                    const std::vector<Trace>& traces);

#endif
