// The runner's standard error: messages, one per line, and a progress line
// that a message never lands in the middle of.
#ifndef BRIMGATE_RUNNER_CONSOLE_H
#define BRIMGATE_RUNNER_CONSOLE_H

#include <string>

namespace console {

bool isTerminal();  // standard error

void message(const std::string& line);
// Shown in place on a terminal (redrawn each call); elsewhere each call is a line.
void progress(const std::string& line);
void endProgress();

}  // namespace console

#endif
