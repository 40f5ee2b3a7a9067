// One co-simulation run of an opened FMU on one of its instances. A single
// run of brimgate-run and every run of a sweep are this function.
#ifndef BRIMGATE_RUNNER_RUN_RUN_H
#define BRIMGATE_RUNNER_RUN_RUN_H

#include <atomic>
#include <string>

#include "runner/fmu/binding.h"
#include "runner/run/results.h"
#include "runner/run/settings.h"

class LoadedFmu;

struct RunOutcome {
    enum class Kind {
        Completed,    // at the stop time
        Terminated,   // at endTime, because the FMU asked to (message says when and why)
        Refused,      // the settings do not fit the FMU, nothing was called (message)
        Failed,       // an FMU call or a sink failed (message)
        Interrupted,  // `interrupt` was raised; endTime is the last point reached
    };
    Kind kind = Kind::Completed;
    double endTime = 0.0;  // the time of the last row
    std::string message;
};

// Runs `instance` of a binding (fmu/binding.h), which must be in the
// instantiated state (new, or after reset()), from the start to the stop
// time; in FMI 2.0's terms:
//   instantiated: fmi2SetDebugLogging; the start values of everything but
//     inputs; fmi2SetupExperiment with the stop time;
//   Initialization Mode: the start values of inputs, then the input file's
//     values just before the start time;
//   then, before each step, the input file's values from the step's start on
//   (inputs and tunable parameters alike); after each step that gets a row,
//   every output, handed to `sink`; fmi2Terminate at the end.
// A step answered fmi2Discard ends the run normally if the FMU asks to
// terminate (fmi2GetBooleanStatus(fmi2Terminated)), at its
// fmi2LastSuccessfulTime, with the last row that of the last step that
// succeeded; anything else that is not fmi2OK or fmi2Warning fails the run.
//
// FMI 3.0 sets every start value and the input file's first values in
// Instantiated, and where the FMU uses Event Mode leaves initialization in
// it. A step that ends early (StepReport) makes a communication point where
// it ended, and the next goes on from there; Event Mode comes where a step
// asks for it, where a time event the FMU announced is due (a point of its
// own where steps may vary) and where the input file has an input event
// (one between points at the next point), and the point gets a row after
// the event as well as the one before it. terminateSimulation ends the run
// normally; fmi3Discard fails it.
//
// The run throws nothing for the FMU's or the sink's failures (both are in
// the outcome), keeps no state of its own beyond the call, writes messages
// only through the instance's logger, and checks `interrupt` (non-zero: stop
// at the next communication point) at every step; so several runs, each with
// an instance of its own, may go at once on several threads where the FMU
// allows several instances. After the run the instance is terminated or
// failed; reset() makes it ready for another run.
//
// One function for every binding: run.cpp makes it for each binding's
// Instance.
template <FmuInstance Instance>
RunOutcome run(const LoadedFmu& fmu, Instance& instance, const RunSettings& settings, RowSink& sink,
               const std::atomic<int>& interrupt);

#endif
