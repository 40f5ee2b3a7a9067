/*
 * Turns the parsed options and the model description into the settings of a run, and reports on
 * the console which outputs the results will lack. An interruption is polled from an atomic flag
 * and leaves as an exception.
 */
#include "runner/cli/commands.h"

#include "runner/io/console.h"
#include "runner/io/error.h"
#include "runner/io/input_table.h"
#include "runner/run/input_signal.h"
#include "runner/run/plan.h"

void checkInterruption(const std::atomic<int>& interruption) {
    if (interruption.load() != 0)
        throw Interrupted{};
}

void noteOutputsLeftOut(const ModelDescription& description) {
    const std::vector<const ScalarVariable*> left = outputsLeftOut(description);
    if (left.empty())
        return;
    std::string list;
    for (size_t i = 0; i < left.size(); ++i) {
        // Three names read "a, b and c", two read "a and b".
        list += i == 0 ? "" : i + 1 == left.size() ? " and " : ", ";
        list += printable(left[i]->name) + " (" + rowOf(left[i]->type).name + ")";
    }
    const bool one = left.size() == 1;
    console::message("brimgate-run: the results leave out the output" + std::string(one ? " " : "s ") + list +
                     (one ? ", which is neither a number nor a text" : ", which are neither numbers nor texts"));
}

RunSettings settingsFor(const Options& options, const ModelDescription& description,
                        const std::atomic<int>& interruption) {
    RunSettings settings;
    settings.experiment = experimentFor(description, options.times);
    // Without an interval option the settings carry 0.0.
    settings.outputInterval = options.outputInterval.value_or(0.0);
    for (const auto& [name, text] : options.startValues)
        settings.startValues.push_back(startValue(description, name, text));
    // The input table is read only when a file was named; otherwise the run has no input signals.
    if (!options.input.empty())
        settings.inputs = inputSignals(description, readInputTable(options.input), options.input);
    checkLogCategories(description, options.logging.categories);
    settings.logging = options.logging;
    // Tested last, so an interruption during the reading above prevents the settings from being
    // returned.
    checkInterruption(interruption);
    return settings;
}
