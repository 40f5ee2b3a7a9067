// What the FMI 3.0 binding makes of an FMU's messages: value references
// named by their variables.
#include "runner/fmu/fmi3_binding.h"

#include <gtest/gtest.h>

namespace {

// Every row is expanded against one description that knows only the value references 0 and 1365. A
// reference is digits enclosed by two # signs, and a doubled ## stands for one literal #.
TEST(Fmi3Messages, NameTheVariablesTheyReferTo) {
    const ModelDescription description = parseModelDescription(
        R"(<fmiModelDescription fmiVersion="3.0" modelName="m" instantiationToken="{t}">
             <CoSimulation modelIdentifier="m"/>
             <ModelVariables>
               <Float64 name="time" valueReference="0" causality="independent"/>
               <Float64 name="body.m" valueReference="1365" causality="parameter" start="1"/>
             </ModelVariables>
           </fmiModelDescription>)");
    // From the third row on, nothing is a usable reference, so the text has to come back
    // unchanged, the # signs included: 7 belongs to no variable, and 99999999999 does not fit in
    // 32 bits.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        // The standard's own example.
        {"#1365# must be larger than zero (used in IO channel ##4)",
         "body.m must be larger than zero (used in IO channel #4)"},
        {"#0#: #1365#", "time: body.m"},
        {"#7# is no variable's", "#7# is no variable's"},
        {"#99999999999# is out of range", "#99999999999# is out of range"},
        {"#1365 unclosed", "#1365 unclosed"},
        {"#x1365# not a number", "#x1365# not a number"},
        {"# #", "# #"},
        {"ends in #", "ends in #"},
    };
    // EXPECT_EQ lets the remaining rows run after a failure, and the streamed message tells which
    // row failed.
    for (const auto& c : cases)
        EXPECT_EQ(fmi3::expandReferences(c.message, description), c.shown) << c.message;
}

}  // namespace
