// The description readers on descriptions written for the case: which
// fmiVersion chooses which reader, what FMI 3.0's variables become, and
// what each version refuses.
#include "runner/fmu/model_description.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/io/error.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// An FMI 3.0 description of `variables` (and `types`), with the independent
// variable first unless `withTime` is false.
std::string fmi3(const std::string& variables, const std::string& types = "", bool withTime = true,
                 const std::string& version = "3.0") {
    // An empty `types` leaves out the TypeDefinitions element altogether. The time variable takes
    // value reference 0, so the cases number their own variables from 1: FMI 3.0 refuses two
    // variables that share a reference. The two CoSimulation flags are set to true because
    // ModelDescription starts them at false, so a test can tell that they were read.
    return "<fmiModelDescription fmiVersion=\"" + version +
           "\" modelName=\"m\" instantiationToken=\"{t}\">"
           "<CoSimulation modelIdentifier=\"m\" hasEventMode=\"true\" mightReturnEarlyFromDoStep=\"true\"/>" +
           (types.empty() ? "" : "<TypeDefinitions>" + types + "</TypeDefinitions>") + "<ModelVariables>" +
           (withTime ? "<Float64 name=\"time\" valueReference=\"0\" causality=\"independent\"/>" : "") + variables +
           "</ModelVariables></fmiModelDescription>";
}

// The FMI 2.0 counterpart of fmi3(). It adds no independent variable, as that version does not
// require one.
std::string fmi2(const std::string& variables) {
    return "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"m\" guid=\"{g}\">"
           "<CoSimulation modelIdentifier=\"m\"/><ModelVariables>" +
           variables + "</ModelVariables></fmiModelDescription>";
}

// The RunError a description gets, or "read" when it is read.
std::string refusal(const std::string& xml) {
    // Only RunError is turned into text. An exception of another type leaves the function and
    // fails the test that called it.
    try {
        parseModelDescription(xml);
    } catch (const RunError& error) {
        return error.what();
    }
    // No refusal message in these tests is this word, so a description accepted by mistake shows
    // up as a plain mismatch.
    return "read";
}

// outputsOf gives pointers into the description; the names are copied here, so the result does not
// depend on the description's lifetime.
std::vector<std::string> columnNames(const ModelDescription& description) {
    std::vector<std::string> names;
    for (const ScalarVariable* column : outputsOf(description))
        names.push_back(column->name);
    return names;
}

TEST(ModelDescription, FmiVersionIsTwoPointZeroOrOfTheFmi3SchemasPattern) {
    // A minor number may have several digits (3.10), a third number may follow, and what comes
    // after the hyphen may hold a space. The variables are left empty because the helper's time
    // variable alone satisfies the rule of exactly one independent variable.
    for (const char* version : {"3.0", "3.1", "3.10", "3.0.1", "3.2.0", "3.0-alpha.2", "3.0-rc 1"}) {
        const ModelDescription description = parseModelDescription(fmi3("", "", true, version));
        EXPECT_EQ(description.version, FmiVersion::Fmi3) << version;
        EXPECT_EQ(description.fmiVersion, version);
        EXPECT_EQ(description.token, "{t}");
        EXPECT_TRUE(description.hasEventMode && description.mightReturnEarlyFromDoStep);
    }
    // These are refused before either version's reader runs, so the rest of the document plays no
    // part. Among them are numbers with a leading zero (3.01, 3.0.01), a separator with nothing
    // after it (3., 3.0.-style endings and 3.0-) and a leading space. 2.0.1 fails as well, since
    // FMI 2.0 is matched by the exact text 2.0.
    for (const char* version : {"", "3", "3.", "3.01", "3.0.", "3.0.01", "3.0-", "3.a", "4.0", "30.0", " 3.0", "2.0.1"})
        EXPECT_EQ(refusal(fmi3("", "", true, version)),
                  "modelDescription.xml: fmiVersion \"" + std::string(version) +
                      "\" is neither 2.0 nor an FMI 3.0 version (3.0, 3.1, 3.0-alpha.2, ...)")
            << version;
    // A description without any variables is valid in FMI 2.0. The token now comes from the guid
    // attribute, where FMI 3.0 has instantiationToken.
    const ModelDescription two = parseModelDescription(fmi2(""));
    EXPECT_EQ(two.version, FmiVersion::Fmi2);
    EXPECT_EQ(two.token, "{g}");
}

// Each FMI 3.0 type element, with the kind its values travel as, and the
// variability and initial value each takes when the description is silent.
TEST(ModelDescription, Fmi3VariablesHaveTheirTypesKindsAndDefaults) {
    // Most elements leave variability and initial out so that the defaults show; only `p` states
    // its variability. It also has no unit of its own and names the type Length, which supplies
    // one.
    const ModelDescription description = parseModelDescription(fmi3(
        R"(<Float32 name="f" valueReference="1" causality="input" start="0"/>
           <Int8 name="i8" valueReference="2" causality="output"/>
           <UInt64 name="u64" valueReference="3" causality="output"/>
           <Enumeration name="e" valueReference="4" declaredType="E" causality="parameter" start="1"/>
           <Boolean name="b" valueReference="5" causality="local"/>
           <String name="s" valueReference="6" causality="output"/>
           <Binary name="bytes" valueReference="7" causality="output"/>
           <Clock name="c" valueReference="8" causality="output" intervalVariability="triggered"/>
           <Float64 name="p" valueReference="9" causality="parameter" variability="tunable" start="1"
                    declaredType="Length"/>
           <UInt64 name="n" valueReference="10" causality="structuralParameter" start="3"/>)",
        R"(<Float64Type name="Length" unit="m"/><EnumerationType name="E"><Item name="a" value="1"/></EnumerationType>)"));
    struct Expected {
        const char* name;
        VariableType type;
        ValueKind kind;
        Variability variability;
        Initial initial;
    };
    // In the order of the description, with the helper's time variable first. Without a declared
    // variability the floating-point variables here become continuous and the others discrete,
    // except that `e` and `n`, a parameter and a structural parameter, become fixed. The
    // enumeration is expected as Int64, which is how FMI 3.0 passes its values.
    const Expected expected[] = {
        {"time", VariableType::Float64, ValueKind::Real, Variability::Continuous, Initial::None},
        {"f", VariableType::Float32, ValueKind::Real, Variability::Continuous, Initial::Exact},
        {"i8", VariableType::Int8, ValueKind::Integer, Variability::Discrete, Initial::Calculated},
        {"u64", VariableType::UInt64, ValueKind::Unsigned, Variability::Discrete, Initial::Calculated},
        {"e", VariableType::Int64, ValueKind::Integer, Variability::Fixed, Initial::Exact},
        {"b", VariableType::Boolean, ValueKind::Boolean, Variability::Discrete, Initial::Calculated},
        {"s", VariableType::String, ValueKind::Text, Variability::Discrete, Initial::Calculated},
        {"bytes", VariableType::Binary, ValueKind::None, Variability::Discrete, Initial::Calculated},
        {"c", VariableType::Clock, ValueKind::None, Variability::Discrete, Initial::Calculated},
        {"p", VariableType::Float64, ValueKind::Real, Variability::Tunable, Initial::Exact},
        {"n", VariableType::UInt64, ValueKind::Unsigned, Variability::Fixed, Initial::Exact},
    };
    // Time and the ten variables above make eleven. The lookups below go by name and would not
    // notice a surplus variable, so the count is checked first.
    ASSERT_EQ(description.variables.size(), std::size(expected));
    for (const Expected& e : expected) {
        const ScalarVariable* variable = description.find(e.name);
        // An assertion rather than an expectation, because find() returns null for an unknown name
        // and the next lines dereference the pointer.
        ASSERT_NE(variable, nullptr) << e.name;
        EXPECT_EQ(variable->type, e.type) << e.name;
        EXPECT_EQ(variable->kind(), e.kind) << e.name;
        EXPECT_EQ(variable->variability, e.variability) << e.name;
        EXPECT_EQ(variable->initial, e.initial) << e.name;
    }
    EXPECT_EQ(description.find("p")->unit, "m");
    // An input may be set at the start, unlike a structural parameter, which
    // only Configuration Mode sets.
    EXPECT_TRUE(settableAtStart(*description.find("f")));
    // `e` is no input, so it passes by the second rule of settableAtStart: it is fixed rather than
    // constant, and its initial value is exact.
    EXPECT_TRUE(settableAtStart(*description.find("e")));
    // `n` is just as fixed and exact as `e`; its causality alone rules it out.
    EXPECT_FALSE(settableAtStart(*description.find("n")));
    // Time is neither an input nor given an initial value: its Initial is None, which is neither
    // exact nor approximate.
    EXPECT_FALSE(settableAtStart(*description.find("time")));
    // The results hold the numbers and texts, not the bytes and the clock.
    EXPECT_THAT(columnNames(description), ElementsAre("i8", "u64", "s"));
    // With the columns above, this accounts for all five outputs: three have a column and two are
    // left out. Variables of another causality appear in neither list.
    std::vector<std::string> left;
    for (const ScalarVariable* variable : outputsLeftOut(description))
        left.push_back(variable->name);
    EXPECT_THAT(left, ElementsAre("bytes", "c"));
}

// An array output is a column per value in row-major order, its sizes given
// by Dimension starts or by the start of the variable a Dimension names.
TEST(ModelDescription, ArrayOutputsAreAColumnPerValueInRowMajorOrder) {
    // `m` takes its first size from the start of `rows`, 2, and its second from its own Dimension,
    // 3. `v` has a single value but still a Dimension, so it counts as an array and its column is
    // v[1], not v. `big` has 2^32 values in each of three dimensions, 2^96 in all; a plain 64-bit
    // product would wrap round to 0, which is what the last check rules out.
    const ModelDescription description = parseModelDescription(fmi3(
        R"(<UInt64 name="rows" valueReference="1" causality="structuralParameter" variability="fixed" start="2"/>
           <Float64 name="m" valueReference="2" causality="output">
             <Dimension valueReference="1"/><Dimension start="3"/>
           </Float64>
           <Int32 name="v" valueReference="3" causality="output"><Dimension start="1"/></Int32>
           <Float64 name="big" valueReference="4" causality="local">
             <Dimension start="4294967296"/><Dimension start="4294967296"/><Dimension start="4294967296"/>
           </Float64>)"));
    const ScalarVariable& m = *description.find("m");
    EXPECT_TRUE(m.isArray());
    EXPECT_THAT(m.dimensions, ElementsAre(2u, 3u));
    // 2 rows of 3 values each, and so six columns below. With rows and columns counted from 0, the
    // value at row i and column j is element i * 3 + j: the second row starts at element 3, named
    // m[4].
    EXPECT_EQ(m.size, 6u);
    EXPECT_THAT(columnNames(description), ElementsAre("m[1]", "m[2]", "m[3]", "m[4]", "m[5]", "m[6]", "v[1]"));
    const std::vector<const ScalarVariable*> columns = outputsOf(description);
    // Elements count from 0 while the names count from 1, so m[1] holds element 0. The six columns
    // of `m` come before that of `v`, following the order of the description.
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(columns[k]->element, k);
        // A column is a copy of its variable with only the name and the element changed, so all
        // six refer to the one value reference of `m`.
        EXPECT_EQ(columns[k]->valueReference, 2u);
    }
    // A local array too large to count is no column, and no overflow.
    EXPECT_GT(description.find("big")->size, 0u);
}

// `label` becomes part of a test's name, so it has to be unique and made of letters, digits or
// underscores, as GoogleTest requires. `message` is the whole expected text, not a part of it.
struct RefusalCase {
    const char* label;
    std::string xml;
    const char* message;
};

class ModelDescriptionRefusal : public ::testing::TestWithParam<RefusalCase> {};

// The comparison is exact, so rewording a message in a reader means changing it here too.
TEST_P(ModelDescriptionRefusal, NamesTheCauseInOneLine) {
    EXPECT_EQ(refusal(GetParam().xml), GetParam().message);
}

// A description is refused for the first fault found, so a case should break one rule only. The
// cases about the independent variable itself turn the helper's time variable off, except the one
// that needs two. DimensionOfNoSize refers to reference 0, which is the Float64 time and so cannot
// give a size. For the column limit of 100000, one array of 100001 values is just past it, while
// two of 60000 each fit alone and fail only when added up to 120000.
const RefusalCase refusalCases[] = {
    {"NoIndependentVariable", fmi3(R"(<Float64 name="x" valueReference="1"/>)", "", false),
     "modelDescription.xml: no variable is independent (causality=\"independent\"), and FMI 3.0 requires exactly "
     "one"},
    {"TwoIndependentVariables", fmi3(R"(<Float64 name="angle" valueReference="1" causality="independent"/>)"),
     "modelDescription.xml: two variables, 'time' and 'angle', are independent, and FMI 3.0 allows exactly one"},
    {"IndependentVariableNotAFloat",
     fmi3(R"(<Int32 name="tick" valueReference="1" causality="independent"/>)", "", false),
     "modelDescription.xml: the independent variable 'tick' is no Float64 or Float32 scalar"},
    {"SharedValueReference",
     fmi3(R"(<Float64 name="a" valueReference="4" causality="output"/><Int32 name="b" valueReference="4"/>)"),
     "modelDescription.xml: the variables 'a' and 'b' share the value reference 4"},
    {"InputClock", fmi3(R"(<Clock name="trigger" valueReference="1" causality="input"/>)"),
     "the FMU has the input clock 'trigger': brimgate-run sets no clocks, and an FMU is not run with its input "
     "clocks ignored"},
    {"NoInstantiationToken",
     "<fmiModelDescription fmiVersion=\"3.0\" modelName=\"m\"><CoSimulation modelIdentifier=\"m\"/>"
     "</fmiModelDescription>",
     "modelDescription.xml: no instantiationToken"},
    {"ZeroDimension", fmi3(R"(<Float64 name="a" valueReference="1"><Dimension start="0"/></Float64>)"),
     "modelDescription.xml: a Dimension of 'a' has the start \"0\", which is not a positive whole number"},
    {"DimensionWithStartAndReference",
     fmi3(R"(<Float64 name="a" valueReference="1"><Dimension start="2" valueReference="0"/></Float64>)"),
     "modelDescription.xml: a Dimension of 'a' has to have either a start or a valueReference"},
    {"DimensionOfNoSize",
     fmi3(R"(<Float64 name="a" valueReference="1"><Dimension valueReference="0"/></Float64>)"),
     "modelDescription.xml: a Dimension of 'a' refers to the value reference 0, which no UInt64 variable with a "
     "start has"},
    {"ClockWithADimension",
     fmi3(R"(<Clock name="c" valueReference="1" causality="output"><Dimension start="2"/></Clock>)"),
     "modelDescription.xml: the Clock 'c' has a Dimension; clocks are scalars"},
    {"OutputsPastTheColumnLimit",
     fmi3(R"(<Float64 name="a" valueReference="1" causality="output"><Dimension start="100001"/></Float64>)"),
     "modelDescription.xml: the outputs come to more than 100000 values, the most the results have columns for"},
    {"OutputsPastTheColumnLimitTogether",
     fmi3(R"(<Float64 name="a" valueReference="1" causality="output"><Dimension start="60000"/></Float64>
             <Float64 name="b" valueReference="2" causality="output"><Dimension start="60000"/></Float64>)"),
     "modelDescription.xml: the outputs come to more than 100000 values, the most the results have columns for"},
    // FMI 2.0 allows no independent variable (time is then implicit), or one.
    {"TwoFmi2IndependentVariables",
     fmi2(R"(<ScalarVariable name="t" valueReference="0" causality="independent"><Real/></ScalarVariable>
             <ScalarVariable name="u" valueReference="1" causality="independent"><Real/></ScalarVariable>)"),
     "modelDescription.xml: two variables, 't' and 'u', are independent; there is at most one"},
};

// Names each test after its label instead of its index, so a failure reads as .../ZeroDimension
// and stays the same when cases are added or moved.
struct ByLabel {
    std::string operator()(const ::testing::TestParamInfo<RefusalCase>& info) const { return info.param.label; }
};
INSTANTIATE_TEST_SUITE_P(Readers, ModelDescriptionRefusal, ::testing::ValuesIn(refusalCases), ByLabel());

// FMI 2.0's aliases share value references legally.
TEST(ModelDescription, Fmi2AliasesShareValueReferences) {
    // The same sharing is refused for FMI 3.0 in the SharedValueReference case above. Here the two
    // variables differ in name, and the name is what add() requires to be unique.
    const ModelDescription description = parseModelDescription(
        fmi2(R"(<ScalarVariable name="a" valueReference="3" causality="output"><Real/></ScalarVariable>
                <ScalarVariable name="b" valueReference="3" causality="local"><Real/></ScalarVariable>)"));
    // Both variables are kept rather than merged into one. Only `a` is an output, so the shared
    // reference does not give `b` a column.
    EXPECT_EQ(description.variables.size(), 2u);
    EXPECT_THAT(columnNames(description), ElementsAre("a"));
}

}  // namespace
