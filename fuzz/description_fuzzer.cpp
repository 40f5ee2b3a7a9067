// The model description reader on arbitrary bytes: a one-line RunError, or a
// description whose promises hold (FMI 2.0, a C identifier as the model
// identifier, every name unique and found, a unit only on a Real).
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_check.h"
#include "runner/fmu/model_description.h"
#include "runner/io/error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view xml(reinterpret_cast<const char*>(data), size);
    try {
        const ModelDescription description = parseModelDescription(xml);
        READER_CHECK(description.fmiVersion == "2.0");
        READER_CHECK(!description.token.empty());
        READER_CHECK(!description.modelIdentifier.empty());
        for (const char c : description.modelIdentifier)
            READER_CHECK(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        READER_CHECK(!(description.modelIdentifier[0] >= '0' && description.modelIdentifier[0] <= '9'));
        for (const ScalarVariable& variable : description.variables) {
            READER_CHECK(!variable.name.empty());
            READER_CHECK(description.find(variable.name) == &variable);
            READER_CHECK(variable.kind() == ValueKind::Real || variable.unit.empty());
        }
    } catch (const RunError& error) {
        const std::string message = error.what();
        READER_CHECK(message.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }
    return 0;
}
