// The runner's standard error: messages, one per line, and a progress line
// that a message never lands in the middle of.
#ifndef BRIMGATE_RUNNER_IO_CONSOLE_H
#define BRIMGATE_RUNNER_IO_CONSOLE_H

#include <chrono>
#include <string>

#include "runner/io/logger.h"

namespace console {

bool isTerminal();  // standard error

void message(const std::string& line);
// Shown in place on a terminal (redrawn each call); elsewhere each call is a line.
void progress(const std::string& line);
void endProgress();

}  // namespace console

// When the progress of a run or a sweep is shown: once it has taken a
// second, then every tenth of a second on a terminal and every second
// elsewhere.
class ProgressPace {
public:
    // Whether a progress line is due now; if so, the next one is due a
    // pace later.
    bool due();

private:
    std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::seconds(1);
};

// A run's messages on standard error, and its progress at the pace above.
class ConsoleLogger : public Logger {
public:
    ~ConsoleLogger() override { console::endProgress(); }
    void message(const std::string& line) override { console::message(line); }
    void progress(double time, double startTime, double stopTime) override;

private:
    ProgressPace pace_;
};

#endif
