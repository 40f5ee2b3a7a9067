// brimgate-run: runs an FMI 2.0 co-simulation FMU with a fixed communication
// step and writes its outputs as CSV and as an SVG plot, once or for every
// row of a sweep's table. What each part does is in cli/.
#include <atomic>
#include <exception>
#include <string>

#include "runner/cli/commands.h"
#include "runner/cli/options.h"
#include "runner/io/console.h"
#include "runner/io/error.h"
#include "runner/system/process.h"

namespace {

// The number of the signal that asks the run to stop, or 0.
std::atomic<int> interruption{0};

extern "C" void onSignal(int signal) { interruption.store(signal); }

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        if (!parseOptions(argc, argv, options))
            return 0;
    } catch (const UsageError& error) {
        console::message(std::string("brimgate-run: error: ") + error.what() + " (see brimgate-run --help)");
        return 2;
    }
    // A signal ends the run at the next step, through the same path as an
    // error, so that the instance is freed and no temporary file or
    // directory stays behind; a second one ends the program at once.
    // A closed standard output is a failed write, told and cleaned up like
    // any other, rather than a death that leaves the unpacked FMU behind.
    catchInterrupts(onSignal);
    try {
        return options.sweep.empty() ? singleRunCommand(options, interruption) : sweepCommand(options, interruption);
    } catch (const Interrupted&) {
        console::message("brimgate-run: interrupted before the run");
        return 128 + interruption.load();
    } catch (const std::exception& error) {
        // What a signal cut short (unpacking, the wait for a pipe's reader)
        // is told as the interrupt it is.
        if (const int signal = interruption.load()) {
            console::message(std::string("brimgate-run: ") + error.what());
            return 128 + signal;
        }
        console::message(std::string("brimgate-run: error: ") + error.what());
        return dynamic_cast<const UsageError*>(&error) ? 2 : 1;
    }
}
