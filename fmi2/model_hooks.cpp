// brimgate's hooks: the neutral model in the FMI 2.0 layer's terms.
#include "model_hooks.h"

namespace model {

void writeStartValues(ComponentInstance* comp) {
    for (const Variable& variable : variables) {
        const uint32_t vr = variable.fmi2Reference;
        switch (variable.type) {
        case Type::real:
            comp->realValues[vr] = variable.start;
            break;
        case Type::integer:
            comp->integerValues[vr] = static_cast<fmi2Integer>(variable.start);
            break;
        case Type::boolean:
            comp->booleanValues[vr] = variable.start != 0 ? fmi2True : fmi2False;
            break;
        case Type::string:
            // No text, which reads as the empty text it starts with.
            releaseText(comp, comp->stringValues[vr]);
            break;
        }
    }
}

void recalculate(ComponentInstance*) {}

fmi2Real readReal(const ComponentInstance* comp, fmi2ValueReference vr) {
    return comp->realValues[vr];
}

void updateEvent(ComponentInstance*, fmi2EventInfo*, fmi2Integer) {}

fmi2Status doStep(ComponentInstance* comp, fmi2Real, fmi2Real, fmi2Boolean) {
    // The output is written only when the law switches it: a host may have
    // set it to any value, which a held step keeps as it is.
    switch (switching(comp->realValues[vrLevel], comp->realValues[vrUpperThreshold],
                      comp->realValues[vrLowerThreshold])) {
    case Switching::turnOn:
        comp->booleanValues[vrSwitchOutput] = fmi2True;
        break;
    case Switching::turnOff:
        comp->booleanValues[vrSwitchOutput] = fmi2False;
        break;
    case Switching::hold:
        break;
    }
    return fmi2OK;
}

}  // namespace model
