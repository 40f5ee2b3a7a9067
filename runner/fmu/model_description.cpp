#include "runner/fmu/model_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "runner/io/error.h"
#include "runner/system/files.h"

namespace {

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* child(const xmlNode* parent, const char* name) {
    for (const xmlNode* node = parent->children; node; node = node->next)
        if (named(node, name))
            return node;
    return nullptr;
}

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

// XML Schema's xs:double: a decimal with an optional exponent, INF, -INF or
// NaN, with blanks around it. strtod alone would also take hexadecimal and
// "infinity", and calls a denormal or an overflow an error, which neither is.
std::optional<double> xmlDouble(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    std::string_view rest = text;
    const bool negative = rest.front() == '-';
    if (negative || rest.front() == '+')
        rest.remove_prefix(1);
    if (rest == "INF")
        return negative ? -HUGE_VAL : HUGE_VAL;
    const auto digits = [&rest] {
        size_t count = 0;
        while (count < rest.size() && rest[count] >= '0' && rest[count] <= '9')
            ++count;
        rest.remove_prefix(count);
        return count;
    };
    size_t mantissa = digits();
    if (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
        mantissa += digits();
    }
    if (mantissa == 0)
        return std::nullopt;
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
            rest.remove_prefix(1);
        if (digits() == 0)
            return std::nullopt;
    }
    if (!rest.empty())
        return std::nullopt;
    // The nearest double, ERANGE or not: a denormal, zero or infinity.
    return std::strtod(std::string(text).c_str(), nullptr);
}

std::optional<double> realAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text)
        return std::nullopt;
    const std::optional<double> value = xmlDouble(*text);
    if (!value)
        malformed(std::string(reinterpret_cast<const char*>(node->name)) + " " + name + "=\"" +
                  printable(*text, 40) + "\" is not a number");
    return value;
}

// The standard uses the model identifier as the prefix of C function names
// and as the binary's file name: letters, digits and underscores, no digit
// first. Nothing else may be joined into a path.
bool isCIdentifier(std::string_view text) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (text.empty() || !letter(text.front()))
        return false;
    for (const char c : text)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

// xs:boolean, false when absent.
bool booleanAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text || *text == "false" || *text == "0")
        return false;
    if (*text == "true" || *text == "1")
        return true;
    malformed(std::string(reinterpret_cast<const char*>(node->name)) + " " + name + "=\"" + printable(*text, 40) +
              "\" is not true or false");
}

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

// The initial value a variable has when its description does not say.
Initial defaultInitial(Causality causality, Variability variability) {
    if (causality == Causality::Input || causality == Causality::Independent)
        return Initial::None;
    if (variability == Variability::Constant || causality == Causality::Parameter)
        return Initial::Exact;
    return Initial::Calculated;
}

// The unit of each Real type of TypeDefinitions by the type's name, empty
// where the type declares none.
using TypeUnits = std::unordered_map<std::string, std::string>;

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

// A Real's unit attribute stands; without one, its declared type's holds.
std::string unitOf(const xmlNode* real, const TypeUnits& units) {
    if (const auto unit = attribute(real, "unit"))
        return *unit;
    if (const auto type = attribute(real, "declaredType")) {
        const auto found = units.find(*type);
        if (found != units.end())
            return found->second;
    }
    return {};
}

ScalarVariable readVariable(const xmlNode* node, size_t index, const TypeUnits& units) {
    static const char* const causalities[] = {"parameter", "calculatedParameter", "input",
                                              "output",    "local",               "independent"};
    static const char* const variabilities[] = {"constant", "fixed", "tunable", "discrete",
                                                "continuous"};
    static const char* const initials[] = {"exact", "approx", "calculated"};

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
    if (!reference || reference->empty() || !std::isdigit(static_cast<unsigned char>((*reference)[0])) ||
        *end != '\0' || errno == ERANGE || vr > 0xffffffffULL)
        malformed("variable '" + printable(variable.name) + "' has no valid valueReference");
    variable.valueReference = static_cast<std::uint32_t>(vr);

    variable.causality = choice(node, "causality", causalities, Causality::Local, variable.name);
    variable.variability =
        choice(node, "variability", variabilities, Variability::Continuous, variable.name);

    const xmlNode* typed = nullptr;
    for (const xmlNode* element = node->children; element && !typed; element = element->next)
        for (size_t i = 0; i < std::size(variableTypes); ++i)
            if (named(element, variableTypes[i].element)) {
                typed = element;
                variable.type = static_cast<VariableType>(i);
            }
    if (!typed)
        malformed("variable '" + printable(variable.name) + "' has no type element");
    if (variable.kind() != ValueKind::Real && !attribute(node, "variability"))
        variable.variability = Variability::Discrete;
    if (variable.kind() == ValueKind::Real)
        variable.unit = unitOf(typed, units);

    variable.initial = attribute(node, "initial")
                           ? choice(node, "initial", initials, Initial::None, variable.name)
                           : defaultInitial(variable.causality, variable.variability);
    return variable;
}

}  // namespace

void ModelDescription::reserve(size_t count) {
    variables.reserve(count);
    byName_.reserve(count);
}

bool ModelDescription::add(ScalarVariable variable) {
    if (!byName_.emplace(variable.name, variables.size()).second)
        return false;
    variables.push_back(std::move(variable));
    return true;
}

const ScalarVariable* ModelDescription::find(std::string_view name) const {
    const auto found = byName_.find(name);
    return found == byName_.end() ? nullptr : &variables[found->second];
}

namespace {

// libxml2 prints some errors (a failed conversion from a declared encoding)
// on standard error whatever the parse options say. While a description is
// read they are caught here instead, and the first error, which names the
// cause, is kept for the message.
class XmlErrors {
public:
    XmlErrors() : previous_(xmlStructuredError), previousContext_(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(this, keep);
    }
    ~XmlErrors() { xmlSetStructuredErrorFunc(previousContext_, previous_); }
    XmlErrors(const XmlErrors&) = delete;
    XmlErrors& operator=(const XmlErrors&) = delete;

    // "at line N: cause", the cause on one line.
    std::string first() const {
        std::string cause;
        for (const char c : message_.empty() ? std::string("unreadable") : message_)
            if (c != '\n' && c != '\r')
                cause += c;
            else if (!cause.empty() && cause.back() != ' ')
                cause += ' ';
        while (!cause.empty() && cause.back() == ' ')
            cause.pop_back();
        return (line_ > 0 ? " at line " + std::to_string(line_) : std::string()) + ": " + printable(cause);
    }

private:
#if LIBXML_VERSION >= 21200
    static void keep(void* self, const xmlError* error) {
#else
    static void keep(void* self, xmlErrorPtr error) {
#endif
        auto& errors = *static_cast<XmlErrors*>(self);
        if (errors.message_.empty() && error && error->level >= XML_ERR_ERROR && error->message) {
            errors.message_ = error->message;
            errors.line_ = error->line;
        }
    }

    xmlStructuredErrorFunc previous_;
    void* previousContext_;
    std::string message_;
    int line_ = 0;
};

ModelDescription described(const xmlDoc* document, const XmlErrors& errors) {
    if (!document)
        malformed("not well-formed XML" + errors.first());

    const xmlNode* root = xmlDocGetRootElement(document);
    if (!root || !named(root, "fmiModelDescription"))
        malformed("the root element is not fmiModelDescription");

    ModelDescription description;
    description.fmiVersion = attribute(root, "fmiVersion").value_or("");
    if (description.fmiVersion != "2.0")
        malformed("fmiVersion \"" + printable(description.fmiVersion, 40) + "\" is not 2.0");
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
    if (!isCIdentifier(description.modelIdentifier))
        malformed("the modelIdentifier \"" + printable(description.modelIdentifier, 80) +
                  "\" is not a C identifier (letters, digits and underscores)");
    description.canHandleVariableCommunicationStepSize =
        booleanAttribute(coSimulation, "canHandleVariableCommunicationStepSize");
    description.canBeInstantiatedOnlyOncePerProcess =
        booleanAttribute(coSimulation, "canBeInstantiatedOnlyOncePerProcess");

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

    if (const xmlNode* variables = child(root, "ModelVariables")) {
        const TypeUnits units = typeUnits(root);
        size_t count = 0;
        for (const xmlNode* node = variables->children; node; node = node->next)
            count += named(node, "ScalarVariable");
        description.reserve(count);
        for (const xmlNode* node = variables->children; node; node = node->next)
            if (named(node, "ScalarVariable")) {
                ScalarVariable variable = readVariable(node, description.variables.size() + 1, units);
                const std::string name = variable.name;
                if (!description.add(std::move(variable)))
                    malformed("two variables are named '" + printable(name) + "'");
            }
    }
    return description;
}

constexpr int parseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

ModelDescription readModelDescription(const std::filesystem::path& file) {
    if (!isRegularFile(file))
        throw RunError("the FMU has no modelDescription.xml");
    const XmlErrors errors;
    const std::unique_ptr<xmlDoc, DocumentFreer> document(xmlReadFile(file.c_str(), nullptr, parseOptions));
    return described(document.get(), errors);
}

ModelDescription parseModelDescription(std::string_view xml) {
    if (xml.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        malformed("larger than 2 GiB");
    const XmlErrors errors;
    const std::unique_ptr<xmlDoc, DocumentFreer> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "modelDescription.xml", nullptr, parseOptions));
    return described(document.get(), errors);
}

bool settableAtStart(const ScalarVariable& variable) {
    if (variable.causality == Causality::Input)
        return true;
    return variable.variability != Variability::Constant &&
           (variable.initial == Initial::Exact || variable.initial == Initial::Approx);
}

bool settableWhileStepping(const ScalarVariable& variable) {
    return variable.causality == Causality::Input ||
           (variable.causality == Causality::Parameter && variable.variability == Variability::Tunable);
}

std::vector<const ScalarVariable*> outputsOf(const ModelDescription& description) {
    std::vector<const ScalarVariable*> outputs;
    for (const ScalarVariable& variable : description.variables)
        if (variable.causality == Causality::Output)
            outputs.push_back(&variable);
    return outputs;
}
