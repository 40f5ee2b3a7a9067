// A small plot writer: signals against time, numbers in one panel with a
// legend, each boolean in a lane of its own below it.
#ifndef BRIMGATE_RUNNER_SVG_H
#define BRIMGATE_RUNNER_SVG_H

#include <string>
#include <vector>

struct Trace {
    std::string name;
    std::vector<double> time;   // increasing
    std::vector<double> value;  // NaN leaves a gap
    bool boolean = false;       // drawn in a lane, 0 low and anything else high
    // Each value holds until the next point (the last until the end of the
    // axis); otherwise the points are joined by straight lines.
    bool steps = false;
};

std::string plotSvg(const std::string& title, double startTime, double stopTime,
                    const std::vector<Trace>& traces);

#endif
