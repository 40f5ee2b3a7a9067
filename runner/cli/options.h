// The command line of brimgate-run.
#ifndef BRIMGATE_RUNNER_CLI_OPTIONS_H
#define BRIMGATE_RUNNER_CLI_OPTIONS_H

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runner/fmu/archive.h"
#include "runner/run/settings.h"
#include "runner/sweep/shard.h"

struct Options {
    std::string fmu;
    TimesAsked times;
    std::optional<double> outputInterval;
    std::vector<std::pair<std::string, std::string>> startValues;  // name, value as given
    std::string input;
    std::string output;
    std::string plot;
    UnpackLimits unpacking;
    LogSettings logging;
    // A sweep: the table, and what only a sweep takes.
    std::string sweep;
    std::optional<size_t> jobs;
    bool freshInstances = false;
    std::string summary;
    std::string outputDir;
    std::optional<Shard> shard;
};

// The options of `argv` into `options`; false when the program is to end at
// once with success (--help and --version, whose text it printed). A
// UsageError names what is wrong.
bool parseOptions(int argc, char** argv, Options& options);

#endif
