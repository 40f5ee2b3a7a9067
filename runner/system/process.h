// The program's surroundings, as the operating system tells them: its
// cores, its standard error, its signals.
#ifndef BRIMGATE_RUNNER_SYSTEM_PROCESS_H
#define BRIMGATE_RUNNER_SYSTEM_PROCESS_H

#include <cstddef>

// The cores this process may run on: the default number of a sweep's workers.
std::size_t availableCores();

// Whether standard error is a terminal.
bool standardErrorIsTerminal();

// Calls `handler` with the signal's number on SIGINT, SIGTERM or SIGHUP, the
// first time only: a second such signal ends the program as it would have
// without. Ignores SIGPIPE, so that a closed standard output is a failed
// write rather than a death.
void catchInterrupts(void (*handler)(int));

#endif
