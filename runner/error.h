// The one kind of failure the runner reports: a single line naming the cause,
// after which the run is abandoned and everything it made is cleaned up.
#ifndef BRIMGATE_RUNNER_ERROR_H
#define BRIMGATE_RUNNER_ERROR_H

#include <stdexcept>
#include <string>

class RunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of errno's current value, for messages about files.
std::string systemError();

#endif
