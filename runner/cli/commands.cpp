#include "runner/cli/commands.h"

#include "runner/io/input_table.h"
#include "runner/run/input_signal.h"
#include "runner/run/plan.h"

void checkInterruption(const std::atomic<int>& interruption) {
    if (interruption.load() != 0)
        throw Interrupted{};
}

RunSettings settingsFor(const Options& options, const ModelDescription& description,
                        const std::atomic<int>& interruption) {
    RunSettings settings;
    settings.experiment = experimentFor(description, options.times);
    settings.outputInterval = options.outputInterval.value_or(0.0);
    for (const auto& [name, text] : options.startValues)
        settings.startValues.push_back(startValue(description, name, text));
    if (!options.input.empty())
        settings.inputs = inputSignals(description, readInputTable(options.input), options.input);
    checkLogCategories(description, options.logging.categories);
    settings.logging = options.logging;
    checkInterruption(interruption);
    return settings;
}
