#include "runner/run/plan.h"

#include <climits>
#include <cmath>

#include "runner/io/error.h"
#include "runner/io/input_table.h"
#include "runner/io/numbers.h"
#include "runner/run/input_signal.h"

namespace {

// A time of the run and where it came from, for messages.
struct Given {
    double value;
    std::string source;  // "--stop-time", or "the DefaultExperiment's stopTime"
    bool fromOption;
};

std::optional<Given> given(const std::optional<double>& option, const char* optionName,
                           const std::optional<double>& fallback, const char* attribute) {
    if (option)
        return Given{*option, std::string("--") + optionName, true};
    if (fallback)
        return Given{*fallback, std::string("the DefaultExperiment's ") + attribute, false};
    return std::nullopt;
}

[[noreturn]] void refuse(const Given& time, const std::string& why, const char* optionName) {
    throw UsageError(time.source + " " + formatNumber(time.value) + " " + why +
                     (time.fromOption ? "" : std::string("; pass --") + optionName));
}

// Why a number cannot be given to a variable of this kind, or empty.
std::string unfit(ValueKind kind, double value) {
    if (kind == ValueKind::Boolean && value != 0.0 && value != 1.0)
        return "is not 0 or 1";
    if (kind == ValueKind::Integer && (value != std::floor(value) || value < INT_MIN || value > INT_MAX))
        return "is not an integer";
    return {};
}

}  // namespace

Experiment experimentFor(const ModelDescription& description, const TimesAsked& asked) {
    const DefaultExperiment& defaults = description.defaultExperiment;
    const Given start =
        given(asked.startTime, "start-time", defaults.startTime, "startTime").value_or(Given{0.0, "", true});
    const auto stop = given(asked.stopTime, "stop-time", defaults.stopTime, "stopTime");
    const auto step = given(asked.stepSize, "step-size", defaults.stepSize, "stepSize");
    if (!std::isfinite(start.value))
        refuse(start, "is not a finite number", "start-time");
    if (!stop)
        throw UsageError("no stop time: the FMU's DefaultExperiment gives none, so pass --stop-time");
    if (!std::isfinite(stop->value))
        refuse(*stop, "is not a finite number", "stop-time");
    if (stop->value < start.value)
        refuse(*stop, "is before the start time " + formatNumber(start.value), "stop-time");
    if (!step)
        throw UsageError("no step size: the FMU's DefaultExperiment gives none, so pass --step-size");
    if (!std::isfinite(step->value))
        refuse(*step, "is not a finite number", "step-size");
    if (!(step->value > 0.0))
        refuse(*step, "is not positive", "step-size");

    Experiment experiment;
    experiment.startTime = start.value;
    experiment.stopTime = stop->value;
    experiment.stepSize = step->value;
    if (defaults.tolerance && std::isfinite(*defaults.tolerance) && *defaults.tolerance > 0.0)
        experiment.tolerance = defaults.tolerance;
    return experiment;
}

StartValue startValue(const ModelDescription& description, const std::string& name, const std::string& text) {
    try {
        return startValueOf(startVariable(description, name), text);
    } catch (const UsageError& error) {
        throw UsageError("--start-value " + printable(name) + "=" + printable(text, 40) + ": " + error.what());
    }
}

const ScalarVariable& startVariable(const ModelDescription& description, const std::string& name) {
    const ScalarVariable* variable = description.find(name);
    if (!variable)
        throw UsageError("the FMU has no variable '" + printable(name) + "'");
    if (!settableAtStart(*variable))
        throw UsageError("'" + printable(name) + "' cannot be set before initialization");
    return *variable;
}

StartValue startValueOf(const ScalarVariable& variable, const std::string& text) {
    StartValue start{&variable, 0.0, {}};
    if (variable.kind() == ValueKind::Text) {
        start.text = text;
        return start;
    }
    if (variable.kind() == ValueKind::Boolean && (text == "true" || text == "false")) {
        start.number = text == "true" ? 1.0 : 0.0;
        return start;
    }
    if (!parseNumber(text, start.number))
        throw UsageError("'" + printable(text, 40) + "' is not a number");
    const std::string why = unfit(variable.kind(), start.number);
    if (!why.empty())
        throw UsageError("'" + printable(text, 40) + "' " + why);
    return start;
}

std::shared_ptr<const InputSignals> inputSignals(const ModelDescription& description, InputTable table,
                                                 const std::string& path) {
    if (table.times.empty())
        throw RunError(path + ": no rows after the header");
    std::vector<InputSignals::Column> columns;
    for (size_t j = 0; j < table.columns.size(); ++j) {
        const std::string& name = table.columns[j];
        const ScalarVariable* variable = description.find(name);
        if (!variable)
            throw UsageError(path + ": the column '" + name + "' names no variable of the FMU");
        if (!settableWhileStepping(*variable))
            throw UsageError(path + ": the column '" + name + "' is neither an input nor a tunable parameter");
        if (variable->kind() == ValueKind::Text)
            throw UsageError(path + ": the column '" + name + "' is a String variable; the file holds numbers");
        InputSignals::Column column{
            variable, variable->kind() == ValueKind::Real && variable->variability == Variability::Continuous, {}};
        column.values.reserve(table.times.size());
        for (size_t i = 0; i < table.times.size(); ++i) {
            const double value = table.value(i, j);
            const std::string why = unfit(variable->kind(), value);
            if (!why.empty())
                throw UsageError(path + " line " + std::to_string(table.lines[i]) + ", column '" + name + "': '" +
                                 formatNumber(value) + "' " + why);
            column.values.push_back(value);
        }
        columns.push_back(std::move(column));
    }
    return std::make_shared<const InputSignals>(std::move(table.times), std::move(columns));
}

void checkLogCategories(const ModelDescription& description, const std::vector<std::string>& categories) {
    if (description.logCategories.empty())
        return;
    for (const std::string& category : categories) {
        bool known = false;
        for (const std::string& declared : description.logCategories)
            known = known || declared == category;
        if (known)
            continue;
        std::string list;
        for (const std::string& declared : description.logCategories)
            list += (list.empty() ? "" : ", ") + declared;
        throw UsageError("--log " + category + ": the FMU declares no such category (it has " + list + ")");
    }
}
