// The runner's failures: a single line naming the cause, after which the run
// is abandoned and everything it made is cleaned up.
#ifndef BRIMGATE_RUNNER_ERROR_H
#define BRIMGATE_RUNNER_ERROR_H

#include <stdexcept>
#include <string>

// A failure of the FMU or of a file (exit status 1).
class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the user asked wrongly: an option, a start value, an input column
// (exit status 2).
class UsageError : public RunError {
public:
    using RunError::RunError;
};

// The text of errno's current value, for messages about files.
std::string systemError();

#endif
