/*
 * Runs one FMU from start to stop time and gathers its outputs in memory. A Schedule turns the
 * experiment into numbered steps with a time and a length; simulate() walks them, an InputCursor
 * sets the inputs due before a step, and record() appends the outputs after it. The cursor moves
 * forward and never back, so times must reach it in rising order. A failed check or an interrupt
 * leaves by exception, and the results gathered so far are lost with it.
 */
#include "simulation.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "console.h"
#include "error.h"

namespace {

// Input rows are matched to communication points with a tolerance far below
// one step, so that a row written as 0.3 applies at 3 * 0.1.
constexpr double timeTolerance = 1e-9;

std::string at(double time) { return "at t = " + formatNumber(time); }

// Reports the run's progress once it has taken longer than a second, then
// every tenth of a second on a terminal and every second elsewhere.
class Progress {
public:
    Progress(double start, double stop) : start_(start), stop_(stop) {}
    // Runs on an exception too, so the progress display has ended before a caller can report the
    // error.
    ~Progress() { console::endProgress(); }

    void update(double time) {
        const auto now = std::chrono::steady_clock::now();
        if (now - began_ < std::chrono::seconds(1) || now < next_)
            return;
        next_ = now + (console::isTerminal() ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000));
        // An interval of no length counts as done, which avoids a division by zero. From 2 to 10,
        // the time 4 gives 2 / 8, shown as 25%.
        const double share = stop_ > start_ ? (time - start_) / (stop_ - start_) : 1.0;
        char line[128];
        std::snprintf(line, sizeof line, "brimgate-run: t = %.6g of %.6g (%d%%)", time, stop_,
                      static_cast<int>(share * 100.0));
        console::progress(line);
    }

private:
    double start_;
    double stop_;
    std::chrono::steady_clock::time_point began_ = std::chrono::steady_clock::now();
    // Copies began_, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::chrono::steady_clock::time_point next_ = began_;
};

// The value of each input column at time t is that of the last row whose time
// is not after t.
class InputCursor {
public:
    InputCursor(const RunSetup& setup, double step)
        : setup_(setup), tolerance_(step > 0.0 ? step * timeTolerance : 0.0) {}

    void apply(Instance& instance, double time) {
        const InputTable* table = setup_.inputs;
        if (!table)
            return;
        // Passes all rows that are due, so of several between two points only the latest is
        // applied: with a step of 0.1 and rows at 0.02 and 0.05, the point 0.1 takes the row of
        // 0.05.
        while (next_ < table->times.size() && table->times[next_] <= time + tolerance_)
            ++next_;
        // Before the time of the first row nothing is set, and the variables keep what they had.
        if (next_ == 0)
            return;
        const std::vector<double>& row = table->rows[next_ - 1];
        for (size_t j = 0; j < row.size(); ++j)
            instance.set(*setup_.inputVariables[j], row[j], at(time));
    }

private:
    const RunSetup& setup_;
    double tolerance_;
    size_t next_ = 0;
};

// Adds one entry to the times and one to each series, so that entry i of a series belongs to time
// i.
void record(Instance& instance, Results& results, double time) {
    results.time.push_back(time);
    for (OutputSeries& series : results.outputs) {
        if (series.variable->type == VariableType::String)
            series.texts.push_back(instance.getText(*series.variable, at(time)));
        else
            series.values.push_back(instance.get(*series.variable, at(time)));
    }
}

}  // namespace

Schedule::Schedule(const Experiment& experiment)
    : start_(experiment.startTime), stop_(experiment.stopTime), step_(experiment.stepSize) {
    // Written as a negation so that a NaN step lands here as well.
    if (!(step_ > 0.0)) {
        steps_ = stop_ > start_ ? 1 : 0;
        return;
    }
    const double ratio = (stop_ - start_) / step_;
    // Refuses NaN and infinity too, and bounds the ratio from above before it is cast to an
    // integer.
    if (!(ratio < 1e15))
        throw RunError("the step size " + formatNumber(step_) + " makes too many steps");
    const double whole = std::round(ratio);
    // From 0 to 1, a step of 0.1 gives 10 whole steps even if the division is slightly off. A step
    // of 0.3 gives a ratio of 3.33, so 3 full steps and a fourth from 0.9 to 1.
    if (std::fabs(ratio - whole) <= timeTolerance * std::max(1.0, ratio)) {
        steps_ = static_cast<uint64_t>(whole);
    } else {
        steps_ = static_cast<uint64_t>(std::floor(ratio)) + 1;
        shortLast_ = true;
    }
}

double Schedule::time(uint64_t k) const {
    if (shortLast_ && k == steps_)
        return stop_;
    // Multiplied out from the start rather than summed, so that rounding errors do not pile up
    // over many steps.
    return start_ + static_cast<double>(k) * step_;
}

double Schedule::stepSize(uint64_t k) const {
    return shortLast_ && k + 1 == steps_ ? stop_ - time(k) : step_;
}

Results simulate(const FmiFunctions& fmi, const RunSetup& setup, const std::string& resourceUri,
                 const volatile std::sig_atomic_t& interrupted) {
    const ModelDescription& description = *setup.description;
    const Experiment& experiment = setup.experiment;
    const Schedule schedule(experiment);

    Results results;
    // The series point into the description, which must therefore outlive the results.
    for (const ScalarVariable& variable : description.variables)
        if (variable.causality == Causality::Output)
            results.outputs.push_back({&variable, {}, {}});

    Instance instance(fmi, description, resourceUri);
    const fmi2Component c = instance.handle();
    const std::string beforeStart = "before initialization";

    if (setup.logAll || !setup.logCategories.empty()) {
        std::vector<fmi2String> names;
        if (!setup.logAll)
            for (const std::string& name : setup.logCategories)
                names.push_back(name.c_str());
        // The names borrow their characters from the setup's strings. An empty list stands for all
        // categories.
        instance.check(fmi.fmi2SetDebugLogging(c, fmi2True, names.size(), names.empty() ? nullptr : names.data()),
                       "fmi2SetDebugLogging", beforeStart);
    }
    for (const StartValue& start : setup.startValues) {
        if (start.variable->type == VariableType::String)
            instance.set(*start.variable, start.text, beforeStart);
        else
            instance.set(*start.variable, start.number, beforeStart);
    }

    const double t0 = experiment.startTime;
    instance.check(fmi.fmi2SetupExperiment(c, experiment.tolerance ? fmi2True : fmi2False,
                                           experiment.tolerance.value_or(0.0), t0, fmi2True,
                                           experiment.stopTime),
                   "fmi2SetupExperiment", beforeStart);
    instance.check(fmi.fmi2EnterInitializationMode(c), "fmi2EnterInitializationMode", beforeStart);
    InputCursor inputs(setup, experiment.stepSize);
    // Set between entering and leaving initialization mode, so that the FMU computes its initial
    // state from these inputs.
    inputs.apply(instance, t0);
    instance.check(fmi.fmi2ExitInitializationMode(c), "fmi2ExitInitializationMode", at(t0));
    record(instance, results, t0);

    Progress progress(t0, experiment.stopTime);
    for (uint64_t k = 0; k < schedule.steps(); ++k) {
        const double time = schedule.time(k);
        // Looked at between steps, so a step under way is finished first.
        if (interrupted)
            throw RunError("interrupted " + at(time));
        inputs.apply(instance, time);
        instance.check(fmi.fmi2DoStep(c, time, schedule.stepSize(k), fmi2True), "fmi2DoStep",
                       at(time) + " with the step size " + formatNumber(schedule.stepSize(k)));
        record(instance, results, schedule.time(k + 1));
        progress.update(schedule.time(k + 1));
    }
    instance.terminate();
    return results;
}
