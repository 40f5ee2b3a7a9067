// The model's hooks: its start values, and nothing to recompute.
#include <string.h>

#include "model.h"

namespace {

// The start value of every variable. modelDescription.xml declares the same,
// and the package test holds the two together. The string variable starts
// with no text, which reads as the empty text it is declared with.
constexpr fmi2Real realStartValues[realCount] = {0.0, 0.0, 0.0, 0.0};
constexpr fmi2Integer integerStartValues[integerCount] = {0};
constexpr fmi2Boolean booleanStartValues[booleanCount] = {fmi2False, fmi2False, fmi2False,
                                                          fmi2False, fmi2False};

}  // namespace

namespace model {

void writeStartValues(ComponentInstance* comp) {
    memcpy(comp->realValues, realStartValues, sizeof realStartValues);
    memcpy(comp->integerValues, integerStartValues, sizeof integerStartValues);
    memcpy(comp->booleanValues, booleanStartValues, sizeof booleanStartValues);
    for (fmi2ValueReference vr = 0; vr < stringCount; ++vr)
        releaseText(comp, comp->stringValues[vr]);
}

void recalculate(ComponentInstance*) {}

fmi2Real readReal(const ComponentInstance* comp, fmi2ValueReference vr) {
    return comp->realValues[vr];
}

void updateEvent(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {}

}  // namespace model
