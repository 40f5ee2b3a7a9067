/*
 * Reads the parts of a model description that don't depend on one kind of variable element, from a
 * document libxml2 has already parsed. Everything rests on attribute, which keeps an absent
 * attribute apart from an empty one; the typed readers on top of it decide what absence means and
 * pass bad text to malformed, which throws a RunError. readCommonParts fills the description's
 * general fields, while the variable helpers fill one ScalarVariable at a time, which addVariable
 * then moves into the description.
 */
#include "runner/fmu/description_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace description_xml {

namespace {

// XML Schema's xs:double: a decimal with an optional exponent, INF, -INF or
// NaN, with blanks around it. strtod alone would also take hexadecimal and
// "infinity", and calls a denormal or an overflow an error, which neither is.
std::optional<double> xmlDouble(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return std::nullopt;
    // Trimmed at both ends, and not empty after the test above, so front() below is valid.
    text = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    // rest is consumed by the syntax check, while text keeps the sign and all digits for the
    // conversion at the end.
    std::string_view rest = text;
    const bool negative = rest.front() == '-';
    if (negative || rest.front() == '+')
        rest.remove_prefix(1);
    if (rest == "INF")
        return negative ? -HUGE_VAL : HUGE_VAL;
    // Drops the leading digits from rest and returns how many there were.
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
    // Digits on either side of the point will do: '1.' and '.5' each count 1, while '.' or a lone
    // sign counts 0 and is refused.
    if (mantissa == 0)
        return std::nullopt;
    if (!rest.empty() && (rest.front() == 'e' || rest.front() == 'E')) {
        rest.remove_prefix(1);
        if (!rest.empty() && (rest.front() == '+' || rest.front() == '-'))
            rest.remove_prefix(1);
        // An exponent mark needs digits after it: '1e' and '1e+' are refused, '1.5e-3' passes.
        if (digits() == 0)
            return std::nullopt;
    }
    // Anything left over refuses the text: '0x10' stops after its '0' with 'x10' remaining.
    if (!rest.empty())
        return std::nullopt;
    // The nearest double, ERANGE or not: a denormal, zero or infinity.
    return std::strtod(std::string(text).c_str(), nullptr);
}

// The standard uses the model identifier as the prefix of C function names
// and as the binary's file name: letters, digits and underscores, no digit
// first. Nothing else may be joined into a path.
bool isCIdentifier(std::string_view text) {
    // Spelled out as ASCII ranges, so the locale has no say and an accented letter is refused.
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (text.empty() || !letter(text.front()))
        return false;
    for (const char c : text)
        if (!letter(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

}  // namespace

bool named(const xmlNode* node, const char* name) {
    // The type is tested first because a child list also holds text and comment nodes, whose names
    // are not element names.
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks at direct children only and returns the first match, or null when there is none.
const xmlNode* child(const xmlNode* parent, const char* name) {
    for (const xmlNode* node = parent->children; node; node = node->next)
        if (named(node, name))
            return node;
    return nullptr;
}

std::optional<std::string> attribute(const xmlNode* node, const char* name) {
    // xmlGetProp returns an allocated copy, so it is moved into a string and freed here.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string text = reinterpret_cast<const char*>(value);
    xmlFree(value);
    return text;
}

std::string elementName(const xmlNode* node) { return reinterpret_cast<const char*>(node->name); }

// Doesn't return: the callers rely on the throw and go on as if the value were good.
void malformed(const std::string& what) { throw RunError("modelDescription.xml: " + what); }

// Absent gives nullopt, but an attribute that is present and empty is an error. INF and NaN count
// as numbers here.
std::optional<double> realAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text)
        return std::nullopt;
    const std::optional<double> value = xmlDouble(*text);
    if (!value)
        malformed(elementName(node) + " " + name + "=\"" + printable(*text, 40) + "\" is not a number");
    return value;
}

// An absent attribute counts as false; any spelling other than the four below is an error.
bool booleanAttribute(const xmlNode* node, const char* name) {
    const auto text = attribute(node, name);
    if (!text || *text == "false" || *text == "0")
        return false;
    if (*text == "true" || *text == "1")
        return true;
    malformed(elementName(node) + " " + name + "=\"" + printable(*text, 40) + "\" is not true or false");
}

void readNameAndReference(const xmlNode* node, size_t index, const char* element, ScalarVariable& variable) {
    const auto name = attribute(node, "name");
    if (!name || name->empty())
        malformed(std::string(element) + " " + std::to_string(index) + " has no name");
    variable.name = *name;

    const auto reference = attribute(node, "valueReference");
    char* end = nullptr;
    // strtoull sets errno on overflow but doesn't clear it, so an older ERANGE would otherwise
    // refuse a good reference.
    errno = 0;
    const unsigned long long vr = reference ? std::strtoull(reference->c_str(), &end, 10) : 0;
    // The first character must be a digit because strtoull also takes blanks and signs, and would
    // wrap '-1' to a huge value. The missing case is tested first, as end is then still null.
    // '12a' fails at the 'a'; 4294967295 passes and 4294967296 is too large for 32 bits.
    if (!reference || reference->empty() || !std::isdigit(static_cast<unsigned char>((*reference)[0])) ||
        *end != '\0' || errno == ERANGE || vr > 0xffffffffULL)
        malformed("variable '" + printable(variable.name) + "' has no valid valueReference");
    variable.valueReference = static_cast<std::uint32_t>(vr);
}

// The fallback is the caller's and applies only when the attribute is absent.
Initial initialOf(const xmlNode* node, const std::string& variable, Initial fallback) {
    static const char* const initials[] = {"exact", "approx", "calculated"};
    return attribute(node, "initial") ? choice(node, "initial", initials, Initial::None, variable) : fallback;
}

// The element's own unit wins, even an empty one; then comes that of its declared type. An unknown
// type gives an empty text, not an error.
std::string unitOf(const xmlNode* element, const TypeUnits& units) {
    if (const auto unit = attribute(element, "unit"))
        return *unit;
    if (const auto type = attribute(element, "declaredType")) {
        const auto found = units.find(*type);
        if (found != units.end())
            return found->second;
    }
    return {};
}

const xmlNode* readCommonParts(const xmlNode* root, ModelDescription& description) {
    description.modelName = attribute(root, "modelName").value_or("");
    const xmlNode* coSimulation = child(root, "CoSimulation");
    if (!coSimulation)
        malformed("the FMU offers no CoSimulation interface");
    // Missing and empty are treated alike, so both get the message below.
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

    // Optional, as is each of its attributes: what is absent stays without a value.
    if (const xmlNode* experiment = child(root, "DefaultExperiment")) {
        description.defaultExperiment.startTime = realAttribute(experiment, "startTime");
        description.defaultExperiment.stopTime = realAttribute(experiment, "stopTime");
        description.defaultExperiment.tolerance = realAttribute(experiment, "tolerance");
        description.defaultExperiment.stepSize = realAttribute(experiment, "stepSize");
    }

    // Categories keep the document's order; one without a name is skipped rather than refused.
    if (const xmlNode* categories = child(root, "LogCategories"))
        for (const xmlNode* node = categories->children; node; node = node->next)
            if (named(node, "Category"))
                if (const auto name = attribute(node, "name"))
                    description.logCategories.push_back(*name);
    // Handed back so that the caller can read further attributes of it without another search.
    return coSimulation;
}

void addVariable(ModelDescription& description, ScalarVariable variable) {
    // Copied because the message needs the name after the variable has been moved from.
    const std::string name = variable.name;
    if (!description.add(std::move(variable)))
        malformed("two variables are named '" + printable(name) + "'");
}

}  // namespace description_xml
