// The runner's failures: a single line naming the cause, after which the run
// is abandoned and everything it made is cleaned up.
#ifndef BRIMGATE_RUNNER_IO_ERROR_H
#define BRIMGATE_RUNNER_IO_ERROR_H

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Text from outside (a cell, a name) fit to stand in a one-line message:
// control bytes written as \xNN, so that none ends the line or cuts it
// short, and at most `limit` bytes of it, the rest shown as "...".
std::string printable(std::string_view text, std::size_t limit = std::string_view::npos);

#endif
