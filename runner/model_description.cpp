/*
 * Reads an FMU's XML description with libxml2 into a ModelDescription and answers which variables
 * may be set and when. readModelDescription parses the document, walks the root's children and
 * calls readVariable for each variable; small helpers copy attributes out as strings, numbers,
 * booleans or enum values. A missing required part or an unknown word goes through malformed,
 * which throws RunError, so the caller then gets no half-filled description.
 */
#include "model_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "error.h"

namespace {

// Lets unique_ptr free the whole tree on each way out, including the throws of malformed; node
// pointers are valid only while the document lives.
struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* child(const xmlNode* parent, const char* name) {
    // The children also include the whitespace text between elements, which named passes over; the
    // first match wins.
    for (const xmlNode* node = parent->children; node; node = node->next)
        if (named(node, name))
            return node;
    return nullptr;
}

// Gives nothing for an absent attribute but an empty string for an empty one. xmlGetProp hands
// over an allocated copy, which has to be released with xmlFree once its text is taken.
std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

[[noreturn]] void malformed(const std::string& what) {
    throw RunError("modelDescription.xml: " + what);
}

std::optional<double> realAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text)
        return std::nullopt;
    // strtod stops end at the first character it cannot use: at the s of "1.5s", which is refused.
    // An empty text leaves end on the terminating zero and so needs its own test.
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text->c_str(), &end);
    if (text->empty() || *end != '\0' || (errno == ERANGE && std::isfinite(value)))
        malformed(std::string(reinterpret_cast<const char*>(node->name)) + " " + name + "=\"" + *text +
                  "\" is not a number");
    return value;
}

// xs:boolean, false when absent.
bool booleanAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text || *text == "false" || *text == "0")
        return false;
    if (*text == "true" || *text == "1")
        return true;
    malformed(std::string(reinterpret_cast<const char*>(node->name)) + " " + name + "=\"" + *text +
              "\" is not true or false");
}

// The place of the word in words becomes the enum value, so each table must list its words in the
// order of the enum: "output" is at place 3 of causalities and gives Causality 3. An absent
// attribute gives fallback, an unknown word ends the reading.
template <typename Enum, size_t N>
Enum choice(const xmlNode* node, const char* name, const char* const (&words)[N], Enum fallback,
            const std::string& variable) {
    const auto text = attribute(node, name);
    if (!text)
        return fallback;
    for (size_t i = 0; i < N; ++i)
        if (*text == words[i])
            return static_cast<Enum>(i);
    malformed("variable '" + variable + "' has an unknown " + name + " \"" + *text + "\"");
}

// The initial value a variable has when its description does not say.
Initial defaultInitial(Causality causality, Variability variability) {
    // Inputs and the independent variable are tested first, so that even a constant one gets None.
    // A constant output gives Exact, a continuous output Calculated.
    if (causality == Causality::Input || causality == Causality::Independent)
        return Initial::None;
    if (variability == Variability::Constant || causality == Causality::Parameter)
        return Initial::Exact;
    return Initial::Calculated;
}

ScalarVariable readVariable(const xmlNode* node, size_t index) {
    static const char* const causalities[] = {"parameter", "calculatedParameter", "input",
                                              "output",    "local",               "independent"};
    static const char* const variabilities[] = {"constant", "fixed", "tunable", "discrete",
                                                "continuous"};
    static const char* const initials[] = {"exact", "approx", "calculated"};
    static const char* const types[] = {"Real", "Integer", "Boolean", "String", "Enumeration"};

    ScalarVariable variable;
    const auto name = attribute(node, "name");
    if (!name || name->empty())
        malformed("ScalarVariable " + std::to_string(index) + " has no name");
    variable.name = *name;

    const auto reference = attribute(node, "valueReference");
    char* end = nullptr;
    errno = 0;
    const unsigned long long vr =
        reference ? std::strtoull(reference->c_str(), &end, 10) : 0;
    // strtoull would skip leading spaces and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit. end is still null without the attribute and is looked
    // at only once that case is out. 4294967295 is the largest value accepted.
    if (!reference || reference->empty() || !std::isdigit(static_cast<unsigned char>((*reference)[0])) ||
        *end != '\0' || errno == ERANGE || vr > 0xffffffffULL)
        malformed("variable '" + variable.name + "' has no valid valueReference");
    variable.valueReference = static_cast<fmi2ValueReference>(vr);

    variable.causality = choice(node, "causality", causalities, Causality::Local, variable.name);
    variable.variability =
        choice(node, "variability", variabilities, Variability::Continuous, variable.name);

    const xmlNode* typed = nullptr;
    // The type is told by the name of a child element, not by an attribute; the search ends at the
    // first known one, and other children are passed over.
    for (const xmlNode* element = node->children; element && !typed; element = element->next)
        for (size_t i = 0; i < std::size(types); ++i)
            if (named(element, types[i])) {
                typed = element;
                variable.type = static_cast<VariableType>(i);
            }
    if (!typed)
        malformed("variable '" + variable.name + "' has no type element");
    // Continuous is meant for Real alone, so another type that states no variability is taken as
    // discrete; a stated one is kept as it stands.
    if (variable.type != VariableType::Real && !attribute(node, "variability"))
        variable.variability = Variability::Discrete;
    variable.start = attribute(typed, "start");

    variable.initial = attribute(node, "initial")
                           ? choice(node, "initial", initials, Initial::None, variable.name)
                           : defaultInitial(variable.causality, variable.variability);
    return variable;
}

}  // namespace

const ScalarVariable* ModelDescription::find(std::string_view name) const {
    for (const ScalarVariable& variable : variables)
        if (variable.name == name)
            return &variable;
    return nullptr;
}

ModelDescription readModelDescription(const std::filesystem::path& file) {
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(file, ignored))
        throw RunError("the FMU has no modelDescription.xml");
    // libxml2 may not fetch over the network, and its own printing is silenced because the cause
    // is taken from xmlGetLastError below.
    std::unique_ptr<xmlDoc, DocumentFreer> document(
        xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
        const xmlError* error = xmlGetLastError();
        // Messages of libxml2 end in a line break, which would split the message thrown here.
        std::string cause = error && error->message ? error->message : "unreadable";
        while (!cause.empty() && (cause.back() == '\n' || cause.back() == ' '))
            cause.pop_back();
        const int line = error ? error->line : 0;
        malformed("not well-formed XML" + (line > 0 ? " at line " + std::to_string(line) : std::string()) +
                  ": " + cause);
    }

    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (!root || !named(root, "fmiModelDescription"))
        malformed("the root element is not fmiModelDescription");

    ModelDescription description;
    description.fmiVersion = attribute(root, "fmiVersion").value_or("");
    if (description.fmiVersion != "2.0")
        malformed("fmiVersion \"" + description.fmiVersion + "\" is not 2.0");
    description.modelName = attribute(root, "modelName").value_or("");
    description.guid = attribute(root, "guid").value_or("");
    if (description.guid.empty())
        malformed("no guid");

    const xmlNode* coSimulation = child(root, "CoSimulation");
    if (!coSimulation)
        malformed("the FMU offers no CoSimulation interface");
    description.modelIdentifier = attribute(coSimulation, "modelIdentifier").value_or("");
    if (description.modelIdentifier.empty())
        malformed("CoSimulation has no modelIdentifier");
    description.canHandleVariableCommunicationStepSize =
        booleanAttribute(coSimulation, "canHandleVariableCommunicationStepSize");
    description.canBeInstantiatedOnlyOncePerProcess =
        booleanAttribute(coSimulation, "canBeInstantiatedOnlyOncePerProcess");

    // The element is optional, and so is each of its values: what is absent stays without a value
    // rather than becoming 0.
    if (const xmlNode* experiment = child(root, "DefaultExperiment")) {
        description.defaultExperiment.startTime = realAttribute(experiment, "startTime");
        description.defaultExperiment.stopTime = realAttribute(experiment, "stopTime");
        description.defaultExperiment.tolerance = realAttribute(experiment, "tolerance");
        description.defaultExperiment.stepSize = realAttribute(experiment, "stepSize");
    }

    if (const xmlNode* categories = child(root, "LogCategories"))
        for (const xmlNode* node = categories->children; node; node = node->next)
            if (named(node, "Category"))
                if (const auto name = attribute(node, "name"))
                    description.logCategories.push_back(*name);

    if (const xmlNode* variables = child(root, "ModelVariables"))
        for (const xmlNode* node = variables->children; node; node = node->next)
            if (named(node, "ScalarVariable")) {
                // The number counts from 1 and serves to point at a variable without a name: the
                // third reads as "ScalarVariable 3".
                ScalarVariable variable = readVariable(node, description.variables.size() + 1);
                if (description.find(variable.name))
                    malformed("two variables are named '" + variable.name + "'");
                description.variables.push_back(std::move(variable));
            }
    return description;
}

// Inputs come first because their default initial is None, which the second test would refuse. A
// fixed parameter passes with its default Exact; a calculated output does not.
bool settableAtStart(const ScalarVariable& variable) {
    if (variable.causality == Causality::Input)
        return true;
    return variable.variability != Variability::Constant &&
           (variable.initial == Initial::Exact || variable.initial == Initial::Approx);
}

// By default a fixed parameter can be set at the start but not here, a tunable one at both times.
bool settableWhileStepping(const ScalarVariable& variable) {
    return variable.causality == Causality::Input ||
           (variable.causality == Causality::Parameter && variable.variability == Variability::Tunable);
}

const char* typeName(VariableType type) {
    switch (type) {
    case VariableType::Real: return "Real";
    case VariableType::Integer: return "Integer";
    case VariableType::Boolean: return "Boolean";
    case VariableType::String: return "String";
    case VariableType::Enumeration: return "Enumeration";
    }
    return "?";
}
