// FMI 2.0's modelDescription.xml: a ScalarVariable element per variable,
// its type a child element, the GUID the token.
#include "runner/fmu/description_reader.h"

using namespace description_xml;

namespace {

// The type of each FMI 2.0 type element; an Enumeration is read and set as
// an Integer.
struct TypeElement {
    // Matched against the name of a child element of ScalarVariable.
    const char* element;
    VariableType type;
};
// Searched by element name, so the order of the rows has no meaning.
constexpr TypeElement typeElements[] = {
    {"Real", VariableType::Float64}, {"Integer", VariableType::Int32},     {"Boolean", VariableType::Boolean},
    {"String", VariableType::String}, {"Enumeration", VariableType::Int32},
};

// In the order of Causality; FMI 2.0 has no structural parameters.
const char* const causalities[] = {"parameter", "calculatedParameter", "input", "output", "local", "independent"};

// The initial value a variable has when its description does not say.
Initial defaultInitial(Causality causality, Variability variability) {
    // Causality is tested first, so an input gets None whatever its variability. After that a
    // constant output gives Exact, while an output of another variability or a calculatedParameter
    // gives Calculated.
    if (causality == Causality::Input || causality == Causality::Independent)
        return Initial::None;
    if (variability == Variability::Constant || causality == Causality::Parameter)
        return Initial::Exact;
    return Initial::Calculated;
}

// Maps the name of a SimpleType to the unit of its Real element. A Real type without a unit is
// entered with an empty one; types of other kinds, or without a name, are left out.
TypeUnits typeUnits(const xmlNode* root) {
    TypeUnits units;
    if (const xmlNode* types = child(root, "TypeDefinitions"))
        for (const xmlNode* node = types->children; node; node = node->next)
            if (named(node, "SimpleType"))
                if (const xmlNode* real = child(node, "Real"))
                    if (const auto name = attribute(node, "name"))
                        units.emplace(*name, attribute(real, "unit").value_or(""));
    return units;
}

ScalarVariable readVariable(const xmlNode* node, size_t index, const TypeUnits& units) {
    ScalarVariable variable;
    readCommonAttributes(node, index, "ScalarVariable", causalities, variable);

    const xmlNode* typed = nullptr;
    // Stops at the first child that is a known type element and passes over the others, such as
    // Annotations or the text between elements.
    for (const xmlNode* element = node->children; element && !typed; element = element->next)
        for (const TypeElement& candidate : typeElements)
            if (named(element, candidate.element)) {
                typed = element;
                variable.type = candidate.type;
            }
    if (!typed)
        malformed("variable '" + printable(variable.name) + "' has no type element");
    // FMI 2.0's default of continuous is allowed for a Real alone, so another type without the
    // attribute becomes discrete. This needs the type found above, and testing the attribute keeps
    // a variability that the description does state.
    if (variable.kind() != ValueKind::Real && !attribute(node, "variability"))
        variable.variability = Variability::Discrete;
    if (variable.kind() == ValueKind::Real)
        variable.unit = unitOf(typed, units);
    // The default rests on causality and variability, so it is worked out after both are settled.
    variable.initial = initialOf(node, variable.name, defaultInitial(variable.causality, variable.variability));
    return variable;
}

}  // namespace

void readFmi2Description(const xmlNode* root, ModelDescription& description) {
    description.version = FmiVersion::Fmi2;
    description.token = attribute(root, "guid").value_or("");
    // A missing guid was turned into an empty one above, so both are refused here.
    if (description.token.empty())
        malformed("no guid");
    readCommonParts(root, description);

    const xmlNode* variables = child(root, "ModelVariables");
    // A description without ModelVariables is accepted and leaves here without variables.
    if (!variables)
        return;
    const TypeUnits units = typeUnits(root);
    size_t count = 0;
    // Adds 1 for a ScalarVariable and 0 for another node, such as the white space between
    // elements, so that room is reserved for the variables alone.
    for (const xmlNode* node = variables->children; node; node = node->next)
        count += named(node, "ScalarVariable");
    description.reserve(count);
    // A position in description.variables, which stays right even if the vector moves its
    // elements.
    std::optional<size_t> independent;
    for (const xmlNode* node = variables->children; node; node = node->next) {
        if (!named(node, "ScalarVariable"))
            continue;
        // size() is still 0 for the first variable, which is thus read as number 1; FMI 2.0 counts
        // its variables from 1 too.
        addVariable(description, readVariable(node, description.variables.size() + 1, units));
        // FMI 2.0 allows one independent variable, or none (then time is).
        const ScalarVariable& added = description.variables.back();
        if (added.causality != Causality::Independent)
            continue;
        if (independent)
            malformed("two variables, '" + printable(description.variables[*independent].name) + "' and '" +
                      printable(added.name) + "', are independent; there is at most one");
        independent = description.variables.size() - 1;
    }
}
