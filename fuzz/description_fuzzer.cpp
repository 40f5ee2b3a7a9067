// The model description reader on arbitrary bytes: a one-line RunError, or a
// description whose promises hold (FMI 2.0 or 3.0, a C identifier as the
// model identifier, every name unique and found, a unit only on a Real; in
// FMI 3.0 value references unique and one independent variable; results
// columns within their limit, each a value of its output).
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "reader_check.h"
#include "runner/fmu/model_description.h"
#include "runner/io/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        const ModelDescription description = parseModelDescription(xml);
        const bool fmi3 = description.version == FmiVersion::Fmi3;
        READER_CHECK(fmi3 ? isFmi3Version(description.fmiVersion) : description.fmiVersion == "2.0");
        READER_CHECK(!description.token.empty());
        READER_CHECK(!description.modelIdentifier.empty());
        for (const char c : description.modelIdentifier)
            READER_CHECK(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        READER_CHECK(!(description.modelIdentifier[0] >= '0' && description.modelIdentifier[0] <= '9'));
        std::set<std::uint32_t> references;
        size_t independent = 0;
        for (const ScalarVariable& variable : description.variables) {
            READER_CHECK(!variable.name.empty());
            READER_CHECK(description.find(variable.name) == &variable);
            READER_CHECK(variable.kind() == ValueKind::Real || variable.unit.empty());
            READER_CHECK(variable.size >= 1);
            READER_CHECK(references.insert(variable.valueReference).second || !fmi3);
            independent += variable.causality == Causality::Independent;
        }
        READER_CHECK(fmi3 ? independent == 1 : independent <= 1);
        const std::vector<const ScalarVariable*> columns = outputsOf(description);
        READER_CHECK(columns.size() <= maxOutputColumns);
        for (const ScalarVariable* column : columns) {
            READER_CHECK(column->causality == Causality::Output && column->kind() != ValueKind::None);
            READER_CHECK(column->element < column->size);
        }
    } catch (const RunError& error) {
        const std::string message = error.what();
        READER_CHECK(message.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }
    return 0;
}
