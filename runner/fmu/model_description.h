// What the runner needs from an FMU's modelDescription.xml, of either FMI
// version, in no version's words.
#ifndef BRIMGATE_RUNNER_FMU_MODEL_DESCRIPTION_H
#define BRIMGATE_RUNNER_FMU_MODEL_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runner/io/numbers.h"

enum class FmiVersion { Fmi2, Fmi3 };

// The type of a variable's values. FMI 2.0's Real is a Float64, its Integer
// and Enumeration an Int32; FMI 3.0's Enumeration is an Int64, as its
// version reads and sets them.
enum class VariableType {
    Float64, Float32, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Boolean, String, Binary, Clock
};

// What the runner knows of each type, in the order of VariableType: its
// name, how its values are read, set, written and drawn, and for an integer
// the range of its values. Every rule that differs by type asks this table
// rather than naming types.
struct VariableTypeRow {
    const char* name;
    ValueKind kind;
    std::int64_t least = 0;
    std::uint64_t most = 0;
};
inline constexpr VariableTypeRow variableTypes[] = {
    {"Float64", ValueKind::Real},
    {"Float32", ValueKind::Real},
    {"Int8", ValueKind::Integer, INT8_MIN, INT8_MAX},
    {"UInt8", ValueKind::Integer, 0, UINT8_MAX},
    {"Int16", ValueKind::Integer, INT16_MIN, INT16_MAX},
    {"UInt16", ValueKind::Integer, 0, UINT16_MAX},
    {"Int32", ValueKind::Integer, INT32_MIN, INT32_MAX},
    {"UInt32", ValueKind::Integer, 0, UINT32_MAX},
    {"Int64", ValueKind::Integer, INT64_MIN, INT64_MAX},
    {"UInt64", ValueKind::Unsigned, 0, UINT64_MAX},
    {"Boolean", ValueKind::Boolean, 0, 1},
    {"String", ValueKind::Text},
    {"Binary", ValueKind::None},
    {"Clock", ValueKind::None},
};
inline const VariableTypeRow& rowOf(VariableType type) { return variableTypes[static_cast<size_t>(type)]; }

enum class Causality { Parameter, CalculatedParameter, Input, Output, Local, Independent, StructuralParameter };
enum class Variability { Constant, Fixed, Tunable, Discrete, Continuous };
enum class Initial { Exact, Approx, Calculated, None };

struct ScalarVariable {
    std::string name;
    std::uint32_t valueReference = 0;
    VariableType type = VariableType::Float64;
    Causality causality = Causality::Local;
    Variability variability = Variability::Continuous;
    Initial initial = Initial::None;  // the declared value, or the default for its kind
    std::string unit;  // of a Real: its own, else its declared type's; empty when neither says
    // An array's size in each dimension, in the order of its Dimension
    // elements; none for a scalar. `size` is the number of its values.
    std::vector<std::uint64_t> dimensions;
    std::size_t size = 1;
    // Of a results column (outputsOf): which value of its variable it holds,
    // from 0 in the standard's row-major order.
    std::size_t element = 0;

    ValueKind kind() const { return rowOf(type).kind; }
    bool isArray() const { return !dimensions.empty(); }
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
    FmiVersion version = FmiVersion::Fmi2;
    std::string fmiVersion;  // as written
    std::string modelName;
    // What the FMU checks at instantiation: FMI 2.0's guid, FMI 3.0's
    // instantiationToken.
    std::string token;
    std::string modelIdentifier;  // of the CoSimulation interface; a C identifier
    bool canHandleVariableCommunicationStepSize = false;
    bool canBeInstantiatedOnlyOncePerProcess = false;
    bool hasEventMode = false;                // FMI 3.0
    bool mightReturnEarlyFromDoStep = false;  // FMI 3.0
    DefaultExperiment defaultExperiment;
    std::vector<std::string> logCategories;
    std::vector<ScalarVariable> variables;  // in the order of ModelVariables; grown by add()
    // The results' columns after the time, as outputsOf gives them.
    std::vector<ScalarVariable> outputColumns;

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

// The most values the outputs of a description may come to, so that a short
// description cannot declare arrays that no memory holds.
inline constexpr std::size_t maxOutputColumns = 100000;

// RunError when the file is missing or not well-formed, is neither an FMI
// 2.0 nor an FMI 3.0 description, offers no CoSimulation interface or one
// whose model identifier is not a C identifier, declares two variables of
// one name, or a variable without a name, a valid value reference or a type;
// and by each version's own rules (fmi2_description.cpp,
// fmi3_description.cpp). Of the type definitions only the units of the
// floating-point types are read.
ModelDescription readModelDescription(const std::filesystem::path& file);
// The same from the description's bytes.
ModelDescription parseModelDescription(std::string_view xml);

// Whether `text` is an fmiVersion of FMI 3.0 by its schema's pattern:
// 3.0, 3.1, 3.0.1, 3.0-alpha.2, ...
bool isFmi3Version(std::string_view text);

// May be given a value before initialization: an input, or a variable that
// is not constant and whose initial value is exact or approximate, but never
// a structural parameter, which only FMI 3.0's Configuration Mode sets.
bool settableAtStart(const ScalarVariable& variable);
// May be given a value between steps: an input or a tunable parameter.
bool settableWhileStepping(const ScalarVariable& variable);

// The columns of the results after the time: each output in the order of
// the description, an array as one column per value, named name[1],
// name[2], ... in the standard's row-major order; an output that is no
// number nor text (kind None: FMI 3.0's Binary and Clock) has none.
std::vector<const ScalarVariable*> outputsOf(const ModelDescription& description);
// The outputs that have no column, in the order of the description.
std::vector<const ScalarVariable*> outputsLeftOut(const ModelDescription& description);

#endif
