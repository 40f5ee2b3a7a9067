/*
 * Asks the system about cores and the terminal, and sets process-wide signal handling.
 */
#include "runner/system/process.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <thread>

std::size_t availableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    // hardware_concurrency() may return 0 for unknown, so the result is kept at 1 or more.
    return std::max(1u, std::thread::hardware_concurrency());
}

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

void catchInterrupts(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    // The reset is per signal: after a SIGINT, a first SIGTERM still reaches the handler.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}
