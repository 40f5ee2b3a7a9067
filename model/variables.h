// The level switch's variables, in the terms of no FMI version: one row
// each, with the value reference each interface gives it. Both
// modelDescription.xml files are written from this table when the build is
// configured (package/variables.cmake reads the rows), so a row keeps the
// shape of the others: its fields in this order, the description on the
// row's second line, no quote inside a text.
#ifndef BRIMGATE_VARIABLES_H
#define BRIMGATE_VARIABLES_H

#include <stdint.h>

#include "platform.h"

BRIMGATE_HIDDEN_BEGIN

namespace model {

enum class Type { real, integer, boolean, string };
enum class Causality { parameter, input, output };
enum class Variability { tunable, continuous, discrete };

struct Variable {
    const char* name;
    Type type;
    Causality causality;
    Variability variability;
    // A boolean's is 0 or 1; a string's text is always the empty one, so
    // its start is 0. An output starts at it and keeps it until the first
    // step, since the law runs only in a step: its start is exact.
    double start;
    uint32_t fmi2Reference;  // the index among the variables of its type
    uint32_t fmi3Reference;  // unique across types; 0 is FMI 3.0's time
    const char* description;
};

constexpr Variable variables[] = {
    {"upperThreshold", Type::real, Causality::parameter, Variability::tunable, 0, 0, 1,
     "Level at or above which a step turns the switch output on"},
    {"lowerThreshold", Type::real, Causality::parameter, Variability::tunable, 0, 1, 2,
     "Level at or below which a step turns the switch output off; this test wins when both hold"},
    {"spareReal", Type::real, Causality::parameter, Variability::tunable, 0, 2, 3,
     "Spare real: stored and read back unchanged, not used by the switch"},
    {"level", Type::real, Causality::input, Variability::continuous, 0, 3, 4,
     "Measured level, compared with both thresholds at every communication step"},
    {"spareInteger", Type::integer, Causality::parameter, Variability::tunable, 0, 0, 5,
     "Spare integer: stored and read back unchanged, not used by the switch"},
    {"spareBoolean0", Type::boolean, Causality::parameter, Variability::tunable, 0, 0, 6,
     "Spare flag 0: stored and read back unchanged, not used by the switch"},
    {"spareBoolean1", Type::boolean, Causality::parameter, Variability::tunable, 0, 1, 7,
     "Spare flag 1: stored and read back unchanged, not used by the switch"},
    {"spareBoolean2", Type::boolean, Causality::parameter, Variability::tunable, 0, 2, 8,
     "Spare flag 2: stored and read back unchanged, not used by the switch"},
    {"spareBoolean3", Type::boolean, Causality::parameter, Variability::tunable, 0, 3, 9,
     "Spare flag 3: stored and read back unchanged, not used by the switch"},
    {"switchOutput", Type::boolean, Causality::output, Variability::discrete, 0, 4, 10,
     "Switch output: turned on by the step at which the level has reached the upper threshold, off by the step at which it has fallen to the lower one, held in between"},
    {"spareString", Type::string, Causality::parameter, Variability::tunable, 0, 0, 11,
     "Spare text: stored and read back unchanged, not used by the switch; empty until set"},
};

constexpr uint32_t variableCount = sizeof variables / sizeof *variables;

// The rows the switching law reads and writes.
constexpr uint32_t upperThreshold = 0;
constexpr uint32_t lowerThreshold = 1;
constexpr uint32_t level = 3;
constexpr uint32_t switchOutput = 9;

constexpr uint32_t countOf(Type type) {
    uint32_t count = 0;
    for (const Variable& variable : variables)
        count += variable.type == type ? 1 : 0;
    return count;
}

// What an interface relies on, checked where the table is compiled.
constexpr bool referencesIndexTheirType() {
    uint32_t seen[4] = {0, 0, 0, 0};
    for (const Variable& variable : variables) {
        uint32_t& next = seen[static_cast<int>(variable.type)];
        if (variable.fmi2Reference != next)
            return false;
        ++next;
    }
    return true;
}

constexpr bool referencesAreUnique() {
    for (uint32_t i = 0; i < variableCount; ++i) {
        if (variables[i].fmi3Reference == 0)
            return false;
        for (uint32_t j = 0; j < i; ++j)
            if (variables[i].fmi3Reference == variables[j].fmi3Reference)
                return false;
    }
    return true;
}

constexpr bool startsAreOfTheirType() {
    for (const Variable& variable : variables) {
        const double start = variable.start;
        const bool whole = start == static_cast<double>(static_cast<int32_t>(start));
        if ((variable.type == Type::integer && !whole) ||
            (variable.type == Type::boolean && start != 0 && start != 1) ||
            (variable.type == Type::string && start != 0))
            return false;
    }
    return true;
}

static_assert(referencesIndexTheirType(),
              "an FMI 2.0 value reference must be its variable's index among its type");
static_assert(referencesAreUnique(), "FMI 3.0 value references must be unique and not 0");
static_assert(startsAreOfTheirType(), "a start value does not fit its variable's type");
static_assert(variables[upperThreshold].type == Type::real &&
                  variables[lowerThreshold].type == Type::real &&
                  variables[level].type == Type::real &&
                  variables[switchOutput].type == Type::boolean &&
                  variables[switchOutput].causality == Causality::output,
              "the law's rows are not the variables it reads and writes");

}  // namespace model

BRIMGATE_HIDDEN_END

#endif
