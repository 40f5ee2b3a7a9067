// Where a run's messages go: the FMU's log, the runner's notes and the
// progress of a long run.
#ifndef BRIMGATE_RUNNER_IO_LOGGER_H
#define BRIMGATE_RUNNER_IO_LOGGER_H

#include <string>

// A run calls its logger from the run's own thread only, so a logger that
// several runs share across threads must take a lock of its own.
class Logger {
public:
    virtual ~Logger() = default;
    // One line, without its line end.
    virtual void message(const std::string& line) = 0;
    // Called now and then (about every 20 ms of work) with the time reached.
    virtual void progress(double time, double startTime, double stopTime) {
        (void)time;
        (void)startTime;
        (void)stopTime;
    }
};

#endif
