// One co-simulation run from start to stop time with a fixed communication
// step: instantiate, start values, setup, initialization with the inputs of
// the start time, then [set inputs, fmi2DoStep, read outputs] per step.
#ifndef BRIMGATE_RUNNER_SIMULATION_H
#define BRIMGATE_RUNNER_SIMULATION_H

#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "csv.h"
#include "fmu.h"
#include "model_description.h"
#include "results.h"

struct Experiment {
    double startTime = 0.0;
    double stopTime = 0.0;
    double stepSize = 0.0;
    std::optional<double> tolerance;
};

// Communication point k is startTime + k * stepSize; when the interval is not
// a whole number of steps, one last, shorter step ends at stopTime. A step
// size that is not positive is left to the FMU to refuse: such a schedule has
// one step at most.
class Schedule {
public:
    explicit Schedule(const Experiment& experiment);
    uint64_t steps() const { return steps_; }
    double time(uint64_t k) const;
    double stepSize(uint64_t k) const;

private:
    double start_;
    double stop_;
    double step_;
    uint64_t steps_ = 0;
    bool shortLast_ = false;
};

struct StartValue {
    const ScalarVariable* variable;
    double number = 0.0;  // all types but String
    std::string text;     // String
};

struct RunSetup {
    const ModelDescription* description = nullptr;
    Experiment experiment;
    std::vector<StartValue> startValues;
    const InputTable* inputs = nullptr;                  // none: no input file
    std::vector<const ScalarVariable*> inputVariables;   // one per column of `inputs`
    std::vector<std::string> logCategories;
    bool logAll = false;
};

// RunError on any status that ends the run, or when `interrupted` is set.
Results simulate(const FmiFunctions& fmi, const RunSetup& setup, const std::string& resourceUri,
                 const volatile std::sig_atomic_t& interrupted);

#endif
