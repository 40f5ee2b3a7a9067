// The plot of a run: its inputs as the master applied them, then its numeric
// outputs, kept as the rows come at a cost that does not grow with the run.
#ifndef BRIMGATE_RUNNER_PLOT_PLOT_H
#define BRIMGATE_RUNNER_PLOT_PLOT_H

#include <string>
#include <vector>

#include "runner/plot/svg.h"
#include "runner/run/input_signal.h"
#include "runner/run/results.h"

class PlotRecorder : public RowSink {
public:
    PlotRecorder(double startTime, double stopTime) : start_(startTime), stop_(stopTime) {}

    void begin(std::span<const ScalarVariable* const> outputs) override;
    void row(const ResultsRow& row) override;

    // The SVG, with every column of `inputs` (if any) from the start time to
    // `endTime`, the time the run ended at, on the time scale `step`.
    std::string svg(const std::string& title, const InputSignals* inputs, double step, double endTime) const;

private:
    double start_;
    double stop_;
    std::vector<size_t> plotted_;  // the outputs drawn, by their place in a row
    std::vector<ValueKind> kinds_;  // of each output drawn
    std::vector<Trace> outputs_;
};

#endif
