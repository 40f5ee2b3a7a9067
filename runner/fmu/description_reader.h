// What the readers of the two versions' modelDescription.xml share: the XML
// read the same way in both, and the parts of a description both versions
// write alike. Each version's reader (fmi2_description.cpp,
// fmi3_description.cpp) reads the rest by its own rules.
#ifndef BRIMGATE_RUNNER_FMU_DESCRIPTION_READER_H
#define BRIMGATE_RUNNER_FMU_DESCRIPTION_READER_H

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runner/fmu/model_description.h"
#include "runner/io/error.h"

namespace description_xml {

bool named(const xmlNode* node, const char* name);
const xmlNode* child(const xmlNode* parent, const char* name);
std::optional<std::string> attribute(const xmlNode* node, const char* name);
std::string elementName(const xmlNode* node);

// RunError "modelDescription.xml: <what>".
[[noreturn]] void malformed(const std::string& what);

// An xs:double attribute, none when absent; malformed when not a number.
std::optional<double> realAttribute(const xmlNode* node, const char* name);
// An xs:boolean attribute, false when absent; malformed when not one.
bool booleanAttribute(const xmlNode* node, const char* name);

// Which of `words` the attribute `name` is, `fallback` when absent;
// malformed, naming `variable`, when it is none of them.
template <typename Enum, size_t N>
Enum choice(const xmlNode* node, const char* name, const char* const (&words)[N], Enum fallback,
            const std::string& variable) {
    const auto text = attribute(node, name);
    if (!text)
        return fallback;
    for (size_t i = 0; i < N; ++i)
        if (*text == words[i])
            return static_cast<Enum>(i);
    malformed("variable '" + printable(variable) + "' has an unknown " + name + " \"" + printable(*text, 40) + "\"");
}

// A variable's name and value reference; malformed, naming the variable's
// element and its place in ModelVariables (from 1), when either is missing.
void readNameAndReference(const xmlNode* node, size_t index, const char* element, ScalarVariable& variable);

// The name, the value reference and the causality and variability
// attributes of a variable's element, by the words of `causalities` (the
// version's, in the order of Causality).
template <size_t N>
void readCommonAttributes(const xmlNode* node, size_t index, const char* element,
                          const char* const (&causalities)[N], ScalarVariable& variable) {
    static const char* const variabilities[] = {"constant", "fixed", "tunable", "discrete", "continuous"};
    readNameAndReference(node, index, element, variable);
    variable.causality = choice(node, "causality", causalities, Causality::Local, variable.name);
    variable.variability = choice(node, "variability", variabilities, Variability::Continuous, variable.name);
}

// The initial attribute, or `fallback` (the version's default) when absent.
Initial initialOf(const xmlNode* node, const std::string& variable, Initial fallback);

// The unit of each floating-point type of TypeDefinitions by the type's
// name, empty where the type declares none.
using TypeUnits = std::unordered_map<std::string, std::string>;
// A variable's own unit attribute stands; without one, its declared type's.
std::string unitOf(const xmlNode* element, const TypeUnits& units);

// The parts both versions write alike: modelName; the CoSimulation element,
// its modelIdentifier (a C identifier) and the capabilities both versions
// have; the DefaultExperiment and the LogCategories. The CoSimulation
// element, for the version's own capabilities.
const xmlNode* readCommonParts(const xmlNode* root, ModelDescription& description);

// `variable` added to the description; malformed when its name is taken.
void addVariable(ModelDescription& description, ScalarVariable variable);

}  // namespace description_xml

// Each version's reader, from the root element on, fmiVersion read.
void readFmi2Description(const xmlNode* root, ModelDescription& description);
void readFmi3Description(const xmlNode* root, ModelDescription& description);

#endif
