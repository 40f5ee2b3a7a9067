/*
 * Feeds a run into traces and draws them. begin picks the outputs that are not texts, row passes
 * each row's values on to them, and svg puts the inputs' traces, built on the spot, before the
 * outputs'.
 */
#include "runner/plot/plot.h"

#include "runner/fmu/model_description.h"

void PlotRecorder::begin(std::span<const ScalarVariable* const> outputs) {
    plotted_.clear();
    kinds_.clear();
    outputs_.clear();
    for (size_t i = 0; i < outputs.size(); ++i) {
        const ScalarVariable& output = *outputs[i];
        if (output.kind() == ValueKind::Text)
            continue;
        // plotted_, kinds_ and outputs_ run in step: entry k of each belongs to one drawn output.
        // With a text between two reals, plotted_ is 0, 2, so row skips the text's place.
        plotted_.push_back(i);
        kinds_.push_back(output.kind());
        const bool steps = output.kind() != ValueKind::Real || output.variability != Variability::Continuous;
        outputs_.emplace_back(output.name, output.kind() == ValueKind::Boolean, steps, start_, stop_, output.unit);
    }
}

void PlotRecorder::row(const ResultsRow& row) {
    for (size_t k = 0; k < plotted_.size(); ++k)
        outputs_[k].add(row.time, realOf(kinds_[k], row.numbers[plotted_[k]]));
}

std::string PlotRecorder::svg(const std::string& title, const InputSignals* inputs, double step,
                              double endTime) const {
    std::vector<Trace> traces;
    if (inputs)
        for (size_t j = 0; j < inputs->columns().size(); ++j) {
            const InputSignals::Column& column = inputs->columns()[j];
            Trace& trace = traces.emplace_back(column.variable->name, column.variable->kind() == ValueKind::Boolean,
                                               !column.interpolated, start_, stop_, column.variable->unit);
            inputs->draw(j, start_, endTime, step, [&trace](double time, double value) { trace.add(time, value); });
        }
    // The outputs are copied, so the recorder stays as it was.
    traces.insert(traces.end(), outputs_.begin(), outputs_.end());
    return plotSvg(title, start_, stop_, traces);
}
