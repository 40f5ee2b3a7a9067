// The outputs of a run, one sample per output row.
#ifndef BRIMGATE_RUNNER_RESULTS_H
#define BRIMGATE_RUNNER_RESULTS_H

#include <string>
#include <vector>

#include "model_description.h"

struct OutputSeries {
    const ScalarVariable* variable;
    std::vector<double> values;      // numbers; booleans as 0 and 1
    std::vector<std::string> texts;  // String outputs only
};

struct Results {
    std::vector<double> time;
    std::vector<OutputSeries> outputs;  // in the order of ModelVariables
};

#endif
