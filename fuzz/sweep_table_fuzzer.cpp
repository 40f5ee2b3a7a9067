// The sweep table reader on arbitrary bytes, against a description with a
// variable of every type: it either refuses them with a one-line
// UsageError or returns a table that keeps its documented shape.
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_check.h"
#include "runner/fmu/model_description.h"
#include "runner/io/error.h"
#include "runner/sweep/table.h"

namespace {

// The description is parsed on the first call only, so later inputs spend their time in the table
// reader. Being static, it also outlives each table, whose variables are held as pointers.
const ModelDescription& description() {
    static const ModelDescription parsed = parseModelDescription(R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="m" guid="{0}">
  <CoSimulation modelIdentifier="m"/>
  <ModelVariables>
    <ScalarVariable name="r" valueReference="0" causality="parameter" variability="tunable"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="i" valueReference="0" causality="parameter" variability="tunable"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="b" valueReference="0" causality="parameter" variability="tunable"><Boolean start="false"/></ScalarVariable>
    <ScalarVariable name="s" valueReference="0" causality="parameter" variability="tunable"><String start=""/></ScalarVariable>
    <ScalarVariable name="u" valueReference="1" causality="input"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="y" valueReference="2" causality="output"><Real/></ScalarVariable>
    <ScalarVariable name="k" valueReference="3" causality="local" variability="constant"><Real start="1"/></ScalarVariable>
  </ModelVariables>
  <ModelStructure><Outputs><Unknown index="6"/></Outputs></ModelStructure>
</fmiModelDescription>
)");
    return parsed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SweepTable table = parseSweepTable(text, "fuzz.csv", description());
        const size_t columns = table.variables.size();
        READER_CHECK(columns > 0 && table.runs > 0);
        // The numbers are one flat array with a cell for each variable in each run: 3 runs of 2
        // variables make 6 cells.
        READER_CHECK(table.numbers.size() == table.runs * columns);
        // Texts are either absent altogether or parallel to the numbers, cell for cell.
        READER_CHECK(table.texts.empty() || table.texts.size() == table.numbers.size());
        bool withText = false;
        for (const ScalarVariable* variable : table.variables) {
            // The null test comes first, since the second operand dereferences the pointer.
            READER_CHECK(variable && settableAtStart(*variable));
            withText = withText || variable->kind() == ValueKind::Text;
        }
        // Texts must be present exactly when a column holds text; a purely numeric table carries
        // none.
        READER_CHECK(withText == !table.texts.empty());
        std::vector<StartValue> values;
        // The last run is the one that reaches furthest into the arrays. The subtraction cannot
        // wrap, because zero runs already failed the check above.
        table.appendStartValues(table.runs - 1, values);
        READER_CHECK(values.size() == columns);
    } catch (const RunError& error) {
        const std::string message = error.what();
        // The handler takes the base class, so a RunError of another kind fails here. An exception
        // outside that family is not caught and ends the process.
        READER_CHECK(dynamic_cast<const UsageError*>(&error) != nullptr);
        // The length is given because the literal holds a NUL, at which a plain C string would end
        // after two characters.
        READER_CHECK(message.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }
    return 0;
}
