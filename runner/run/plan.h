// One run's settings from what the user wrote, checked against the FMU's
// description. A refusal of what was asked is a UsageError that names it.
#ifndef BRIMGATE_RUNNER_RUN_PLAN_H
#define BRIMGATE_RUNNER_RUN_PLAN_H

#include <memory>
#include <string>
#include <vector>

#include "runner/fmu/model_description.h"
#include "runner/run/settings.h"

struct InputTable;

// UsageError, naming the option or the DefaultExperiment's attribute, for a
// time that is missing, not finite, a step size that is not positive, or a
// stop time before the start time. A DefaultExperiment tolerance that is not
// a positive number is left out.
Experiment experimentFor(const ModelDescription& description, const TimesAsked& asked);

// `text` for the variable `name`: booleans as true, false, 1 or 0.
// UsageError for an unknown name, a variable that may not be set before
// initialization, or a value that does not fit its type.
StartValue startValue(const ModelDescription& description, const std::string& name, const std::string& text);

// The two halves of startValue, for callers that say themselves where the
// name and the text came from (a sweep's table): each UsageError gives the
// reason alone.
const ScalarVariable& startVariable(const ModelDescription& description, const std::string& name);
StartValue startValueOf(const ScalarVariable& variable, const std::string& text);

// The columns of an input file as signals. UsageError for a column that names
// no variable, a variable that is neither an input nor a tunable parameter, a
// String variable, or a value that does not fit its type; RunError for a
// file without rows.
std::shared_ptr<const InputSignals> inputSignals(const ModelDescription& description, InputTable table,
                                                 const std::string& path);

// UsageError for a category the FMU does not declare (an FMU that declares
// none takes any).
void checkLogCategories(const ModelDescription& description, const std::vector<std::string>& categories);

#endif
