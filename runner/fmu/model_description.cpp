#include "runner/fmu/model_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <memory>

#include "runner/fmu/description_reader.h"
#include "runner/io/error.h"
#include "runner/system/files.h"

using namespace description_xml;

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

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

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

// The results' columns of the outputs, each array's values in order, within
// the limit.
void addOutputColumns(ModelDescription& description) {
    size_t count = 0;
    for (const ScalarVariable& variable : description.variables)
        if (variable.causality == Causality::Output && variable.kind() != ValueKind::None) {
            count += std::min(variable.size, maxOutputColumns + 1);
            if (count > maxOutputColumns)
                malformed("the outputs come to more than " + std::to_string(maxOutputColumns) +
                          " values, the most the results have columns for");
        }
    description.outputColumns.reserve(count);
    for (const ScalarVariable& variable : description.variables) {
        if (variable.causality != Causality::Output || variable.kind() == ValueKind::None)
            continue;
        if (!variable.isArray()) {
            description.outputColumns.push_back(variable);
            continue;
        }
        for (size_t k = 0; k < variable.size; ++k) {
            ScalarVariable& column = description.outputColumns.emplace_back(variable);
            column.name += "[" + std::to_string(k + 1) + "]";
            column.element = k;
        }
    }
}

ModelDescription described(const xmlDoc* document, const XmlErrors& errors) {
    if (!document)
        malformed("not well-formed XML" + errors.first());

    const xmlNode* root = xmlDocGetRootElement(document);
    if (!root || !named(root, "fmiModelDescription"))
        malformed("the root element is not fmiModelDescription");

    ModelDescription description;
    description.fmiVersion = attribute(root, "fmiVersion").value_or("");
    if (description.fmiVersion == "2.0")
        readFmi2Description(root, description);
    else if (isFmi3Version(description.fmiVersion))
        readFmi3Description(root, description);
    else
        malformed("fmiVersion \"" + printable(description.fmiVersion, 40) +
                  "\" is neither 2.0 nor an FMI 3.0 version (3.0, 3.1, 3.0-alpha.2, ...)");
    addOutputColumns(description);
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
    return variable.variability != Variability::Constant && variable.causality != Causality::StructuralParameter &&
           (variable.initial == Initial::Exact || variable.initial == Initial::Approx);
}

bool settableWhileStepping(const ScalarVariable& variable) {
    return variable.causality == Causality::Input ||
           (variable.causality == Causality::Parameter && variable.variability == Variability::Tunable);
}

std::vector<const ScalarVariable*> outputsOf(const ModelDescription& description) {
    std::vector<const ScalarVariable*> columns;
    columns.reserve(description.outputColumns.size());
    for (const ScalarVariable& column : description.outputColumns)
        columns.push_back(&column);
    return columns;
}

std::vector<const ScalarVariable*> outputsLeftOut(const ModelDescription& description) {
    std::vector<const ScalarVariable*> left;
    for (const ScalarVariable& variable : description.variables)
        if (variable.causality == Causality::Output && variable.kind() == ValueKind::None)
            left.push_back(&variable);
    return left;
}
