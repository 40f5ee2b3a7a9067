// The level switch with hysteresis: on at or above the upper threshold, off
// at or below the lower one, and otherwise as it was. The output variable is
// the switch's only memory, so the law only says what a step does to it.
#ifndef BRIMGATE_LAW_H
#define BRIMGATE_LAW_H

#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

namespace model {

enum class Switching { hold, turnOn, turnOff };

// Plain IEEE comparisons: a NaN makes a test false. Switch-off is tested
// first so that it wins when the thresholds overlap.
constexpr Switching switching(double level, double upper, double lower) {
    return level <= lower   ? Switching::turnOff
           : level >= upper ? Switching::turnOn
                            : Switching::hold;
}

}  // namespace model

BRIMGATE_HIDDEN_END

#endif
