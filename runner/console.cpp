/*
 * Writes messages and a progress line to standard error. progressShown records that a progress
 * line stands on the terminal, so that message() clears it first.
 */
#include "console.h"

#include <unistd.h>

#include <cstdio>

namespace {

bool progressShown = false;

}  // namespace

namespace console {

bool isTerminal() {
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

void message(const std::string& line) {
    endProgress();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void progress(const std::string& line) {
    if (isTerminal()) {
        // The escape clears the old line, so a shorter one leaves no tail.
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        progressShown = true;
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    std::fflush(stderr);
}

void endProgress() {
    if (!progressShown)
        return;
    std::fprintf(stderr, "\r\033[K");
    progressShown = false;
}

}  // namespace console
