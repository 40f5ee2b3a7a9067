// What the runner needs from an FMU's modelDescription.xml.
#ifndef BRIMGATE_RUNNER_FMU_MODEL_DESCRIPTION_H
#define BRIMGATE_RUNNER_FMU_MODEL_DESCRIPTION_H

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/io/numbers.h"

enum class VariableType { Real, Integer, Boolean, String, Enumeration };

// What the runner knows of each type, in the order of VariableType: the
// element that declares it in modelDescription.xml, and how its values are
// read, set, written and drawn. Every rule that differs by type asks this
// table for the kind rather than naming types.
struct VariableTypeRow {
    const char* element;
    ValueKind kind;
};
inline constexpr VariableTypeRow variableTypes[] = {
    {"Real", ValueKind::Real},    {"Integer", ValueKind::Integer},     {"Boolean", ValueKind::Boolean},
    {"String", ValueKind::Text},  {"Enumeration", ValueKind::Integer},
};
enum class Causality { Parameter, CalculatedParameter, Input, Output, Local, Independent };
enum class Variability { Constant, Fixed, Tunable, Discrete, Continuous };
enum class Initial { Exact, Approx, Calculated, None };

struct ScalarVariable {
    std::string name;
    std::uint32_t valueReference = 0;
    VariableType type = VariableType::Real;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::None;  // the declared value, or the default for its kind
    std::string unit;  // of a Real: its own, else its declared type's; empty when neither says

    ValueKind kind() const { return variableTypes[static_cast<size_t>(type)].kind; }
};

// Each as written, any xs:double: NaN and infinities included, for the run
// to refuse where it would use one.
struct DefaultExperiment {
    std::optional<double> startTime;
    std::optional<double> stopTime;
    std::optional<double> tolerance;
    std::optional<double> stepSize;
};

struct ModelDescription {
    std::string fmiVersion;
    std::string modelName;
    std::string guid;
    std::string modelIdentifier;  // of the CoSimulation interface; a C identifier
    bool canHandleVariableCommunicationStepSize = false;
    bool canBeInstantiatedOnlyOncePerProcess = false;
    DefaultExperiment defaultExperiment;
    std::vector<std::string> logCategories;
    std::vector<ScalarVariable> variables;  // in the order of ModelVariables; grown by add()

    // Appends `variable`; false, adding nothing, when its name is taken.
    bool add(ScalarVariable variable);
    void reserve(size_t count);
    const ScalarVariable* find(std::string_view name) const;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    // Index into `variables`: a description may declare many thousands.
    std::unordered_map<std::string, size_t, NameHash, std::equal_to<>> byName_;
};

// RunError when the file is missing or not well-formed, is not an FMI 2.0
// description, offers no CoSimulation interface or one whose model
// identifier is not a C identifier, declares two variables of one name, or a
// variable without a name, a valid value reference or a type. Of the type
// definitions only the units of Real types are read.
ModelDescription readModelDescription(const std::filesystem::path& file);
// The same from the description's bytes.
ModelDescription parseModelDescription(std::string_view xml);

// May be given a value before initialization: an input, or a variable that
// is not constant and whose initial value is exact or approximate.
bool settableAtStart(const ScalarVariable& variable);
// May be given a value between steps: an input or a tunable parameter.
bool settableWhileStepping(const ScalarVariable& variable);

// The outputs of the description, in its order.
std::vector<const ScalarVariable*> outputsOf(const ModelDescription& description);

#endif
