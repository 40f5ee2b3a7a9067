// One run's settings: what a run is asked to do, as plan.h builds and
// checks it from what the user wrote (the times asked for among it).
#ifndef BRIMGATE_RUNNER_RUN_SETTINGS_H
#define BRIMGATE_RUNNER_RUN_SETTINGS_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/io/numbers.h"

struct ScalarVariable;
class InputSignals;
class SampledInputs;

// The times given on the command line (finite, as their parsing checks);
// what is missing comes from the DefaultExperiment, the start time else 0.
struct TimesAsked {
    std::optional<double> startTime;
    std::optional<double> stopTime;
    std::optional<double> stepSize;
};

struct Experiment {
    double startTime = 0.0;
    double stopTime = 0.0;
    double stepSize = 0.0;  // the communication step
    std::optional<double> tolerance;
};

struct StartValue {
    const ScalarVariable* variable;
    Number number;     // all kinds but Text
    std::string text;  // Text
};

// Which of the FMU's messages a run asks for. By default the categories the
// standard recommends for errors (logStatusError, logStatusFatal) and
// logError, those of them the FMU declares; an FMU that declares none of
// them gets fmi2SetDebugLogging(fmi2True) with no list, and of its messages
// only those of status fmi2Error or worse are shown. `categories` are asked
// for besides; `quiet` drops the default, `all` asks for every category.
struct LogSettings {
    std::vector<std::string> categories;
    bool quiet = false;
    bool all = false;
};

// The variables belong to the description of the FMU the run is given.
struct RunSettings {
    Experiment experiment;
    double outputInterval = 0.0;  // 0: a row at every communication point
    std::vector<StartValue> startValues;
    std::shared_ptr<const InputSignals> inputs;  // none: no input file
    // `inputs` as every run of these settings meets them, worked out once
    // for the runs of a sweep (sampled_inputs.h); none: each run works it
    // out itself.
    std::shared_ptr<const SampledInputs> sampledInputs;
    LogSettings logging;
};

#endif
