// The FMI 2.0 layer's contract with its model: the variable counts, value
// references and GUID it takes from the neutral model, and the hooks it
// calls at fixed points of an instance's life. brimgate's hooks are in
// model_hooks.cpp; the tests' probe model implements the same ones.
#ifndef BRIMGATE_MODEL_HOOKS_H
#define BRIMGATE_MODEL_HOOKS_H

#include "instance.h"
#include "model.h"

BRIMGATE_HIDDEN_BEGIN

constexpr const char* modelGuid = model::fmi2Guid;

// Constants, so that the arrays' sizes and the range checks fold.
constexpr fmi2ValueReference realCount = model::countOf(model::Type::real);
constexpr fmi2ValueReference integerCount = model::countOf(model::Type::integer);
constexpr fmi2ValueReference booleanCount = model::countOf(model::Type::boolean);
constexpr fmi2ValueReference stringCount = model::countOf(model::Type::string);
constexpr fmi2ValueReference eventIndicatorCount = 0;

constexpr fmi2ValueReference vrUpperThreshold =
    model::variables[model::upperThreshold].fmi2Reference;  // real
constexpr fmi2ValueReference vrLowerThreshold =
    model::variables[model::lowerThreshold].fmi2Reference;  // real
constexpr fmi2ValueReference vrLevel = model::variables[model::level].fmi2Reference;  // real
constexpr fmi2ValueReference vrSwitchOutput =
    model::variables[model::switchOutput].fmi2Reference;  // boolean

// The hooks. The layer calls them here, never through the names hooks.cpp
// exports them under (setStartValues, calculateValues, getReal,
// eventUpdate, fmi2DoStepInternal), so that no host's function of such a
// name can stand in for them.
namespace model {

// At creation and at every reset: every variable to its start value.
void writeStartValues(ComponentInstance* comp);

// Before a read after values were written, and at the end of
// initialization: whatever the model computes from the other values.
void recalculate(ComponentInstance* comp);

// A real variable's value, for a reference already checked.
fmi2Real readReal(const ComponentInstance* comp, fmi2ValueReference vr);

// Called by nobody: this model has no events.
void updateEvent(ComponentInstance* comp, fmi2EventInfo* eventInfo, fmi2Integer isTimeEvent);

// One communication step, after fmi2DoStep has accepted it.
fmi2Status doStep(ComponentInstance* comp, fmi2Real currentCommunicationPoint,
                  fmi2Real communicationStepSize, fmi2Boolean noSetFMUStatePriorToCurrentPoint);

}  // namespace model

BRIMGATE_HIDDEN_END

#endif
