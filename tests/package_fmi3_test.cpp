// fmi3/brimgate.fmu as a host unpacks it: the archive's entries and the zip
// rules they must meet, the sources and the build description it carries,
// the model description's rules for variables and model structure, the
// description against the model's table and the FMI 2.0 archive's
// description, every claim of the description against the built library,
// the documentation against the description, and the license and version
// of the release. (The schema validation is package.fmi3.schema's.)
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fmi3_host.h"
#include "model.h"
#include "package_checks.h"
#include "package_support.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

// Every binary the build packed.
const std::vector<PackedBinary> packedBinaries = {BRIMGATE_FMU_BINARIES};

// ---------------------------------------------------------------- archive

const Archive& shippedArchive() {
    // Read once, on the first call, and shared by the tests of this program. A failed read is kept
    // in error, which the tests assert before they rely on the contents.
    static const Archive archive = readArchive(BRIMGATE_FMU);
    return archive;
}

// The reference stays valid for the whole run, as both the archive and the empty string returned
// for an absent name have static storage.
const std::string& archived(const std::string& name) { return contentOf(shippedArchive(), name); }

// The library's files in the tree, by name: what sources/ must hold.
std::map<std::string, std::string> librarySourcesInTree() {
    // These three directories together must supply every file to pack, with no file name used in
    // two of them, because sources/ keeps names without their directories.
    return librarySourcesIn({"common", "fmi3", "model"});
}

TEST(Fmi3Archive, HoldsTheDescriptionsThePackedLibrariesTheirSourcesDocumentationAndLicense) {
    // The build description is passed separately, since librarySourcesIn collects .h and .cpp
    // files and would not name an .xml entry.
    checkHoldsOnly(shippedArchive(), packedBinaries, librarySourcesInTree(),
                   {"sources/buildDescription.xml"});
}

TEST(Fmi3Archive, EntriesAreInSortedOrderWithOneFixedTime) {
    checkEntriesSortedWithOneFixedTime(shippedArchive());
}

TEST(Fmi3Archive, MeetsTheZipRulesOfTheFmuLayout) { checkZipRulesOfTheFmuLayout(shippedArchive()); }

TEST(Fmi3Archive, CarriesTheBuiltLibrariesByteForByte) {
    checkBuiltLibrariesByteForByte(shippedArchive(), packedBinaries);
}

// This build's FMI 3.0 library under the platform tuple of its platform,
// and the FMI 3.0 libraries of the other builds named to be packed.
TEST(Fmi3Archive, PacksThisBuildsLibraryAndThoseOfTheNamedBuilds) {
#if defined(__APPLE__) && defined(__aarch64__)
    // Chosen by the compiler's target macros, independently of the list the build packed, so a
    // library packed under the wrong tuple does not match.
    const std::string own = "binaries/aarch64-darwin/brimgate.dylib";
#elif defined(__APPLE__)
    // Reached for an Apple target that is not aarch64, which is taken to be x86_64.
    const std::string own = "binaries/x86_64-darwin/brimgate.dylib";
#elif defined(__linux__) && defined(__aarch64__)
    const std::string own = "binaries/aarch64-linux/brimgate.so";
#elif defined(__linux__) && defined(__x86_64__)
    const std::string own = "binaries/x86_64-linux/brimgate.so";
#else
#error "no FMI 3.0 platform tuple known for this machine"
#endif
    // This build's own library is required in any case. The two below are expected when the build
    // defines their macros, and an extra binary without its macro fails the comparison.
    std::vector<PackedBinary> expected = {{own, BRIMGATE_LIBRARY_FILE}};
#ifdef BRIMGATE_WIN64_LIBRARY_FILE
    expected.push_back({"binaries/x86_64-windows/brimgate.dll", BRIMGATE_WIN64_LIBRARY_FILE});
#endif
#ifdef BRIMGATE_AARCH64_LIBRARY_FILE
    expected.push_back({"binaries/aarch64-linux/brimgate.so", BRIMGATE_AARCH64_LIBRARY_FILE});
#endif
    checkPackedExactly(packedBinaries, expected);
}

// A library under another platform's tuple would not load there, nor one
// that needs a newer C library than its platform's oldest distributions
// have; the FMI 2.0 folder names are not FMI 3.0's.
TEST(Fmi3Archive, EachLibraryIsBuiltForItsPlatformTupleAndItsOldestCLibrary) {
    checkLibrariesBuiltForTheirPlatforms(shippedArchive(), packedBinaries, platformOfTuple);
}

// ------------------------------------------------------- model description

struct Variable {
    std::string type;  // the element: Float64, Int32, Boolean, String, ...
    // Kept as read, because several tests must tell an attribute that is stated from a default
    // filled into the fields below.
    Attributes attributes;
    std::string name;
    // Value references are 32 bits wide in FMI 3.0.
    uint32_t vr = 0;
    std::string causality;
    std::string variability;
    std::string initial;  // as given, else the standard's default; "" for none
    std::optional<std::string> start;  // the attribute, or a String's <Start> child
    // Counted because start holds one value: a second child would overwrite the first unnoticed.
    size_t startChildren = 0;
};

// An absent dependencies attribute and an empty one mean opposite things, every known against
// none, which is why the list is optional and not merely empty.
struct Unknown {
    std::string element;
    uint32_t vr;
    std::optional<std::vector<uint32_t>> dependencies;  // absent: depends on every known
};

struct ModelDescription {
    // Non-empty when the archive or the XML could not be read. The other fields are then not to be
    // relied on, so each test that uses them asserts this first.
    std::string error;
    Attributes root;
    std::vector<std::string> sections;  // the root's child elements, in order
    Attributes coSimulation;
    // Child elements, as opposed to the attributes above; FMI 2.0 put its source file list here.
    std::vector<std::string> coSimulationChildren;
    Attributes defaultExperiment;
    std::vector<Attributes> categories;
    std::vector<Variable> variables;
    std::vector<Unknown> structure;  // every element of ModelStructure, in order
    std::vector<std::string> unitAttributes;  // "variable: attribute" wherever a unit is named
};

// FMI 3.0's default variability: parameters are fixed, floats continuous,
// every other type discrete.
std::string defaultVariability(const std::string& type, const std::string& causality) {
    // Causality decides before type: a Float64 parameter is fixed, while a Float64 output is
    // continuous and an Int32 output discrete.
    if (causality == "parameter" || causality == "calculatedParameter" ||
        causality == "structuralParameter")
        return "fixed";
    return type == "Float32" || type == "Float64" ? "continuous" : "discrete";
}

// The values initial may take, by causality and variability; the first is
// the default. None where it must be left out.
std::vector<std::string> permittedInitials(const std::string& causality,
                                           const std::string& variability) {
    // An empty list has two uses: parseDescription takes it as no default, and the combination
    // test refuses any initial stated on such a variable.
    if (causality == "independent")
        return {};
    // Must come before the next test. A tunable parameter would otherwise match "tunable" there
    // and be given "calculated" as its default instead of "exact".
    if (causality == "input" || causality == "parameter" || causality == "structuralParameter" ||
        variability == "constant")
        return {"exact"};
    // What is left with fixed or tunable variability is a calculated parameter or a local
    // variable.
    if (causality == "calculatedParameter" || variability == "fixed" || variability == "tunable")
        return {"calculated", "approx"};
    // Discrete or continuous outputs and locals: an output without an initial attribute thus
    // counts as calculated, and one that has a start value must say "exact" or "approx".
    return {"calculated", "exact", "approx"};
}

// The causality and variability combinations the standard allows.
bool allowedCombination(const std::string& causality, const std::string& variability) {
    // Checks the pair alone. Whether the type may be continuous is a separate question, which the
    // test of every variable asks itself.
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"structuralParameter", {"fixed", "tunable"}},
        {"parameter", {"fixed", "tunable"}},
        {"calculatedParameter", {"fixed", "tunable"}},
        {"input", {"discrete", "continuous"}},
        {"output", {"constant", "discrete", "continuous"}},
        {"local", {"constant", "fixed", "tunable", "discrete", "continuous"}},
        {"independent", {"continuous"}}};
    auto it = allowed.find(causality);
    // An unknown causality is refused like a forbidden pair.
    return it != allowed.end() && it->second.count(variability) != 0;
}

// Splits at white space: "3 5" gives 3 and 5, and an empty text gives an empty list. Reading stops
// at the first thing that is not a number.
std::vector<uint32_t> referencesIn(const std::string& list) {
    std::vector<uint32_t> references;
    std::istringstream in(list);
    for (unsigned long vr; in >> vr;)
        references.push_back(static_cast<uint32_t>(vr));
    return references;
}

// Turns the XML into plain values with the standard's defaults filled in, so the tests compare
// strings and numbers and need no XML tree. The tree is freed on return; everything kept is copied
// out of it first.
ModelDescription parseDescription(const std::string& xml) {
    ModelDescription md;
    const XmlDocument doc = parseXml(xml, "modelDescription.xml");
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // Covers both XML that did not parse and a root element of another name.
    if (!root || !named(root, "fmiModelDescription")) {
        md.error = "not a model description";
        return md;
    }
    md.root = attributesOf(root);
    // Names in document order, repeats included, so the tests can count how often a section
    // occurs.
    for (const xmlNode* section : children(root))
        md.sections.push_back(reinterpret_cast<const char*>(section->name));
    const xmlNode* coSimulation = child(root, "CoSimulation");
    md.coSimulation = attributesOf(coSimulation);
    for (const xmlNode* element : children(coSimulation))
        md.coSimulationChildren.push_back(reinterpret_cast<const char*>(element->name));
    md.defaultExperiment = attributesOf(child(root, "DefaultExperiment"));
    for (const xmlNode* category : children(child(root, "LogCategories"), "Category"))
        md.categories.push_back(attributesOf(category));
    for (const xmlNode* element : children(child(root, "ModelVariables"))) {
        Variable v;
        v.type = reinterpret_cast<const char*>(element->name);
        v.attributes = attributesOf(element);
        v.name = lookup(v.attributes, "name").value_or("");
        // A missing reference reads as 0, which is also time's, so on any other variable it shows
        // up as a reference used twice.
        v.vr = static_cast<uint32_t>(std::stoul(lookup(v.attributes, "valueReference").value_or("0")));
        v.causality = lookup(v.attributes, "causality").value_or("local");
        // Relies on causality being settled in the line before, as the default variability depends
        // on it.
        v.variability =
            lookup(v.attributes, "variability").value_or(defaultVariability(v.type, v.causality));
        const std::vector<std::string> initials = permittedInitials(v.causality, v.variability);
        // The first permitted value is the default: an output left without initial gets
        // "calculated", a parameter or input "exact", the independent variable an empty text.
        v.initial = lookup(v.attributes, "initial").value_or(initials.empty() ? "" : initials[0]);
        v.start = lookup(v.attributes, "start");
        // A String carries its start in a child element, so a child found here replaces whatever
        // the attribute gave. With several children the last value stays, and the count tells that
        // there were more.
        for (const xmlNode* start : children(element, "Start")) {
            ++v.startChildren;
            v.start = lookup(attributesOf(start), "value").value_or("");
        }
        // Recorded as text that names the variable and the attribute, so a failure of checkNoUnits
        // shows where the unit is.
        for (const char* unitName : {"unit", "displayUnit"})
            if (v.attributes.count(unitName))
                md.unitAttributes.push_back(v.name + ": " + unitName);
        md.variables.push_back(v);
    }
    for (const xmlNode* element : children(child(root, "ModelStructure"))) {
        const Attributes a = attributesOf(element);
        Unknown unknown{reinterpret_cast<const char*>(element->name),
                        static_cast<uint32_t>(std::stoul(lookup(a, "valueReference").value_or("0"))),
                        std::nullopt};
        // The body runs for an attribute that is present, even if it is empty: dependencies=""
        // becomes an empty list, while a missing one leaves nullopt.
        if (auto dependencies = lookup(a, "dependencies"))
            unknown.dependencies = referencesIn(*dependencies);
        md.structure.push_back(unknown);
    }
    return md;
}

const ModelDescription& shippedDescription() {
    static const ModelDescription md = [] {
        ModelDescription parsed = parseDescription(archived("modelDescription.xml"));
        // An unreadable archive yields no XML, which the parser reports as not being a model
        // description. The archive's own error replaces that text, so the tests show the real
        // cause.
        if (!shippedArchive().error.empty())
            parsed.error = shippedArchive().error;
        return parsed;
    }();
    return md;
}

TEST(Fmi3ModelDescription, DeclaresTheLibrarysIdentityForCoSimulationOnly) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // lookup gives an optional, so a missing attribute differs from the expected text and fails as
    // well.
    EXPECT_EQ(lookup(md.root, "fmiVersion"), "3.0");
    EXPECT_EQ(lookup(md.root, "instantiationToken"), std::string(model::fmi3InstantiationToken));
    EXPECT_EQ(lookup(md.root, "guid"), std::nullopt) << "FMI 2.0's name for the token";
    EXPECT_EQ(lookup(md.coSimulation, "modelIdentifier"), "brimgate");
    // The attribute may be left out, as false is its default.
    EXPECT_EQ(lookup(md.coSimulation, "needsExecutionTool").value_or("false"), "false");
    EXPECT_EQ(std::count(md.sections.begin(), md.sections.end(), "CoSimulation"), 1);
    EXPECT_EQ(std::count(md.sections.begin(), md.sections.end(), "ModelExchange"), 0);
    EXPECT_EQ(std::count(md.sections.begin(), md.sections.end(), "ScheduledExecution"), 0);
    // FMI 3.0 lists the sources in sources/buildDescription.xml.
    EXPECT_THAT(md.coSimulationChildren, IsEmpty());
    // Ties the binaries' file names to the identifier the description declares, not to a second
    // literal here, since a host builds the library's path from that attribute.
    checkBinariesNamedAfter(lookup(md.coSimulation, "modelIdentifier").value_or(""),
                            packedBinaries);
}

// The flags in FMI 3.0's spelling; FMI 2.0's names would be unknown
// capability flags here, and a schema that ignored them no check.
TEST(Fmi3ModelDescription, SpellsTheCapabilityFlagsAsFmi3Does) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Absence is required, whatever the value: a misspelled or outdated name set to "false" fails
    // too.
    for (const char* fmi2Only :
         {"canInterpolateInputs", "canRunAsynchronuously", "canNotUseMemoryManagementFunctions",
          "canGetAndSetFMUstate", "canSerializeFMUstate", "providesDirectionalDerivative"})
        EXPECT_EQ(md.coSimulation.count(fmi2Only), 0u) << fmi2Only;
    // Values as they count after the default is applied. The "false" flags may be stated or
    // omitted, while canHandleVariableCommunicationStepSize must be stated as "true", because its
    // default is false.
    const std::map<std::string, std::string> promised = {
        {"hasEventMode", "false"},
        {"mightReturnEarlyFromDoStep", "false"},
        {"canHandleVariableCommunicationStepSize", "true"},
        {"providesPerElementDependencies", "false"},
        {"canGetAndSetFMUState", "false"},
        {"canSerializeFMUState", "false"},
        {"providesDirectionalDerivatives", "false"},
        {"providesAdjointDerivatives", "false"}};
    for (const auto& [flag, value] : promised)
        EXPECT_EQ(lookup(md.coSimulation, flag).value_or("false"), value) << flag;
}

TEST(Fmi3ModelDescription, DeclaresNoUnits) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkNoUnits(md.sections, md.unitAttributes);
}

TEST(Fmi3ModelDescription, DefaultExperimentRunsFromZeroToTenInAtMostAThousandSteps) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkDefaultExperimentFromZeroToTenInAtMostAThousandSteps(md.defaultExperiment);
}

TEST(Fmi3ModelDescription, LogCategoriesAreTheFourOfTheLibraryEachDescribed) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Both the names and their order are fixed here. Whether the library accepts exactly these is
    // tested with the library loaded.
    checkCategoriesEachDescribed(md.categories,
                                 {"logEvents", "logStatusWarning", "logStatusError", "logFmiCall"});
}

TEST(Fmi3ModelDescription, TimeIsTheOneIndependentVariableAFloat64WithoutStartOrInitial) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    std::vector<std::string> independent;
    for (const Variable& v : md.variables)
        if (v.causality == "independent")
            independent.push_back(v.name);
    // Fatal, since it also proves that the list of variables is not empty, which front() below
    // needs.
    ASSERT_THAT(independent, ElementsAreArray({"time"}));
    const Variable& time = md.variables.front();
    EXPECT_EQ(time.name, "time") << "the independent variable comes first";
    EXPECT_EQ(time.type, "Float64");
    // A fixed reference for time, which the model's table does not contain; the table's own
    // references must stay clear of 0.
    EXPECT_EQ(time.vr, 0u);
    EXPECT_EQ(time.variability, "continuous");
    EXPECT_EQ(time.start, std::nullopt);
    // Looked up in the raw attributes, because the parsed initial is an empty text both for an
    // independent variable and for an attribute stated as empty.
    EXPECT_EQ(time.attributes.count("initial"), 0u);
}

// Maps the table's types to FMI 3.0's element names. The "?" after the switch matches no declared
// type, so a value outside these cases would fail the row comparison.
std::string fmi3Type(model::Type type) {
    switch (type) {
    case model::Type::real: return "Float64";
    case model::Type::integer: return "Int32";
    case model::Type::boolean: return "Boolean";
    case model::Type::string: return "String";
    }
    return "?";
}

// Independent is not among the table's causalities: time is added by the description, so the
// comparisons with the table start after it.
std::string nameOf(model::Causality causality) {
    switch (causality) {
    case model::Causality::parameter: return "parameter";
    case model::Causality::input: return "input";
    case model::Causality::output: return "output";
    }
    return "?";
}

std::string nameOf(model::Variability variability) {
    switch (variability) {
    case model::Variability::tunable: return "tunable";
    case model::Variability::continuous: return "continuous";
    case model::Variability::discrete: return "discrete";
    }
    return "?";
}

// A start value as the description writes it; numbers in one form for
// both sides of a comparison.
std::string startOf(const model::Variable& v) {
    // The table keeps a boolean's start as a number, with anything but 0 meaning true.
    if (v.type == model::Type::boolean)
        return v.start != 0 ? "true" : "false";
    // The table's texts start empty, so no start is looked up for them.
    if (v.type == model::Type::string)
        return "";
    // std::to_string writes a double with six decimals, 0.5 as "0.500000", and the declared side
    // goes through the same call. "0.5" and "0.50" in the description therefore compare equal.
    return std::to_string(v.start);
}

double numberIn(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// After time, the table the library is compiled from, row for row: the
// description is written from it at configure time.
TEST(Fmi3ModelDescription, DeclaresTheModelsTableAfterTime) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    std::vector<std::string> declared, table;
    // Starts at 1 to pass over time, which has no row in the table; another test requires it to be
    // the first variable.
    for (size_t i = 1; i < md.variables.size(); ++i) {
        const Variable& v = md.variables[i];
        std::string start = v.start.value_or("(none)");
        // Numbers are parsed and written again to match startOf, while Boolean and String starts
        // are compared as the description spells them.
        if (v.type == "Float64" || v.type == "Int32")
            start = std::to_string(numberIn(start));
        declared.push_back(v.name + " " + v.type + " " + std::to_string(v.vr) + " " + v.causality +
                           " " + v.variability + " " + start + " " +
                           lookup(v.attributes, "description").value_or(""));
    }
    for (const model::Variable& row : model::variables)
        table.push_back(std::string(row.name) + " " + fmi3Type(row.type) + " " +
                        std::to_string(row.fmi3Reference) + " " + nameOf(row.causality) + " " +
                        nameOf(row.variability) + " " + startOf(row) + " " + row.description);
    // Joining the fields into one text per variable makes a difference in any of them, or in the
    // order of rows, fail with the whole row shown.
    EXPECT_THAT(declared, ElementsAreArray(table));
}

TEST(Fmi3ModelDescription, EveryVariableIsAPermittedCombinationWithItsStartValue) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    std::set<std::string> names;
    std::set<uint32_t> references;
    for (const Variable& v : md.variables) {
        SCOPED_TRACE(v.name);
        // insert reports false in second when the value was already there, so the second user of a
        // name or reference is the one that fails.
        EXPECT_TRUE(names.insert(v.name).second) << "name used twice";
        EXPECT_TRUE(references.insert(v.vr).second) << "value reference " << v.vr << " used twice";
        EXPECT_NE(lookup(v.attributes, "description").value_or(""), "");
        EXPECT_TRUE(v.attributes.count("variability")) << "stated, not left to the default";
        EXPECT_TRUE(allowedCombination(v.causality, v.variability))
            << v.causality << " " << v.variability;
        if (v.variability == "continuous") {
            EXPECT_TRUE(v.type == "Float32" || v.type == "Float64");
        }
        const std::vector<std::string> permitted = permittedInitials(v.causality, v.variability);
        // Tests the stated attribute alone, since a filled-in default is permitted by
        // construction. For the independent variable the permitted list is empty, so stating any
        // initial fails.
        if (auto given = lookup(v.attributes, "initial")) {
            EXPECT_EQ(std::count(permitted.begin(), permitted.end(), *given), 1) << *given;
        }
        // Start must be present exactly when it is both needed and allowed. An output with initial
        // "exact" needs one, a "calculated" output must have none, and time, whose initial is
        // empty, must have none either.
        const bool needsStart = v.initial == "exact" || v.initial == "approx" ||
                                v.causality == "parameter" || v.causality == "input" ||
                                v.variability == "constant";
        const bool mayHaveStart = v.initial != "calculated" && v.causality != "independent";
        EXPECT_EQ(v.start.has_value(), needsStart && mayHaveStart) << "initial " << v.initial;
        // A text's start is a <Start value=""/> child, every other a start
        // attribute.
        if (v.type == "String" || v.type == "Binary") {
            // Checked on the raw attributes, because start is filled from the attribute and from
            // the child alike and no longer shows which one supplied it.
            EXPECT_EQ(v.attributes.count("start"), 0u);
            EXPECT_EQ(v.startChildren, v.start ? 1u : 0u);
        } else {
            EXPECT_EQ(v.startChildren, 0u);
        }
    }
}

TEST(Fmi3ModelDescription, OutputsAreListedByValueReferenceAndDependOnNoInput) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Both lists keep document order, so the comparison at the end also requires ModelStructure to
    // list the outputs in the order in which the variables are declared.
    std::vector<uint32_t> outputs, listed;
    for (const Variable& v : md.variables)
        if (v.causality == "output")
            outputs.push_back(v.vr);
    for (const Unknown& u : md.structure) {
        if (u.element != "Output")
            continue;
        listed.push_back(u.vr);
        // The law runs in fmi3DoStep only: no output follows a known at a
        // communication point.
        ASSERT_TRUE(u.dependencies.has_value()) << "vr " << u.vr << " depends on every known";
        EXPECT_THAT(*u.dependencies, IsEmpty()) << "vr " << u.vr;
    }
    EXPECT_EQ(listed, outputs);
}

// With the output's initial exact, initialization leaves nothing unknown;
// no continuous state, clock or event indicator is exposed.
TEST(Fmi3ModelDescription, ModelStructureHoldsOnlyTheOutputs) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    for (const Variable& v : md.variables)
        if (v.causality == "output") {
            // An output with a calculated or approximate initial value would need an
            // InitialUnknown element in ModelStructure, and the test below would then be wrong to
            // allow outputs only.
            EXPECT_EQ(v.initial, "exact") << v.name;
        }
    std::vector<std::string> elements;
    for (const Unknown& u : md.structure)
        elements.push_back(u.element);
    EXPECT_THAT(elements, ::testing::Each("Output"));
}

// Both descriptions come from one table: FMI 3.0 adds time and numbers the
// value references anew, nothing else.
TEST(Fmi3ModelDescription, DeclaresTheFmi2ArchivesVariablesAfterTime) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Read here and not cached, since no other test in this program uses the FMI 2.0 archive.
    const Archive fmi2 = readArchive(BRIMGATE_FMI2_FMU);
    ASSERT_EQ(fmi2.error, "");
    const XmlDocument doc = parseXml(fmi2.files.at("modelDescription.xml"), "fmi2");
    ASSERT_TRUE(doc);
    // Gives the FMI 2.0 type its FMI 3.0 name before comparing. A type without an entry makes at()
    // throw, which gtest reports as a failure of this test.
    const std::map<std::string, std::string> types = {
        {"Real", "Float64"}, {"Integer", "Int32"}, {"Boolean", "Boolean"}, {"String", "String"}};
    std::vector<std::string> theirs, ours;
    for (const xmlNode* sv : children(child(xmlDocGetRootElement(doc.get()), "ModelVariables"),
                                      "ScalarVariable")) {
        const Attributes a = attributesOf(sv);
        // FMI 2.0 puts the type in a child element of ScalarVariable and the start value on that
        // child, so two sets of attributes are read per variable.
        const xmlNode* typed = children(sv).at(0);
        const Attributes t = attributesOf(typed);
        // The value reference is left out because the two versions number differently. An absent
        // attribute becomes "-" or "(none)" on both sides, so stating a default in one description
        // alone is a difference. Start values are compared as text, not as numbers.
        theirs.push_back(lookup(a, "name").value_or("") + " " +
                         types.at(reinterpret_cast<const char*>(typed->name)) + " " +
                         lookup(a, "causality").value_or("") + " " +
                         lookup(a, "variability").value_or("") + " " +
                         lookup(a, "initial").value_or("-") + " " +
                         lookup(t, "start").value_or("(none)") + " " +
                         lookup(a, "description").value_or(""));
    }
    for (size_t i = 1; i < md.variables.size(); ++i) {
        const Variable& v = md.variables[i];
        ours.push_back(v.name + " " + v.type + " " + v.causality + " " + v.variability + " " +
                       lookup(v.attributes, "initial").value_or("-") + " " +
                       v.start.value_or("(none)") + " " +
                       lookup(v.attributes, "description").value_or(""));
    }
    EXPECT_THAT(ours, ElementsAreArray(theirs));
    // Compares the whole attribute maps, so an attribute present in one version alone fails too.
    EXPECT_EQ(md.defaultExperiment,
              attributesOf(child(xmlDocGetRootElement(doc.get()), "DefaultExperiment")));
}

// ------------------------------------------ the description against the library

// A value in the form the description writes it; nullopt is a null string.
using Value = std::optional<std::string>;

// 17 significant digits are enough to tell any two doubles apart, so equal text means equal value:
// 0.1 becomes "0.10000000000000001". The longest result has 24 characters, which fits the buffer
// with its terminator.
std::string float64Text(double x) {
    char text[32];
    snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Brings a literal into the form that read() returns, so that the two can be compared as text:
// "1e-1" and "0.10" give the same Float64 text, and "1" and "true" the same Boolean. A String is
// returned unchanged.
std::string canonical(const std::string& type, const std::string& literal) {
    if (type == "Float64")
        return float64Text(std::strtod(literal.c_str(), nullptr));
    if (type == "Int32")
        return std::to_string(std::stol(literal));
    if (type == "Boolean")
        return literal == "true" || literal == "1" ? "true" : "false";
    return literal;
}

// A value other than every start value, per type.
const std::map<std::string, std::string> otherValue = {
    {"Float64", "2.5"}, {"Int32", "-7"}, {"Boolean", "true"}, {"String", "tank A"}};

// Its helpers are public, as Fmi3Test's are, for the table of flags.
class Fmi3Agreement : public Fmi3Test {
public:
    // A fatal failure in SetUp keeps gtest from running the test body, so the tests of this
    // fixture need not check the description themselves.
    void SetUp() override { ASSERT_EQ(md.error, ""); }

    // Reads one variable through the getter of the named type and writes the result in the
    // description's form. The status is returned unchecked, for callers that want to look at it
    // themselves.
    fmi3Status read(fmi3Instance c, const std::string& type, fmi3ValueReference ref,
                    Value& value) {
        // Stays an error for a type that has no branch below, and value is then left as it was.
        fmi3Status status = fmi3Error;
        if (type == "Float64") {
            fmi3Float64 x = 0.0;
            status = fmi.fmi3GetFloat64(c, &ref, 1, &x, 1);
            value = float64Text(x);
        } else if (type == "Int32") {
            fmi3Int32 x = 0;
            status = fmi.fmi3GetInt32(c, &ref, 1, &x, 1);
            value = std::to_string(x);
        } else if (type == "Boolean") {
            fmi3Boolean x = false;
            status = fmi.fmi3GetBoolean(c, &ref, 1, &x, 1);
            value = x ? "true" : "false";
        } else if (type == "String") {
            fmi3String x = nullptr;
            status = fmi.fmi3GetString(c, &ref, 1, &x, 1);
            // Copied into a std::string at once, since the pointer belongs to the library and FMI
            // guarantees it only until a later call. A null pointer stays distinct from an empty
            // text.
            value = x ? Value(x) : std::nullopt;
        }
        return status;
    }

    // For tests where a failed read is itself a failure. The expectation is not fatal, so the
    // value is returned in that case as well.
    Value read(fmi3Instance c, const Variable& v) {
        Value value;
        EXPECT_EQ(read(c, v.type, v.vr, value), fmi3OK) << v.name;
        return value;
    }

    // Counterpart of read(): parses the literal according to the variable's type and sets that one
    // variable. Types other than the three tested are written as a String.
    fmi3Status write(fmi3Instance c, const Variable& v, const std::string& literal) {
        if (v.type == "Float64") {
            const fmi3Float64 x = std::strtod(literal.c_str(), nullptr);
            return fmi.fmi3SetFloat64(c, &v.vr, 1, &x, 1);
        }
        if (v.type == "Int32") {
            const fmi3Int32 x = std::stoi(literal);
            return fmi.fmi3SetInt32(c, &v.vr, 1, &x, 1);
        }
        if (v.type == "Boolean") {
            // Goes through canonical, so "1" sets true and any text but "1" and "true" sets false.
            const fmi3Boolean x = canonical(v.type, literal) == "true";
            return fmi.fmi3SetBoolean(c, &v.vr, 1, &x, 1);
        }
        const fmi3String x = literal.c_str();
        return fmi.fmi3SetString(c, &v.vr, 1, &x, 1);
    }

    // An instance as a host makes it when it passes more than the fixture.
    fmi3Instance instantiateWith(const std::string& token, bool eventModeUsed,
                                 bool earlyReturnAllowed,
                                 fmi3IntermediateUpdateCallback intermediateUpdate = nullptr) {
        // The fixed arguments are no resource path, not visible, logging on and no required
        // intermediate variables. The token, event mode, early return and callback are what the
        // callers vary.
        fmi3Instance c = fmi.fmi3InstantiateCoSimulation(
            "inst", token.c_str(), nullptr, false, true, eventModeUsed, earlyReturnAllowed,
            nullptr, 0, &host, Host3::logger, intermediateUpdate);
        // Handed to the fixture's list when instantiation worked; a refused one returns null,
        // which some callers expect.
        if (c)
            instances.push_back(c);
        return c;
    }

    const ModelDescription& md = shippedDescription();
};

TEST_F(Fmi3Agreement, TheLibraryAcceptsTheDeclaredTokenAndVersionOnly) {
    const std::string token = lookup(md.root, "instantiationToken").value_or("");
    EXPECT_NE(instantiateWith(token, false, false), nullptr);
    // A library that took either token could be paired with the wrong description, so the other
    // version's identifier must be refused.
    EXPECT_EQ(instantiateWith(model::fmi2Guid, false, false), nullptr)
        << "the FMI 2.0 archive's GUID accepted";
    EXPECT_EQ(lookup(md.root, "fmiVersion"), std::string(fmi.fmi3GetVersion()));
}

// Every getter and setter of the standard, each given one value of its
// type for one reference.
struct Access {
    const char* type;
    // Plain function pointers, so the table can hold lambdas without captures; the library and the
    // instance have to be passed in.
    fmi3Status (*get)(const Fmi3&, fmi3Instance, fmi3ValueReference);
    fmi3Status (*set)(const Fmi3&, fmi3Instance, fmi3ValueReference);
};

// Builds a row from the type's name: for Int8 it stringizes "Int8" and pastes fmi3Int8,
// fmi3GetInt8 and fmi3SetInt8. String, Binary and Clock are written out below, because they need
// another start value, a size array or a call without a value count.
#define BRIMGATE_NUMERIC_ACCESS(T)                                                   \
    Access {                                                                         \
        #T,                                                                          \
            [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {              \
                fmi3##T x{};                                                         \
                return f.fmi3Get##T(c, &ref, 1, &x, 1);                              \
            },                                                                       \
            [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {              \
                const fmi3##T x{};                                                   \
                return f.fmi3Set##T(c, &ref, 1, &x, 1);                              \
            }                                                                        \
    }

const Access accesses[] = {
    BRIMGATE_NUMERIC_ACCESS(Float32), BRIMGATE_NUMERIC_ACCESS(Float64),
    BRIMGATE_NUMERIC_ACCESS(Int8),    BRIMGATE_NUMERIC_ACCESS(UInt8),
    BRIMGATE_NUMERIC_ACCESS(Int16),   BRIMGATE_NUMERIC_ACCESS(UInt16),
    BRIMGATE_NUMERIC_ACCESS(Int32),   BRIMGATE_NUMERIC_ACCESS(UInt32),
    BRIMGATE_NUMERIC_ACCESS(Int64),   BRIMGATE_NUMERIC_ACCESS(UInt64),
    BRIMGATE_NUMERIC_ACCESS(Boolean),
    {"String",
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         fmi3String x = nullptr;
         return f.fmi3GetString(c, &ref, 1, &x, 1);
     },
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         const fmi3String x = "";
         return f.fmi3SetString(c, &ref, 1, &x, 1);
     }},
    {"Binary",
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         // Binary values come as a pointer with its size, so the getter takes one array for each.
         size_t size = 0;
         fmi3Binary x = nullptr;
         return f.fmi3GetBinary(c, &ref, 1, &size, &x, 1);
     },
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         // One zero byte, so the size and the pointer passed describe real memory.
         const fmi3Byte byte = 0;
         const size_t size = 1;
         const fmi3Binary x = &byte;
         return f.fmi3SetBinary(c, &ref, 1, &size, &x, 1);
     }},
    {"Clock",
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         fmi3Clock x = false;
         // A clock has one value per reference, so the call takes no count of values.
         return f.fmi3GetClock(c, &ref, 1, &x);
     },
     [](const Fmi3& f, fmi3Instance c, fmi3ValueReference ref) {
         const fmi3Clock x = false;
         return f.fmi3SetClock(c, &ref, 1, &x);
     }}};

#undef BRIMGATE_NUMERIC_ACCESS

// Where the standard lets a host set a variable: in Instantiated if it is
// not constant and its initial is exact or approx (inputs are exact), in
// Initialization Mode if its initial is exact, in Step Mode if it is an
// input or a tunable parameter. The independent variable, never.
std::vector<State> settableStates(const Variable& v) {
    // The conditions add up. An input or a tunable parameter gets all three states, a fixed
    // parameter or an output with initial "exact" the first two, a "calculated" output none.
    std::vector<State> states;
    if (v.variability == "constant" || v.causality == "independent")
        return states;
    if (v.initial == "exact" || v.initial == "approx")
        states.push_back(State::instantiated);
    if (v.initial == "exact")
        states.push_back(State::initializationMode);
    if (v.causality == "input" || (v.causality == "parameter" && v.variability == "tunable"))
        states.push_back(State::stepMode);
    return states;
}

// Value references are unique across types, so each getter and setter takes
// only its own type's: the declared type is the one the library accepts a
// reference with, and no other; an undeclared reference no type's.
TEST_F(Fmi3Agreement, EachValueReferenceIsAcceptedWithItsDeclaredTypeOnly) {
    // Both lists hold texts such as "3 get Float64", so a reference accepted with a wrong type
    // appears as an extra element and one refused with its own type as a missing element.
    std::vector<std::string> accepted, declared;
    uint32_t last = 0;
    for (const Variable& v : md.variables) {
        // The highest declared reference, from which the undeclared ones below are derived.
        last = std::max(last, v.vr);
        const std::vector<State> settable = settableStates(v);
        const bool setInInstantiated =
            std::count(settable.begin(), settable.end(), State::instantiated) != 0;
        // Every variable must be readable, time included, whereas a set is expected just where the
        // standard permits it in Instantiated.
        declared.push_back(std::to_string(v.vr) + " get " + v.type);
        if (setInInstantiated)
            declared.push_back(std::to_string(v.vr) + " set " + v.type);
    }
    std::vector<std::string> undeclared;
    for (const Access& access : accesses) {
        for (const Variable& v : md.variables) {
            // Reads are tried in Step Mode and sets in Instantiated, the states the declared list
            // was built for.
            if (access.get(fmi, instanceIn(State::stepMode), v.vr) == fmi3OK)
                accepted.push_back(std::to_string(v.vr) + " get " + access.type);
            if (access.set(fmi, instanceIn(State::instantiated), v.vr) == fmi3OK)
                accepted.push_back(std::to_string(v.vr) + " set " + access.type);
        }
        // One just past the last declared reference, one well past it, and the largest a 32-bit
        // reference can hold.
        for (fmi3ValueReference beyond : {last + 1, last + 1000, 0xffffffffu}) {
            // Stricter than the test for declared ones: any status other than fmi3Error, a warning
            // or discard included, counts as not refused.
            if (access.get(fmi, instanceIn(State::stepMode), beyond) != fmi3Error)
                undeclared.push_back(std::to_string(beyond) + " get " + access.type);
            if (access.set(fmi, instanceIn(State::instantiated), beyond) != fmi3Error)
                undeclared.push_back(std::to_string(beyond) + " set " + access.type);
        }
    }
    EXPECT_THAT(accepted, UnorderedElementsAreArray(declared));
    EXPECT_THAT(undeclared, IsEmpty()) << "undeclared references accepted";
}

// The declared start values are what the library starts from: in a new
// instance, read during initialization and right after it (initial="exact"
// promises the start value in both), and after fmi3Reset of an instance
// whose every variable was changed and stepped. time has no start: it
// reads the start time, then the end of each step.
TEST_F(Fmi3Agreement, EveryStartValueIsWhatANewOrResetInstanceHolds) {
    fmi3Instance used = instanceIn(State::instantiated);
    for (const Variable& v : md.variables)
        if (!settableStates(v).empty()) {
            // otherValue differs from the start values, so a variable that fmi3Reset left alone
            // would be seen below.
            ASSERT_EQ(write(used, v, otherValue.at(v.type)), fmi3OK) << v.name;
        }
    // Starting at 1.5 and stepping to 2.5 moves the instance's time as well as its variables away
    // from those of a new instance.
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(used, false, 0.0, 1.5, false, 0.0), fmi3OK);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(used), fmi3OK);
    ASSERT_EQ(doStep(used, 1.5, 1.0), fmi3OK);
    ASSERT_EQ(fmi.fmi3Reset(used), fmi3OK);
    // After fmi3Reset the instance is back in Instantiated, so it must enter Initialization Mode
    // again before its values may be read.
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(used, false, 0.0, 0.0, false, 0.0), fmi3OK);
    const std::vector<std::pair<fmi3Instance, const char*>> cases = {
        {instanceIn(State::initializationMode), "new, initializing"},
        {instanceIn(State::stepMode), "new, initialized"},
        {used, "reset, initializing"}};
    for (const auto& [c, label] : cases) {
        SCOPED_TRACE(label);
        for (const Variable& v : md.variables) {
            // Skips time, the one variable without a declared start.
            if (v.start) {
                // Both sides are in canonical form, so "0" in the description matches the "0" that
                // a Float64 of 0.0 is written as.
                EXPECT_EQ(read(c, v), canonical(v.type, *v.start)) << v.name;
            }
        }
    }
}

TEST_F(Fmi3Agreement, TheIndependentVariableReadsTheStartTimeThenEachStepsEnd) {
    const Variable& time = md.variables.front();
    ASSERT_EQ(time.causality, "independent");
    fmi3Instance c = instantiate();
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(c, false, 0.0, 1.5, false, 0.0), fmi3OK);
    // Read in Initialization Mode and again after it, as the start time has to be visible in both.
    EXPECT_EQ(read(c, time), float64Text(1.5));
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(c), fmi3OK);
    EXPECT_EQ(read(c, time), float64Text(1.5));
    ASSERT_EQ(doStep(c, 1.5, 0.25), fmi3OK);
    // 1.5, 0.25 and their sum have exact binary forms, so comparing the texts asks for exactly
    // 1.75.
    EXPECT_EQ(read(c, time), float64Text(1.75));
}

TEST_F(Fmi3Agreement, EveryVariableCanBeSetWhereTheStandardLetsAHostSetIt) {
    for (const Variable& v : md.variables) {
        SCOPED_TRACE(v.name);
        for (State state : settableStates(v)) {
            SCOPED_TRACE(nameOf(state));
            // Requested for each variable and state, so that one variable at a time is changed
            // from the start values.
            fmi3Instance c = instanceIn(state);
            EXPECT_EQ(write(c, v, otherValue.at(v.type)), fmi3OK);
            // Read back where a host may: from initialization on, and after
            // a set in Step Mode only once a step came between.
            if (state == State::instantiated) {
                // Values set in Instantiated are read back once Initialization Mode is entered; an
                // instance already in that mode is read directly.
                ASSERT_EQ(fmi.fmi3EnterInitializationMode(c, false, 0.0, 0.0, false, 0.0), fmi3OK);
            } else if (state == State::stepMode) {
                ASSERT_EQ(doStep(c, 0.0, 1.0), fmi3OK);
            }
            // Canonical form on the expected side, so "2.5" and "-7" compare with what read()
            // writes.
            EXPECT_EQ(read(c, v), canonical(v.type, otherValue.at(v.type)));
        }
    }
}

// In Initialization Mode a host may read right after a set; the output,
// declared to depend on no known, keeps its value whatever the inputs.
TEST_F(Fmi3Agreement, OutputsDoNotFollowTheInputs) {
    for (const Unknown& output : md.structure) {
        // ModelStructure names outputs by reference alone; the variable is needed for its type and
        // its name.
        const Variable* out = nullptr;
        for (const Variable& v : md.variables)
            if (v.vr == output.vr)
                out = &v;
        ASSERT_NE(out, nullptr);
        for (const Variable& in : md.variables) {
            if (in.causality != "input")
                continue;
            SCOPED_TRACE(out->name + " after " + in.name);
            // Requested once per pair of output and input. The three values are then set one after
            // another on the same instance, each compared with the output read before the first
            // set.
            fmi3Instance c = instanceIn(State::initializationMode);
            const Value before = read(c, *out);
            // write() parses these by type: a Float64 gets 1e9, -1e9 and 1, an Int32 gets 1, -1
            // and 1, since stoi stops at the "e", and a Boolean gets false, false and true.
            for (const char* literal : {"1e9", "-1e9", "1"}) {
                ASSERT_EQ(write(c, in, literal), fmi3OK);
                EXPECT_EQ(read(c, *out), before) << in.name << " = " << literal;
            }
        }
    }
}

// Declared is accepted; anything else, FMI 2.0's names and near misses
// included, is an illegal argument.
TEST_F(Fmi3Agreement, TheDeclaredLogCategoriesAreExactlyThoseTheLibraryAccepts) {
    std::vector<std::string> names;
    for (const Attributes& category : md.categories)
        names.push_back(lookup(category, "name").value_or(""));
    // Each category is passed alone first, so a refusal points to one name, and then all of them
    // in one call.
    for (const std::string& name : names) {
        const fmi3String category = name.c_str();
        EXPECT_EQ(fmi.fmi3SetDebugLogging(instanceIn(State::stepMode), true, 1, &category), fmi3OK)
            << name;
    }
    // Holds pointers into the strings of names, which must therefore outlive it and stay unchanged
    // until the call is made.
    std::vector<fmi3String> all;
    for (const std::string& name : names)
        all.push_back(name.c_str());
    EXPECT_EQ(fmi.fmi3SetDebugLogging(instanceIn(State::stepMode), false, all.size(), all.data()),
              fmi3OK);
    // Differences in case, a missing letter and a trailing space are included, so a library that
    // compares prefixes or ignores case fails.
    for (const char* other : {"logAll", "logError", "logEvent", "LogEvents", "logevents",
                              "logEvents ", "logStatusDiscard", "logStatusFatal", ""}) {
        EXPECT_EQ(fmi.fmi3SetDebugLogging(instanceIn(State::stepMode), true, 1, &other),
                  fmi3Error)
            << "'" << other << "' accepted";
    }
}

// A short session with every category on, a switch and a refusal in it:
// every message comes under a declared category, and each category is used
// as its description says.
TEST_F(Fmi3Agreement, TheLibraryLogsUnderTheDeclaredCategoriesAsDescribed) {
    std::set<std::string> declared;
    for (const Attributes& category : md.categories)
        declared.insert(lookup(category, "name").value_or(""));
    fmi3Instance c = instanceIn(State::stepMode);
    // With the upper threshold at 0.5 and the level at 1.0 the step below finds the level above
    // it, which makes the output switch and gives logEvents something to report.
    ASSERT_EQ(setFloat64(c, vr::upperThreshold, 0.5), fmi3OK);
    ASSERT_EQ(setFloat64(c, vr::level, 1.0), fmi3OK);
    ASSERT_EQ(doStep(c, 0.0, 0.01), fmi3OK);
    bool on = false;
    ASSERT_EQ(getBoolean(c, vr::switchOutput, on), fmi3OK);
    fmi3Float64 wrongType = 0.0;
    const fmi3ValueReference output = vr::switchOutput;
    // The switch output is a Boolean, so reading it as Float64 is refused and supplies the message
    // expected under logStatusError.
    EXPECT_EQ(fmi.fmi3GetFloat64(c, &output, 1, &wrongType, 1), fmi3Error);
    // Collects the distinct statuses seen under each category, so the checks below ask both that a
    // category was used and that it carried no other status.
    std::map<std::string, std::set<fmi3Status>> statuses;
    for (const Message& m : host.log) {
        EXPECT_TRUE(declared.count(m.category)) << m;
        statuses[m.category].insert(m.status);
    }
    // operator[] creates an empty set for a category that logged nothing, which then differs from
    // the expected one.
    EXPECT_EQ(statuses["logEvents"], std::set<fmi3Status>{fmi3OK}) << "no switch logged";
    EXPECT_EQ(statuses["logFmiCall"], std::set<fmi3Status>{fmi3OK}) << "no call traced";
    EXPECT_EQ(statuses["logStatusError"], std::set<fmi3Status>{fmi3Error}) << "no refusal logged";
    // Uses count, for here the category must not have appeared at all.
    EXPECT_EQ(statuses.count("logStatusWarning"), 0u);
}

TEST_F(Fmi3Agreement, TheDefaultExperimentRunsToItsEnd) {
    const double start = std::stod(lookup(md.defaultExperiment, "startTime").value_or("0"));
    const double stop = std::stod(lookup(md.defaultExperiment, "stopTime").value_or("0"));
    const double step = std::stod(lookup(md.defaultExperiment, "stepSize").value_or("1"));
    fmi3Instance c = instantiate(false);
    // The stop time is passed as defined, so the library is told where the experiment ends and
    // must still accept the last step up to it.
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(c, false, 0.0, start, true, stop), fmi3OK);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(c), fmi3OK);
    // Steps counted, as a host counts them, not summed.
    const long steps = std::lround((stop - start) / step);
    for (long k = 0; k < steps; ++k)
        ASSERT_EQ(doStep(c, start + static_cast<double>(k) * step, step), fmi3OK) << "step " << k;
    EXPECT_EQ(fmi.fmi3Terminate(c), fmi3OK);
}

// ------------------------------------------------------------ capability flags

// What the library does where a flag makes a promise, in the flag's terms.
struct Capability {
    // The attribute's name in the description, also used as the name of the test case.
    const char* flag;
    // Stands in when the description leaves the attribute out, so an omitted flag is still
    // compared with the library.
    const char* schemaDefault;
    // Tries the library and writes what it found as the flag's value, "true", "false" or a number,
    // for direct comparison with the declaration.
    std::string (*answer)(Fmi3Agreement&);
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it the struct
// would be shown as raw bytes.
void PrintTo(const Capability& capability, std::ostream* os) { *os << capability.flag; }

std::string yes(bool b) { return b ? "true" : "false"; }

class Fmi3CapabilityFlag : public Fmi3Agreement,
                           public ::testing::WithParamInterface<Capability> {};

// A global, since the callback is a plain function without captures. steppedRun sets it to 0
// before each run and copies it into the result afterwards.
size_t intermediateUpdates = 0;
// Counts the call and asks for an early return, so a library that supports either feature shows it
// in steppedRun.
void countIntermediateUpdate(fmi3InstanceEnvironment, fmi3Float64, fmi3Boolean, fmi3Boolean,
                             fmi3Boolean, fmi3Boolean, fmi3Boolean* earlyReturnRequested,
                             fmi3Float64*) {
    ++intermediateUpdates;
    *earlyReturnRequested = true;
}

// A run of steps of every size on an instance made with earlyReturnAllowed
// and an intermediate update callback that asks for an early return.
struct Run {
    // Starts as true and is cleared by the first call that fails.
    bool allOk = true;
    bool returnedEarly = false;
    size_t intermediateUpdates = 0;
};

Run steppedRun(Fmi3Agreement& test) {
    Run run;
    intermediateUpdates = 0;
    fmi3Instance c = test.instantiateWith(fmi3Token, false, true, countIntermediateUpdate);
    // Without an instance no claim is shown to hold: not all calls succeeded, and nothing returned
    // early.
    if (!c)
        return {false, false, 0};
    run.allOk = test.fmi.fmi3EnterInitializationMode(c, false, 0.0, 0.0, false, 0.0) == fmi3OK &&
                test.fmi.fmi3ExitInitializationMode(c) == fmi3OK;
    double t = 0.0;
    // Sizes from 1e-6 to 3.0 in no regular order. The steps begin at 0, 0.01, 0.51 and 0.510001,
    // so a library that insists on one fixed size would refuse some.
    for (double h : {0.01, 0.5, 1e-6, 3.0}) {
        // Set to values a correct step must overwrite. If the library leaves early or last
        // untouched, the run counts as having returned early.
        fmi3Boolean eventHandlingNeeded = true, terminate = true, early = true;
        fmi3Float64 last = -1.0;
        // After a failure the && keeps further steps from being called. Their early flag stays
        // true, so a failed run also reports an early return.
        run.allOk = run.allOk && test.fmi.fmi3DoStep(c, t, h, false, &eventHandlingNeeded,
                                                     &terminate, &early, &last) == fmi3OK;
        // Compared exactly: last must be the same double as t + h, the end of the step the host
        // asked for.
        run.returnedEarly = run.returnedEarly || early || last != t + h;
        t += h;
    }
    run.intermediateUpdates = intermediateUpdates;
    return run;
}

// One row per flag, each with its own probe. The steppedRun probes share the same run setup but
// repeat the run, so the rows do not depend on each other or on their order.
const Capability capabilities[] = {
    {"canHandleVariableCommunicationStepSize", "false",
     [](Fmi3Agreement& test) { return yes(steppedRun(test).allOk); }},
    {"mightReturnEarlyFromDoStep", "false",
     [](Fmi3Agreement& test) { return yes(steppedRun(test).returnedEarly); }},
    {"providesIntermediateUpdate", "false",
     [](Fmi3Agreement& test) { return yes(steppedRun(test).intermediateUpdates > 0); }},
    {"canReturnEarlyAfterIntermediateUpdate", "false",
     [](Fmi3Agreement& test) {
         const Run run = steppedRun(test);
         // An early return counts for this flag only if the callback was called at all.
         return yes(run.intermediateUpdates > 0 && run.returnedEarly);
     }},
    {"hasEventMode", "false",
     [](Fmi3Agreement& test) {
         // Either sign of event mode makes the answer "true": an instance created with
         // eventModeUsed, or fmi3EnterEventMode accepted in Step Mode.
         const bool instantiated = test.instantiateWith(fmi3Token, true, false) != nullptr;
         const bool entered =
             test.fmi.fmi3EnterEventMode(test.instanceIn(State::stepMode)) == fmi3OK;
         return yes(instantiated || entered);
     }},
    {"maxOutputDerivativeOrder", "0",
     [](Fmi3Agreement& test) {
         const fmi3ValueReference output = vr::switchOutput;
         int order = 0;
         // Orders are tried upwards until one is refused, so the answer is the highest order of an
         // unbroken run from 1, and "0" if the first is refused. Three is the highest order tried.
         for (fmi3Int32 next = 1; next <= 3; ++next) {
             fmi3Float64 value = 0.0;
             if (test.fmi.fmi3GetOutputDerivatives(test.instanceIn(State::stepMode), &output, 1,
                                                   &next, &value, 1) != fmi3OK)
                 break;
             order = next;
         }
         return std::to_string(order);
     }},
    {"canBeInstantiatedOnlyOncePerProcess", "false",
     [](Fmi3Agreement& test) {
         // The first instance is still in the fixture's list, not freed here, when the second is
         // requested. The answer is "true" only if the first succeeded and the second was refused.
         const bool first = test.instantiateWith(fmi3Token, false, false) != nullptr;
         const bool second = test.instantiateWith(fmi3Token, false, false) != nullptr;
         return yes(first && !second);
     }},
    {"canGetAndSetFMUState", "false",
     [](Fmi3Agreement& test) {
         fmi3Instance c = test.instanceIn(State::stepMode);
         fmi3FMUState state = nullptr;
         // All three calls are made even if the first is refused; state is then the null it
         // started as. Support for just one or two of them does not make the flag true.
         const bool got = test.fmi.fmi3GetFMUState(c, &state) == fmi3OK;
         const bool set = test.fmi.fmi3SetFMUState(c, state) == fmi3OK;
         const bool freed = test.fmi.fmi3FreeFMUState(c, &state) == fmi3OK;
         return yes(got && set && freed);
     }},
    {"canSerializeFMUState", "false",
     [](Fmi3Agreement& test) {
         fmi3Instance c = test.instanceIn(State::stepMode);
         fmi3FMUState state = nullptr;
         size_t size = 0;
         fmi3Byte byte = 0;
         // state is the null pointer set above, as no state is fetched first. The answer is "true"
         // only if size, serialize and deserialize are all accepted.
         const bool sized = test.fmi.fmi3SerializedFMUStateSize(c, state, &size) == fmi3OK;
         const bool serialized = test.fmi.fmi3SerializeFMUState(c, state, &byte, 1) == fmi3OK;
         const bool restored = test.fmi.fmi3DeserializeFMUState(c, &byte, 1, &state) == fmi3OK;
         return yes(sized && serialized && restored);
     }},
    {"providesDirectionalDerivatives", "false",
     [](Fmi3Agreement& test) {
         // Asks for the switch output's sensitivity to the level, with a seed of 1. Only the
         // status is used, not the derivative itself.
         const fmi3ValueReference unknown = vr::switchOutput, known = vr::level;
         const fmi3Float64 seed = 1.0;
         fmi3Float64 sensitivity = 0.0;
         return yes(test.fmi.fmi3GetDirectionalDerivative(test.instanceIn(State::stepMode),
                                                          &unknown, 1, &known, 1, &seed, 1,
                                                          &sensitivity, 1) == fmi3OK);
     }},
    {"providesAdjointDerivatives", "false",
     [](Fmi3Agreement& test) {
         // The same pair as in the directional probe, but the adjoint call takes its seed for the
         // unknown and returns a sensitivity for the known.
         const fmi3ValueReference unknown = vr::switchOutput, known = vr::level;
         const fmi3Float64 seed = 1.0;
         fmi3Float64 sensitivity = 0.0;
         return yes(test.fmi.fmi3GetAdjointDerivative(test.instanceIn(State::stepMode), &unknown,
                                                      1, &known, 1, &seed, 1, &sensitivity,
                                                      1) == fmi3OK);
     }},
    {"providesPerElementDependencies", "false",
     [](Fmi3Agreement& test) {
         // The count is not compared: whether the library answers the query at all is what the
         // flag promises.
         size_t count = 0;
         return yes(test.fmi.fmi3GetNumberOfVariableDependencies(
                        test.instanceIn(State::stepMode), vr::switchOutput, &count) == fmi3OK);
     }},
    {"providesEvaluateDiscreteStates", "false",
     [](Fmi3Agreement& test) {
         return yes(test.fmi.fmi3EvaluateDiscreteStates(test.instanceIn(State::stepMode)) ==
                    fmi3OK);
     }},
};

TEST_P(Fmi3CapabilityFlag, TellsWhatTheLibraryDoes) {
    const Capability& capability = GetParam();
    std::string declared =
        lookup(md.coSimulation, capability.flag).value_or(capability.schemaDefault);
    // Boolean flags may be written "1" or "0" in XML, so they are brought to "true" or "false"
    // first. A flag with a numeric default is compared as written.
    if (std::string(capability.schemaDefault) == "false")
        declared = canonical("Boolean", declared);
    EXPECT_EQ(declared, capability.answer(*this));
}

// Names each case after its flag, which works because gtest wants unique names of letters, digits
// and underscores, and the flags are such names.
INSTANTIATE_TEST_SUITE_P(Flags, Fmi3CapabilityFlag, ::testing::ValuesIn(capabilities),
                         [](const auto& p) { return std::string(p.param.flag); });

TEST(Fmi3ModelDescription, EveryCapabilityFlagIsCheckedAgainstTheLibrary) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    std::vector<std::string> checked;
    // The opposite direction to the parameterized test: that one covers the rows of the table,
    // this one finds a declared attribute that has no row.
    for (const Capability& capability : capabilities)
        checked.push_back(capability.flag);
    checkEveryCapabilityFlagChecked(md.coSimulation, checked);
}

// ------------------------------------------------------- build description

struct BuildDescription {
    // As in ModelDescription, non-empty when nothing below was filled in.
    std::string error;
    Attributes root;
    std::vector<Attributes> configurations;
    std::vector<Attributes> fileSets;  // of every configuration
    // Gathered over all file sets in document order; the tests below allow a single set, so
    // nothing is mixed up.
    std::vector<std::string> sourceFiles;
    std::vector<std::string> otherElements;  // includes, definitions, libraries
};

// Parsed on the first call and kept, like the model description. The tree is local to the lambda,
// so names and attributes are copied into the result before it is freed.
const BuildDescription& shippedBuildDescription() {
    static const BuildDescription bd = [] {
        BuildDescription parsed;
        const XmlDocument doc =
            parseXml(archived("sources/buildDescription.xml"), "buildDescription.xml");
        const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
        if (!root || !named(root, "fmiBuildDescription")) {
            // Also the result when the archive lacks the entry, as archived() then supplies an
            // empty text that does not parse into this root.
            parsed.error = "sources/buildDescription.xml is no build description";
            return parsed;
        }
        parsed.root = attributesOf(root);
        for (const xmlNode* configuration : children(root, "BuildConfiguration")) {
            parsed.configurations.push_back(attributesOf(configuration));
            for (const xmlNode* element : children(configuration)) {
                // Anything beside a source file set is noted by name and not looked into, which is
                // enough for a test that wants none.
                if (!named(element, "SourceFileSet")) {
                    parsed.otherElements.push_back(reinterpret_cast<const char*>(element->name));
                    continue;
                }
                parsed.fileSets.push_back(attributesOf(element));
                for (const xmlNode* item : children(element)) {
                    // Inside a set, elements other than SourceFile, such as include directories or
                    // definitions, go into the same list as those outside it.
                    if (named(item, "SourceFile"))
                        parsed.sourceFiles.push_back(lookup(attributesOf(item), "name").value_or(""));
                    else
                        parsed.otherElements.push_back(reinterpret_cast<const char*>(item->name));
                }
            }
        }
        return parsed;
    }();
    return bd;
}

// One configuration for every platform, as a host that reads only the first
// set of the first configuration (FMPy does) builds it: C++14, no include
// directory, definition or library.
TEST(Fmi3BuildDescription, IsOneConfigurationOfTheModelForEveryPlatform) {
    const ModelDescription& md = shippedDescription();
    const BuildDescription& bd = shippedBuildDescription();
    ASSERT_EQ(md.error, "");
    ASSERT_EQ(bd.error, "");
    // Two optionals are compared, which would also agree if both were absent; the model
    // description's own version is asserted in the identity test.
    EXPECT_EQ(lookup(bd.root, "fmiVersion"), lookup(md.root, "fmiVersion"));
    // Fatal, like the size check of the file sets below, since element 0 is used next.
    ASSERT_EQ(bd.configurations.size(), 1u);
    EXPECT_EQ(lookup(bd.configurations[0], "modelIdentifier"),
              lookup(md.coSimulation, "modelIdentifier"));
    // An absent platform attribute is what makes the configuration apply to every platform.
    EXPECT_EQ(lookup(bd.configurations[0], "platform"), std::nullopt);
    ASSERT_EQ(bd.fileSets.size(), 1u);
    EXPECT_EQ(lookup(bd.fileSets[0], "language"), "C++14");
    EXPECT_EQ(lookup(bd.fileSets[0], "compilerOptions"), std::nullopt);
    EXPECT_THAT(bd.otherElements, IsEmpty());
}

TEST(Fmi3BuildDescription, ListsEveryFileToCompileAndNoHeader) {
    const BuildDescription& bd = shippedBuildDescription();
    ASSERT_EQ(bd.error, "");
    // A header in the list fails, because it is compared with the .cpp files found in sources/ and
    // must match them one for one.
    checkEveryFileToCompileListed(shippedArchive(), bd.sourceFiles);
}

// ------------------------------------------------------------ sources

TEST(Fmi3Sources, AreTheLibrarysFilesByteForByte) {
    // Compares with the tree rather than with the build's staged copies, so a file edited after
    // packaging shows up as a difference.
    checkSourcesAreTheFilesByteForByte(shippedArchive(), librarySourcesInTree());
}

// The importer supplies the standard's headers, and puts them first on the
// include path: sources/ holds none, nor a header of the same name.
TEST(Fmi3Sources, IncludeOnlyEachOtherAndNoneOfTheStandardsHeaders) {
    // A carried file of one of these names could be found in place of the importer's header or be
    // hidden by it.
    checkSourcesIncludeOnlyEachOther(
        shippedArchive(), {"fmi3PlatformTypes.h", "fmi3FunctionTypes.h", "fmi3Functions.h"});
}

// ------------------------------------------------------------ documentation

const Documentation& shippedDocumentation() {
    // Parsed once for all documentation tests; they borrow the tree and must not free it.
    static const Documentation documentation = readDocumentation(shippedArchive());
    return documentation;
}

// Usable even if the page is not well-formed, which is why the text searches below check the
// archive's error and not the page's.
const std::string& page() { return shippedDocumentation().page; }

TEST(Fmi3Documentation, ReadsOfflineWithTheDrawingInline) {
    // Asserted first, because with an unreadable archive the page would be empty and reported as
    // badly formed XML.
    ASSERT_EQ(shippedArchive().error, "");
    checkDocumentationReadsOfflineWithTheDrawingInline(shippedDocumentation());
}

// The page's examples call the library with these; a stale one would not
// instantiate.
TEST(Fmi3Documentation, ShowsTheInstantiationTokenAndNoFmi2Names) {
    ASSERT_EQ(shippedArchive().error, "");
    EXPECT_NE(page().find(model::fmi3InstantiationToken), std::string::npos);
    // Searched for apart from "fmi2" below, as the identifier itself need not contain that text.
    EXPECT_EQ(page().find(model::fmi2Guid), std::string::npos);
    EXPECT_EQ(page().find("fmi2"), std::string::npos) << "an FMI 2.0 function on the page";
}

// A start as the page writes it: a dash for none, a text in quotes.
std::string documentedStart(const Variable& v) {
    if (!v.start)
        return "—";
    // The quotes make an empty start visible on the page, as a pair of quotes, and keep it apart
    // from the dash for no start.
    if (v.type == "String")
        return "\"" + *v.start + "\"";
    return *v.start;
}

TEST(Fmi3Documentation, ListsEveryVariableWithItsValueReferenceAsTheDescriptionDeclaresIt) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    ASSERT_EQ(shippedDocumentation().error, "");
    std::vector<std::string> documented, declared;
    for (const auto& cells : tableRows(shippedDocumentation().doc.get(), "variable-table")) {
        // Fatal because the cells are indexed up to 6 below. They hold the name, type, value
        // reference, causality, variability, start and meaning.
        ASSERT_EQ(cells.size(), 7u);
        // The meaning is required to be there but is not compared with the description's text.
        EXPECT_NE(cells[6], "") << cells[0] << " has no meaning given";
        documented.push_back(cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3] + " " +
                             cells[4] + " " + cells[5]);
    }
    // Starts with time, unlike the comparison with the model's table, so the page must list it
    // first with a dash as its start.
    for (const Variable& v : md.variables)
        declared.push_back(v.name + " " + v.type + " " + std::to_string(v.vr) + " " + v.causality +
                           " " + v.variability + " " + documentedStart(v));
    EXPECT_THAT(documented, ElementsAreArray(declared));
}

TEST(Fmi3Documentation, ListsTheDeclaredLogCategoriesWithTheirDescriptions) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    ASSERT_EQ(shippedDocumentation().error, "");
    std::vector<std::string> documented, declared;
    for (const auto& cells : tableRows(shippedDocumentation().doc.get(), "category-table")) {
        // Fatal for the same reason as in the variable table: both cells are read next.
        ASSERT_EQ(cells.size(), 2u);
        documented.push_back(cells[0] + ": " + cells[1]);
    }
    for (const Attributes& category : md.categories)
        declared.push_back(lookup(category, "name").value_or("") + ": " +
                           lookup(category, "description").value_or(""));
    // The names and the full descriptions must agree word for word and in the same order.
    EXPECT_THAT(documented, ElementsAreArray(declared));
}

TEST(Fmi3Documentation, NamesEveryPackedLibrary) {
    ASSERT_EQ(shippedArchive().error, "");
    // Searches for the entry's full path inside a code element, so a mention of the bare file name
    // or of a longer path is not enough.
    for (const PackedBinary& binary : packedBinaries)
        EXPECT_NE(page().find("<code>" + binary.entry + "</code>"), std::string::npos)
            << binary.entry;
}

// --------------------------------------------------- license and version

TEST(Fmi3Release, CarriesTheProjectsLicenseWhereTheStandardLooksForIt) {
    // The standard's place for license files is documentation/licenses, with license.txt as the
    // entry point; the packed text must equal the project's own file.
    checkLicenseCarried(shippedArchive());
}

TEST(Fmi3Release, DescriptionNamesTheCopyrightAndLicenseOfLicenseFile) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // The page's parse error is asserted inside this check, after the root attributes have been
    // compared, so a broken page does not hide a wrong attribute.
    checkCopyrightAndLicenseNamed(md.root, shippedDocumentation());
}

TEST(Fmi3Release, DescriptionAndDocumentationShowTheProjectVersion) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // The expected version comes from the build's macro, so a description or page left from an
    // earlier configuration fails.
    checkProjectVersionShown(md.root, shippedDocumentation());
}

}  // namespace
