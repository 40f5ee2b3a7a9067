// What the command line asks for: a single run, or a sweep of many. Each
// returns the program's exit status or throws a RunError (status 1), a
// UsageError (2) or Interrupted; `interruption` is the number of the signal
// that asked the program to stop, or 0.
#ifndef BRIMGATE_RUNNER_CLI_COMMANDS_H
#define BRIMGATE_RUNNER_CLI_COMMANDS_H

#include <atomic>

#include "runner/cli/options.h"
#include "runner/fmu/model_description.h"
#include "runner/run/settings.h"

int singleRunCommand(Options& options, std::atomic<int>& interruption);
// Every run of a sweep is a single run's run with its row's start values added.
int sweepCommand(Options& options, std::atomic<int>& interruption);

// Raised by a signal during the parts before the run, which check for it.
struct Interrupted {};

void checkInterruption(const std::atomic<int>& interruption);

// One line on standard error naming the outputs the results leave out (FMI
// 3.0's Binary and Clock ones), if there are any.
void noteOutputsLeftOut(const ModelDescription& description);

// The settings of a single run, and what every run of a sweep shares.
RunSettings settingsFor(const Options& options, const ModelDescription& description,
                        const std::atomic<int>& interruption);

#endif
