// The input CSV reader on arbitrary bytes: it either refuses them with a
// one-line RunError or returns a table that keeps its documented shape.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_check.h"
#include "runner/io/error.h"
#include "runner/io/input_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const InputTable table = parseInputTable(text, "fuzz.csv");
        READER_CHECK(table.values.size() == table.times.size() * table.columns.size());
        READER_CHECK(table.lines.size() == table.times.size());
        for (size_t i = 0; i < table.times.size(); ++i) {
            READER_CHECK(std::isfinite(table.times[i]));
            READER_CHECK(i == 0 || table.times[i - 1] <= table.times[i]);
            READER_CHECK(i == 0 || table.lines[i - 1] < table.lines[i]);
        }
        for (const std::string& name : table.columns)
            READER_CHECK(!name.empty() && printable(name) == name);
    } catch (const RunError& error) {
        const std::string message = error.what();
        READER_CHECK(message.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }
    return 0;
}
