/*
 * Writes messages and progress to standard error. progressShown records that a terminal line holds
 * progress text without a line end, which the next message erases before it prints. The flag has
 * no lock, so threads that share these functions must take turns.
 */
#include "runner/io/console.h"

#include <cstdio>

#include "runner/system/process.h"

namespace {

bool progressShown = false;

}  // namespace

namespace console {

bool isTerminal() {
    static const bool terminal = standardErrorIsTerminal();
    return terminal;
}

void message(const std::string& line) {
    endProgress();
    std::fprintf(stderr, "%s\n", line.c_str());
}

void progress(const std::string& line) {
    if (isTerminal()) {
        // Goes back to the line's start and erases it, so a shorter text leaves no tail of a
        // longer one.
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

bool ProgressPace::due() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_)
        return false;
    // Counted from now, so a long gap brings one line and not a burst.
    next_ = now + (console::isTerminal() ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000));
    return true;
}

void ConsoleLogger::progress(double time, double startTime, double stopTime) {
    if (!pace_.due())
        return;
    // A run of no length counts as complete, which avoids dividing by zero.
    const double share = stopTime > startTime ? (time - startTime) / (stopTime - startTime) : 1.0;
    char line[128];
    std::snprintf(line, sizeof line, "brimgate-run: t = %.6g of %.6g (%d%%)", time, stopTime,
                  static_cast<int>(share * 100.0));
    console::progress(line);
}
