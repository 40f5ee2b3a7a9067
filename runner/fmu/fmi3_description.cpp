// FMI 3.0's modelDescription.xml: an element per variable named after its
// type, arrays by their Dimension elements, the instantiation token.
#include <algorithm>
#include <charconv>
#include <limits>

#include "runner/fmu/description_reader.h"

using namespace description_xml;

namespace {

// The type of each FMI 3.0 variable element; an Enumeration is read and set
// as an Int64.
struct TypeElement {
    const char* element;
    VariableType type;
};
constexpr TypeElement typeElements[] = {
    {"Float64", VariableType::Float64}, {"Float32", VariableType::Float32}, {"Int8", VariableType::Int8},
    {"UInt8", VariableType::UInt8},     {"Int16", VariableType::Int16},     {"UInt16", VariableType::UInt16},
    {"Int32", VariableType::Int32},     {"UInt32", VariableType::UInt32},   {"Int64", VariableType::Int64},
    {"UInt64", VariableType::UInt64},   {"Boolean", VariableType::Boolean}, {"String", VariableType::String},
    {"Binary", VariableType::Binary},   {"Enumeration", VariableType::Int64}, {"Clock", VariableType::Clock},
};

// In the order of Causality.
const char* const causalities[] = {"parameter", "calculatedParameter", "input",
                                   "output",    "local",               "independent",
                                   "structuralParameter"};

bool isParameter(Causality causality) {
    return causality == Causality::Parameter || causality == Causality::StructuralParameter ||
           causality == Causality::CalculatedParameter;
}

// The variability a variable has when its description does not say.
Variability defaultVariability(Causality causality, ValueKind kind) {
    // The causality is tested before the kind, since a Float64 parameter would otherwise come out
    // as Continuous. A Float64 local is Continuous, an Int32 local Discrete.
    if (isParameter(causality))
        return Variability::Fixed;
    return kind == ValueKind::Real ? Variability::Continuous : Variability::Discrete;
}

// The initial value a variable has when its description does not say: an
// input's start is exact, unlike in FMI 2.0.
Initial defaultInitial(Causality causality, Variability variability) {
    if (causality == Causality::Independent)
        return Initial::None;
    // A calculatedParameter is left out although isParameter counts it as a parameter: it falls
    // through to Calculated unless its variability is Constant.
    if (causality == Causality::Input || variability == Variability::Constant ||
        causality == Causality::Parameter || causality == Causality::StructuralParameter)
        return Initial::Exact;
    return Initial::Calculated;
}

// Null for any node that is no variable element, such as the whitespace between elements, so
// callers use it as a filter. The pointer leads into the constant table and stays valid.
const TypeElement* typeElementOf(const xmlNode* node) {
    for (const TypeElement& candidate : typeElements)
        if (named(node, candidate.element))
            return &candidate;
    return nullptr;
}

TypeUnits typeUnits(const xmlNode* root) {
    TypeUnits units;
    // Units are gathered from the floating-point types only, as readVariable asks for a unit only
    // when the kind is Real. A named type without a unit is entered with an empty one.
    if (const xmlNode* types = child(root, "TypeDefinitions"))
        for (const xmlNode* node = types->children; node; node = node->next)
            if (named(node, "Float64Type") || named(node, "Float32Type"))
                if (const auto name = attribute(node, "name"))
                    units.emplace(*name, attribute(node, "unit").value_or(""));
    return units;
}

// A whole number of 64 bits, digits only.
std::optional<std::uint64_t> naturalOf(const std::string& text) {
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    // For an unsigned value from_chars takes no sign and no leading space, and reports an error
    // for a number past 64 bits. It stops quietly at the first other character, so "12a" is
    // refused only because stop is not the end.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// A Dimension that a variable's value sets, resolved once every variable is read.
struct PendingDimension {
    // An index and not a pointer, because the variable is still being read, and is not yet in the
    // description, when the entry is made.
    size_t variable;  // index into the description's variables
    size_t dimension;
    std::uint32_t valueReference;
};

// What a Dimension may refer to: the start of each UInt64 variable that has
// one, by value reference.
using SizeStarts = std::unordered_map<std::uint32_t, std::uint64_t>;

// A dimension's size: positive, as the standard requires of every start.
std::uint64_t positiveSize(std::optional<std::uint64_t> size, const ScalarVariable& variable,
                           const std::string& source) {
    // Zero is refused here for sizeArrays too, which divides by each extent. The dereference below
    // relies on malformed not returning.
    if (!size || *size == 0)
        malformed("a Dimension of '" + printable(variable.name) + "' has " + source +
                  ", which is not a positive whole number");
    return *size;
}

// Appends the extents in document order. A size given by a start is final at once; one given by a
// valueReference is entered as 0 and noted in pending for sizeArrays. The index is the variable's
// zero-based place in the description.
void readDimensions(const xmlNode* node, ScalarVariable& variable, size_t index,
                    std::vector<PendingDimension>& pending) {
    for (const xmlNode* element = node->children; element; element = element->next) {
        if (!named(element, "Dimension"))
            continue;
        if (variable.type == VariableType::Clock)
            malformed("the Clock '" + printable(variable.name) + "' has a Dimension; clocks are scalars");
        const auto start = attribute(element, "start");
        const auto reference = attribute(element, "valueReference");
        // Equal answers mean that both attributes are there or neither is, and both cases are
        // refused.
        if (start.has_value() == reference.has_value())
            malformed("a Dimension of '" + printable(variable.name) +
                      "' has to have either a start or a valueReference");
        if (start) {
            variable.dimensions.push_back(
                positiveSize(naturalOf(*start), variable, "the start \"" + printable(*start, 40) + "\""));
            continue;
        }
        const auto vr = naturalOf(*reference);
        // The range is checked before the cast below, which would otherwise turn 4294967296 into 0
        // and silently refer to another variable.
        if (!vr || *vr > 0xffffffffULL)
            malformed("a Dimension of '" + printable(variable.name) + "' has no valid valueReference");
        // This has to come before the placeholder is appended, while size() is still the place it
        // will take. With a first extent of 3 already read, dimension is 1 and the extents become
        // 3, 0.
        pending.push_back({index, variable.dimensions.size(), static_cast<std::uint32_t>(*vr)});
        variable.dimensions.push_back(0);
    }
}

// The steps depend on each other: the default variability needs the causality and the type, and
// the default initial needs the final variability. The index counts from one here.
ScalarVariable readVariable(const xmlNode* node, const TypeElement& typed, size_t index, const TypeUnits& units,
                            SizeStarts& sizeStarts, std::vector<PendingDimension>& pending) {
    ScalarVariable variable;
    readCommonAttributes(node, index, "variable", causalities, variable);
    variable.type = typed.type;
    if (!attribute(node, "variability"))
        variable.variability = defaultVariability(variable.causality, variable.kind());
    if (variable.kind() == ValueKind::Real)
        variable.unit = unitOf(node, units);
    variable.initial = initialOf(node, variable.name, defaultInitial(variable.causality, variable.variability));
    // A start that is no single whole number, such as an array's "2 3", is no error here. It is
    // just not recorded, and the description is refused later only if a Dimension refers to it.
    if (variable.type == VariableType::UInt64)
        if (const auto start = attribute(node, "start"))
            if (const auto value = naturalOf(*start))
                sizeStarts.emplace(variable.valueReference, *value);
    // Turns the one-based index into the zero-based place that pending keeps: the fourth variable
    // is read with index 4 and noted as 3.
    readDimensions(node, variable, index - 1, pending);
    return variable;
}

// Each Dimension that refers to a variable gets that variable's start, which
// is the size while no Configuration Mode changes it; then every array's
// number of values, which saturates rather than overflows.
void sizeArrays(ModelDescription& description, const std::vector<PendingDimension>& pending,
                const SizeStarts& sizeStarts) {
    // The lookup waits until now because a Dimension may refer to a variable that comes later in
    // the document.
    for (const PendingDimension& dimension : pending) {
        ScalarVariable& variable = description.variables[dimension.variable];
        const auto found = sizeStarts.find(dimension.valueReference);
        if (found == sizeStarts.end())
            malformed("a Dimension of '" + printable(variable.name) + "' refers to the value reference " +
                      std::to_string(dimension.valueReference) + ", which no UInt64 variable with a start has");
        // Replaces the placeholder 0, so no extent is zero when the loop below divides.
        variable.dimensions[dimension.dimension] =
            positiveSize(found->second, variable, "the size " + std::to_string(found->second));
    }
    for (ScalarVariable& variable : description.variables) {
        // A scalar has no extents and keeps the size 1.
        std::uint64_t size = 1;
        // The division tests for overflow without causing one. For extents of 2^40 and 2^30, the
        // maximum divided by 2^30 is 2^34 - 1, less than 2^40, so the size becomes the maximum.
        // Further extents leave it there: 1 multiplies it unchanged, and a larger one saturates
        // again.
        for (const std::uint64_t extent : variable.dimensions)
            size = size > std::numeric_limits<std::uint64_t>::max() / extent ? std::numeric_limits<std::uint64_t>::max()
                                                                             : size * extent;
        // Where size_t is narrower than 64 bits, the size is clamped too, as a plain cast could
        // wrap a huge array to a small one.
        variable.size = static_cast<size_t>(std::min<std::uint64_t>(size, std::numeric_limits<size_t>::max()));
    }
}

// Unlike FMI 2.0's aliases, no two FMI 3.0 variables share a value
// reference; there is exactly one independent variable, a floating-point
// one; and an input clock is what the runner cannot drive.
void checkVariables(const ModelDescription& description) {
    // Maps each value reference to the index of its variable, so that the message about a
    // duplicate can name both.
    std::unordered_map<std::uint32_t, size_t> byReference;
    byReference.reserve(description.variables.size());
    const ScalarVariable* independent = nullptr;
    for (size_t i = 0; i < description.variables.size(); ++i) {
        const ScalarVariable& variable = description.variables[i];
        // On a duplicate emplace inserts nothing, and place leads to the earlier variable.
        const auto [place, added] = byReference.emplace(variable.valueReference, i);
        if (!added)
            malformed("the variables '" + printable(description.variables[place->second].name) + "' and '" +
                      printable(variable.name) + "' share the value reference " +
                      std::to_string(variable.valueReference));
        if (variable.causality == Causality::Independent) {
            if (independent)
                malformed("two variables, '" + printable(independent->name) + "' and '" + printable(variable.name) +
                          "', are independent, and FMI 3.0 allows exactly one");
            independent = &variable;
        }
    }
    // This has to come before the next check, which dereferences the pointer.
    if (!independent)
        malformed("no variable is independent (causality=\"independent\"), and FMI 3.0 requires exactly one");
    if (independent->kind() != ValueKind::Real || independent->isArray())
        malformed("the independent variable '" + printable(independent->name) +
                  "' is no Float64 or Float32 scalar");
    // A separate pass at the end, so that a malformed description is reported as such first. An
    // input clock is well-formed but unsupported, hence a RunError thrown here instead of a call
    // to malformed.
    for (const ScalarVariable& variable : description.variables)
        if (variable.type == VariableType::Clock && variable.causality == Causality::Input)
            throw RunError("the FMU has the input clock '" + printable(variable.name) +
                           "': brimgate-run sets no clocks, and an FMU is not run with its input clocks ignored");
}

}  // namespace

// Accepts "3.0", "3.0.1" and "3.0-beta.2"; refuses "3", "3.", "3.01" and "3.0-".
bool isFmi3Version(std::string_view text) {
    // 3[.](0|[1-9][0-9]*)([.](0|[1-9][0-9]*))?(-.+)?, the whole text.
    size_t at = 0;
    // Reads one number at the current position and moves past it, or returns false if no digit is
    // there.
    const auto number = [&text, &at] {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return false;
        // A leading zero is a whole number by itself. In "3.01" the 1 is therefore left over, and
        // the final comparison with the text's length fails.
        if (text[at++] == '0')
            return true;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return true;
    };
    if (text.substr(0, 2) != "3.")
        return false;
    at = 2;
    if (!number())
        return false;
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!number())
            return false;
    }
    // Whatever follows the hyphen is accepted, but it has to be at least one character.
    if (at < text.size() && text[at] == '-')
        return at + 1 < text.size();
    return at == text.size();
}

// Fills the description in place: the attributes and common parts first, then the variables, then
// the array sizes, and last the checks across all variables.
void readFmi3Description(const xmlNode* root, ModelDescription& description) {
    description.version = FmiVersion::Fmi3;
    description.token = attribute(root, "instantiationToken").value_or("");
    if (description.token.empty())
        malformed("no instantiationToken");
    const xmlNode* coSimulation = readCommonParts(root, description);
    description.hasEventMode = booleanAttribute(coSimulation, "hasEventMode");
    description.mightReturnEarlyFromDoStep = booleanAttribute(coSimulation, "mightReturnEarlyFromDoStep");

    const xmlNode* variables = child(root, "ModelVariables");
    if (variables) {
        const TypeUnits units = typeUnits(root);
        size_t count = 0;
        // Adds 1 for each variable element and 0 for any other node, so the reservation counts
        // only what the second loop will add.
        for (const xmlNode* node = variables->children; node; node = node->next)
            count += typeElementOf(node) != nullptr;
        description.reserve(count);
        SizeStarts sizeStarts;
        std::vector<PendingDimension> pending;
        // The index passed on is the place the variable is about to take, counted from one. The
        // entries in pending hold only if each variable is added in this order, before the next
        // one is read.
        for (const xmlNode* node = variables->children; node; node = node->next)
            if (const TypeElement* typed = typeElementOf(node))
                addVariable(description, readVariable(node, *typed, description.variables.size() + 1, units,
                                                      sizeStarts, pending));
        sizeArrays(description, pending, sizeStarts);
    }
    // Runs even without a ModelVariables element: the list is then empty, and the missing
    // independent variable is what gets reported.
    checkVariables(description);
}
