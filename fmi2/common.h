// What every export of the FMI layer shares: the record, the model, the
// messages and checks, and the model's recomputation before a read.
#ifndef BRIMGATE_COMMON_H
#define BRIMGATE_COMMON_H

#include "instance.h"
#include "logging.h"
#include "model_hooks.h"

BRIMGATE_HIDDEN_BEGIN

// Runs the model's recomputation once after values were written.
inline void refreshValues(ComponentInstance* comp) {
    if (comp->valuesDirty) {
        model::recalculate(comp);
        comp->valuesDirty = fmi2False;
    }
}

inline ComponentInstance* instanceOf(fmi2Component c) {
    return static_cast<ComponentInstance*>(c);
}

BRIMGATE_HIDDEN_END

#endif
