// brimgate's model in the FMI 3.0 layer's terms: the model's variables and
// the independent variable time, each with its value reference, its type
// among the FMI 3.0 types, the slot that holds it in the instance and the
// states in which a host may set it.
#ifndef BRIMGATE_FMI3_MODEL_H
#define BRIMGATE_FMI3_MODEL_H

#include <stdint.h>

#include "fmi3_states.h"
#include "fmi3_types.h"
#include "model.h"
#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

constexpr const char* modelInstantiationToken = model::fmi3InstantiationToken;

// The types of the get and set families; none marks a value reference that
// names no variable.
enum class ValueType : uint8_t {
    none,
    float32,
    float64,
    int8,
    uint8,
    int16,
    uint16,
    int32,
    uint32,
    int64,
    uint64,
    boolean,
    string,
    binary,
    clock
};

struct Reference {
    ValueType type;
    uint8_t slot;  // index into the instance's values of its type
    InstanceState settable;
    const char* name;
};

// The independent variable: Float64 value reference 0, slot 0 of the
// Float64 values, never set by a host.
constexpr fmi3ValueReference timeReference = 0;
constexpr uint8_t timeSlot = 0;

constexpr ValueType typeOf(model::Type type) {
    return type == model::Type::real      ? ValueType::float64
           : type == model::Type::integer ? ValueType::int32
           : type == model::Type::boolean ? ValueType::boolean
                                          : ValueType::string;
}

// The FMI 2.0 reference is the variable's index among its type; the Float64
// values begin with time.
constexpr uint8_t slotOf(const model::Variable& variable) {
    return static_cast<uint8_t>(variable.fmi2Reference +
                                (variable.type == model::Type::real ? 1 : 0));
}

// Inputs and tunable parameters may be set before and during the steps. The
// output's start is exact, so it may be set only before them.
constexpr InstanceState settableIn(const model::Variable& variable) {
    return variable.causality == model::Causality::output
               ? stateInstantiated | stateInitializationMode
               : setStates;
}

constexpr uint32_t float64Count = 1 + model::countOf(model::Type::real);
constexpr uint32_t int32Count = model::countOf(model::Type::integer);
constexpr uint32_t booleanCount = model::countOf(model::Type::boolean);
constexpr uint32_t stringCount = model::countOf(model::Type::string);

constexpr fmi3ValueReference largestReference() {
    fmi3ValueReference largest = timeReference;
    for (const model::Variable& variable : model::variables)
        largest = variable.fmi3Reference > largest ? variable.fmi3Reference : largest;
    return largest;
}

constexpr fmi3ValueReference referenceCount = largestReference() + 1;

struct ReferenceTable {
    Reference rows[referenceCount];
};

constexpr ReferenceTable makeReferenceTable() {
    ReferenceTable table{};
    table.rows[timeReference] = {ValueType::float64, timeSlot, noState, "time"};
    for (const model::Variable& variable : model::variables)
        table.rows[variable.fmi3Reference] = {typeOf(variable.type), slotOf(variable),
                                              settableIn(variable), variable.name};
    return table;
}

// Indexed by value reference.
constexpr ReferenceTable references = makeReferenceTable();

// The slots the switching law reads and writes.
constexpr uint8_t upperThresholdSlot = slotOf(model::variables[model::upperThreshold]);
constexpr uint8_t lowerThresholdSlot = slotOf(model::variables[model::lowerThreshold]);
constexpr uint8_t levelSlot = slotOf(model::variables[model::level]);
constexpr uint8_t switchOutputSlot = slotOf(model::variables[model::switchOutput]);

BRIMGATE_HIDDEN_END

#endif
