// The level switch: what makes this FMU this model, in the terms of no FMI
// version. Each FMI layer adapts it: the variables (variables.h), the
// switching law (law.h) and the identity each interface checks.
#ifndef BRIMGATE_MODEL_H
#define BRIMGATE_MODEL_H

#include "law.h"
#include "platform.h"
#include "variables.h"

BRIMGATE_HIDDEN_BEGIN

namespace model {

// The build reads these two lines to write the modelDescription.xml files,
// so a description and its library cannot drift apart. A new one for an
// interface whenever its variables change meaning.
constexpr char fmi2Guid[] = "{ad87a002-eace-433b-ac13-eefb2e6036b4}";
constexpr char fmi3InstantiationToken[] = "{5ea0f48a-307e-446f-ab67-deb4d8bee1c0}";

}  // namespace model

BRIMGATE_HIDDEN_END

#endif
