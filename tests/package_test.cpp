// brimgate.fmu as a host unpacks it: the archive's entries and the zip rules
// they must meet, the sources it carries, the model description against the
// standard's schema and its rules for variables and model structure, every
// claim of the description against the built library, the documentation
// against the description, and the license and version of the release.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host.h"
#include "model_hooks.h"
#include "package_checks.h"
#include "package_support.h"

using ::testing::ElementsAreArray;

namespace {

// Every binary the build packed.
const std::vector<PackedBinary> packedBinaries = {BRIMGATE_FMU_BINARIES};

// ---------------------------------------------------------------- archive

const Archive& shippedArchive() {
    // A local static, so the archive is read once, at the first call, and the tests share the
    // result together with its error.
    static const Archive archive = readArchive(BRIMGATE_FMU);
    return archive;
}

const std::string& archived(const std::string& name) { return contentOf(shippedArchive(), name); }

// The library's files in the tree, by name: what sources/ must hold.
std::map<std::string, std::string> librarySourcesInTree() {
    return librarySourcesIn({"common", "fmi2", "model"});
}

TEST(Archive, HoldsTheDescriptionThePackedLibrariesTheirSourcesDocumentationAndLicense) {
    checkHoldsOnly(shippedArchive(), packedBinaries, librarySourcesInTree());
}

TEST(Archive, EntriesAreInSortedOrderWithOneFixedTime) {
    checkEntriesSortedWithOneFixedTime(shippedArchive());
}

TEST(Archive, MeetsTheZipRulesOfTheFmuLayout) { checkZipRulesOfTheFmuLayout(shippedArchive()); }

TEST(Archive, CarriesTheBuiltLibrariesByteForByte) {
    checkBuiltLibrariesByteForByte(shippedArchive(), packedBinaries);
}

// This build's own library, under the folder of its platform, and the
// libraries of the other builds named to be packed: no more, no less.
TEST(Archive, PacksThisBuildsLibraryAndThoseOfTheNamedBuilds) {
#if defined(__APPLE__) && defined(__aarch64__)
    const std::string own = "binaries/aarch64-darwin/brimgate.dylib";
#elif defined(__APPLE__)
    const std::string own = "binaries/darwin64/brimgate.dylib";
#elif defined(__linux__) && defined(__aarch64__)
    const std::string own = "binaries/aarch64-linux/brimgate.so";
#elif defined(__linux__) && defined(__x86_64__)
    const std::string own = "binaries/linux64/brimgate.so";
#else
#error "no FMI 2.0 platform folder known for this machine"
#endif
    // This build's own library is expected in every case; the others only where the build defines
    // the path of their file, so the list follows the configuration. On a machine without a branch
    // above, the #error stops the build before a test could run with no expectation.
    std::vector<PackedBinary> expected = {{own, BRIMGATE_LIBRARY_FILE}};
#ifdef BRIMGATE_WIN64_LIBRARY_FILE
    expected.push_back({"binaries/win64/brimgate.dll", BRIMGATE_WIN64_LIBRARY_FILE});
#endif
#ifdef BRIMGATE_AARCH64_LIBRARY_FILE
    expected.push_back({"binaries/aarch64-linux/brimgate.so", BRIMGATE_AARCH64_LIBRARY_FILE});
#endif
    checkPackedExactly(packedBinaries, expected);
}

// A library under another platform's folder would not load there (an ARM
// one under linux64, say), nor one that needs a newer C library than its
// platform's oldest distributions have.
TEST(Archive, EachLibraryIsBuiltForItsPlatformAndItsOldestCLibrary) {
    // The lookup is passed in because this archive names its folders the FMI 2.0 way: linux64,
    // where the FMI 3.0 tuple is x86_64-linux.
    checkLibrariesBuiltForTheirPlatforms(shippedArchive(), packedBinaries, platformOfFmi2Folder);
}

// The reader of the checks above refuses what is no library, or is cut
// short, rather than reading past its end or taking it for a platform's.
TEST(BinaryFacts, AreRefusedForAFileThatIsNoLibraryOrIsCutShort) {
    // The whole library has to read without error first, or the refusals below would prove nothing
    // about cutting it. The size check makes sure that the first 64 bytes are really a cut.
    const std::string library = readFile(BRIMGATE_LIBRARY_FILE);
    ASSERT_GT(library.size(), 64u);
    ASSERT_EQ(readBinary(library).error, "");
    // The last input announces five architectures and ends right after the count, so the first
    // processor, at offset 8, lies outside it. Its length of 8 is given because the string would
    // otherwise end at the first zero byte.
    for (const std::string& bytes :
         {std::string(), std::string("#!/bin/sh\n"), library.substr(0, 4), library.substr(0, 20),
          library.substr(0, 64), std::string("MZ"), std::string("\xca\xfe\xba\xbe\0\0\0\x05", 8)}) {
        SCOPED_TRACE(bytes.size());
        EXPECT_NE(readBinary(bytes).error, "");
    }
}

// ------------------------------------------------------- model description

struct Variable {
    size_t index;  // 1-based position in ModelVariables
    std::string type;  // the element: Real, Integer, Boolean, String, ...
    Attributes attributes;
    // Attributes of the type element, where start and the units are given; attributes above holds
    // those of the ScalarVariable around it.
    Attributes typeAttributes;
    std::string name;
    // Counted within a type: Real 0 and Boolean 0 are two variables. It is not the position in the
    // list, which is index.
    fmi2ValueReference vr;
    std::string causality;
    std::string variability;
    std::string initial;  // as given, else the standard's default; "" for none
    std::optional<std::string> start;
};

struct Unknown {
    // Refers to Variable::index. A missing attribute is read as 0, which belongs to no variable.
    size_t index;
    std::optional<std::vector<size_t>> dependencies;  // absent: depends on every known
};

// What the tests need of the XML, copied into plain values, so that it outlives the parsed
// document. The tests assert that error is empty before they rely on the other members; without
// that, empty lists could be taken for a description that declares nothing.
struct ModelDescription {
    std::string error;
    Attributes root;
    std::vector<std::string> sections;  // the root's child elements, in order
    Attributes coSimulation;
    std::vector<std::string> sourceFiles;  // CoSimulation/SourceFiles/File names
    Attributes defaultExperiment;
    std::vector<Attributes> categories;
    std::vector<Variable> variables;
    std::vector<Unknown> outputs;
    // Keeps a missing element apart from an empty one, because the test of the initial unknowns
    // asks for the element to be absent when there are none.
    std::optional<std::vector<Unknown>> initialUnknowns;
    std::vector<std::string> unitAttributes;  // "variable: attribute" wherever a unit is named
};

// The standard's default for initial, by causality and variability.
std::string defaultInitial(const std::string& causality, const std::string& variability) {
    // Causality is asked first, since an input has no initial whatever its variability. After that
    // a constant output gives "exact" and a discrete output "calculated".
    if (causality == "input" || causality == "independent")
        return "";
    if (variability == "constant" || causality == "parameter")
        return "exact";
    return "calculated";
}

// The values initial may take explicitly, by causality and variability;
// none for the combinations where it must be left out.
std::set<std::string> permittedInitials(const std::string& causality,
                                        const std::string& variability) {
    // Each test relies on the ones before it. A constant local leaves at the second with only
    // "exact"; a tunable local gets as far as the third, which offers "approx" and "calculated"; a
    // discrete output reaches the end, where all three are open.
    if (causality == "input" || causality == "independent")
        return {};
    if (causality == "parameter" || variability == "constant")
        return {"exact"};
    if (causality == "calculatedParameter" || variability == "fixed" || variability == "tunable")
        return {"approx", "calculated"};
    return {"exact", "approx", "calculated"};
}

// The causality and variability combinations the standard allows.
bool allowedCombination(const std::string& causality, const std::string& variability) {
    static const std::map<std::string, std::set<std::string>> allowed = {
        {"parameter", {"fixed", "tunable"}},
        {"calculatedParameter", {"fixed", "tunable"}},
        {"input", {"discrete", "continuous"}},
        {"output", {"constant", "discrete", "continuous"}},
        {"local", {"constant", "fixed", "tunable", "discrete", "continuous"}},
        {"independent", {"continuous"}}};
    // A causality that is not in the map is refused like a wrong pair. An output that is tunable,
    // for example, is found in the map but its set lacks that variability.
    auto it = allowed.find(causality);
    return it != allowed.end() && it->second.count(variability) != 0;
}

// A null list gives no unknowns, because children() accepts a null parent; the caller can pass on
// what child() found without a test.
std::vector<Unknown> unknownsOf(const xmlNode* list) {
    std::vector<Unknown> result;
    for (const xmlNode* u : children(list, "Unknown")) {
        const Attributes a = attributesOf(u);
        Unknown unknown{std::stoul(lookup(a, "index").value_or("0")), std::nullopt};
        if (auto deps = lookup(a, "dependencies")) {
            std::istringstream in(*deps);
            // Set before the numbers are read, so that an empty attribute becomes an empty list,
            // meaning no dependencies, while a missing one stays nullopt. "3 10" gives the two
            // indices 3 and 10.
            unknown.dependencies.emplace();
            for (size_t index; in >> index;)
                unknown.dependencies->push_back(index);
        }
        result.push_back(unknown);
    }
    return result;
}

// Sets error only for text that is not well-formed or has another root element. Missing parts
// become empty values or the standard's defaults, and the tests judge them. A number attribute
// that does not start with a number makes std::stoul throw.
ModelDescription parseDescription(const std::string& xml) {
    ModelDescription md;
    const XmlDocument doc = parseXml(xml, "modelDescription.xml");
    // The nodes belong to doc, which is freed on return, so whatever goes into md has to be
    // copied.
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!root || !named(root, "fmiModelDescription")) {
        md.error = "not a model description";
        return md;
    }
    md.root = attributesOf(root);
    for (const xmlNode* section : children(root))
        md.sections.push_back(reinterpret_cast<const char*>(section->name));
    md.coSimulation = attributesOf(child(root, "CoSimulation"));
    for (const xmlNode* file :
         children(child(child(root, "CoSimulation"), "SourceFiles"), "File"))
        md.sourceFiles.push_back(lookup(attributesOf(file), "name").value_or(""));
    md.defaultExperiment = attributesOf(child(root, "DefaultExperiment"));
    for (const xmlNode* category : children(child(root, "LogCategories"), "Category"))
        md.categories.push_back(attributesOf(category));
    for (const xmlNode* sv : children(child(root, "ModelVariables"), "ScalarVariable")) {
        Variable v;
        // Taken before the variable is added, so the first one gets 1, as the indices in
        // ModelStructure count.
        v.index = md.variables.size() + 1;
        v.attributes = attributesOf(sv);
        // The first child element names the type. Without one, the type stays empty and there are
        // no type attributes, so no start either.
        const auto typed = children(sv);
        if (!typed.empty()) {
            v.type = reinterpret_cast<const char*>(typed.front()->name);
            v.typeAttributes = attributesOf(typed.front());
        }
        v.name = lookup(v.attributes, "name").value_or("");
        v.vr = static_cast<fmi2ValueReference>(
            std::stoul(lookup(v.attributes, "valueReference").value_or("0")));
        v.causality = lookup(v.attributes, "causality").value_or("local");
        v.variability = lookup(v.attributes, "variability").value_or("continuous");
        // Has to come after causality and variability, whose defaults it builds on: a variable
        // that gives none of the three is local and continuous, and so "calculated".
        v.initial = lookup(v.attributes, "initial")
                        .value_or(defaultInitial(v.causality, v.variability));
        v.start = lookup(v.typeAttributes, "start");
        for (const char* unitName : {"unit", "displayUnit"})
            if (v.typeAttributes.count(unitName))
                md.unitAttributes.push_back(v.name + ": " + unitName);
        md.variables.push_back(v);
    }
    const xmlNode* structure = child(root, "ModelStructure");
    md.outputs = unknownsOf(child(structure, "Outputs"));
    // Left unset when the element is missing, which unknownsOf alone could not show, as it gives
    // an empty list for null.
    if (const xmlNode* initial = child(structure, "InitialUnknowns"))
        md.initialUnknowns = unknownsOf(initial);
    return md;
}

const ModelDescription& shippedDescription() {
    static const ModelDescription md = [] {
        const std::string& xml = archived("modelDescription.xml");
        ModelDescription parsed = parseDescription(xml);
        // An archive that could not be read is the cause of whatever the parser then finds, so its
        // error takes the place of the parser's.
        if (!shippedArchive().error.empty())
            parsed.error = shippedArchive().error;
        return parsed;
    }();
    return md;
}

// Turns the 1-based index of the XML into a position: 1 is variables[0]. Index 0 and one past the
// end give null, which lets a test report a bad reference instead of reading outside the list. The
// pointer is valid while md is unchanged.
const Variable* variableAt(const ModelDescription& md, size_t index) {
    return index >= 1 && index <= md.variables.size() ? &md.variables[index - 1] : nullptr;
}

// The format attribute lets clang accept the format passed on to vsnprintf.
__attribute__((format(printf, 2, 3))) void collectComplaint(void* sink, const char* format, ...) {
    // One call may bring only a piece of a message, so the text is appended as it comes. vsnprintf
    // cuts a piece longer than 1023 characters. The sink has to be the address of a std::string,
    // since nothing checks the cast.
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *static_cast<std::string*>(sink) += text;
}

// Validates against fmi2ModelDescription.xsd; "" when valid, else every
// complaint of the validator.
std::string schemaComplaints(const std::string& xml) {
    std::string complaints;
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(BRIMGATE_FMI2_SCHEMA);
    // The handlers get the address of complaints, so one string gathers what is wrong with the
    // schema and, later, what is wrong with the document.
    xmlSchemaSetParserErrors(parser, collectComplaint, collectComplaint, &complaints);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    // The context is needed only for parsing, and is freed before the result is tested so that
    // both ways out release it.
    xmlSchemaFreeParserCtxt(parser);
    if (!schema)
        return "cannot load the schema " BRIMGATE_FMI2_SCHEMA ": " + complaints;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
                                  "modelDescription.xml", nullptr, XML_PARSE_NONET);
    // The early return has to free the schema itself; the document is null and needs nothing.
    if (!doc) {
        xmlSchemaFree(schema);
        return "not well-formed XML";
    }
    xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
    xmlSchemaSetValidErrors(validator, collectComplaint, collectComplaint, &complaints);
    const int result = xmlSchemaValidateDoc(validator, doc);
    // The validator uses the schema, so it is freed before the schema is.
    xmlSchemaFreeValidCtxt(validator);
    xmlFreeDoc(doc);
    xmlSchemaFree(schema);
    // Callers take an empty string for a valid document. A nonzero result without any message
    // therefore needs a text of its own.
    if (result != 0 && complaints.empty())
        complaints = "invalid, result " + std::to_string(result);
    return complaints;
}

// The schema is the standard's and is not kept in this tree; the build looks
// for it beside the project. CI has it there, so in CI its absence fails.

#define SKIP_WITHOUT_SCHEMA()                                                         \
    if (std::string(BRIMGATE_FMI2_SCHEMA).empty()) {                                 \
        if (inCi())                                                                  \
            FAIL() << "the FMI 2.0 schema was not found, and CI=true";              \
        GTEST_SKIP() << "the FMI 2.0 schema was not found; set BRIMGATE_FMI2_SCHEMA_DIR"; \
    }

TEST(ModelDescription, IsValidAgainstTheStandardsSchema) {
    // The macro leaves through FAIL and GTEST_SKIP, which return from the function they stand in,
    // so it has to be used in the test body itself.
    SKIP_WITHOUT_SCHEMA();
    ASSERT_EQ(shippedArchive().error, "");
    EXPECT_EQ(schemaComplaints(archived("modelDescription.xml")), "");
}

// The counterpart of the test above: it shows that an empty result there means a valid document
// and not a validator that accepts everything.
TEST(ModelDescription, SchemaCheckRefusesADescriptionThatBreaksIt) {
    SKIP_WITHOUT_SCHEMA();
    std::string broken = archived("modelDescription.xml");
    const std::string input = "causality=\"input\"";
    // Without this text in the XML, find would give npos and replace would throw. The assertion
    // turns that into a plain failure.
    ASSERT_NE(broken.find(input), std::string::npos);
    broken.replace(broken.find(input), input.size(), "causality=\"inlet\"");
    EXPECT_NE(schemaComplaints(broken), "");
}

TEST(ModelDescription, DeclaresTheLibrarysIdentityForCoSimulation) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    EXPECT_EQ(lookup(md.root, "fmiVersion"), "2.0");
    EXPECT_EQ(lookup(md.root, "guid"), std::string(modelGuid));
    EXPECT_EQ(lookup(md.coSimulation, "modelIdentifier"), "brimgate");
    // Compared through its default, so leaving the attribute out is as good as writing "false".
    // The number of event indicators below is treated the same way.
    EXPECT_EQ(lookup(md.coSimulation, "needsExecutionTool").value_or("false"), "false");
    // The sections are counted, not just looked for, so a second CoSimulation element would fail
    // as well.
    EXPECT_EQ(std::count(md.sections.begin(), md.sections.end(), "CoSimulation"), 1);
    EXPECT_EQ(std::count(md.sections.begin(), md.sections.end(), "ModelExchange"), 0);
    EXPECT_EQ(lookup(md.root, "numberOfEventIndicators").value_or("0"), "0");
    checkBinariesNamedAfter(lookup(md.coSimulation, "modelIdentifier").value_or(""),
                            packedBinaries);
}

TEST(ModelDescription, DeclaresNoUnits) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkNoUnits(md.sections, md.unitAttributes);
}

TEST(ModelDescription, DefaultExperimentRunsFromZeroToTenInAtMostAThousandSteps) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkDefaultExperimentFromZeroToTenInAtMostAThousandSteps(md.defaultExperiment);
}

TEST(ModelDescription, LogCategoriesAreTheFourOfTheLibraryEachDescribed) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkCategoriesEachDescribed(md.categories, {"logAll", "logError", "logFmiCall", "logEvent"});
}

// One row of the table below. Variability, initial and start are not part of it, because another
// test checks those by rule for each variable.
struct Declared {
    const char* name;
    const char* type;
    fmi2ValueReference vr;
    const char* causality;
};

// The names, order, types and value references that hosts and the runner
// rely on.
const Declared declaredVariables[] = {
    {"upperThreshold", "Real", 0, "parameter"},   {"lowerThreshold", "Real", 1, "parameter"},
    {"spareReal", "Real", 2, "parameter"},        {"level", "Real", 3, "input"},
    {"spareInteger", "Integer", 0, "parameter"},  {"spareBoolean0", "Boolean", 0, "parameter"},
    {"spareBoolean1", "Boolean", 1, "parameter"}, {"spareBoolean2", "Boolean", 2, "parameter"},
    {"spareBoolean3", "Boolean", 3, "parameter"}, {"switchOutput", "Boolean", 4, "output"},
    {"spareString", "String", 0, "parameter"}};

TEST(ModelDescription, DeclaresTheModelsVariablesInTheirFixedOrder) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Both sides become lines such as "level Real 3 input". One comparison then covers number,
    // order, name, type, value reference and causality, and a failure shows the whole line that
    // differs.
    std::vector<std::string> actual, expected;
    for (const Variable& v : md.variables)
        actual.push_back(v.name + " " + v.type + " " + std::to_string(v.vr) + " " + v.causality);
    for (const Declared& d : declaredVariables)
        expected.push_back(std::string(d.name) + " " + d.type + " " + std::to_string(d.vr) + " " +
                           d.causality);
    EXPECT_THAT(actual, ElementsAreArray(expected));
}

TEST(ModelDescription, EveryVariableIsAPermittedCombinationWithItsStartValue) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    std::set<std::string> names;
    for (const Variable& v : md.variables) {
        SCOPED_TRACE(v.name);
        // insert() reports false in second when the name is already in the set, so the repeated
        // variable is the one that fails.
        EXPECT_TRUE(names.insert(v.name).second) << "name used twice";
        EXPECT_NE(lookup(v.attributes, "description").value_or(""), "");
        EXPECT_TRUE(allowedCombination(v.causality, v.variability))
            << v.causality << " " << v.variability;
        // A variable that leaves variability out is continuous, which the standard allows only for
        // Real. The parsed value cannot show whether it was given, hence the look at the
        // attributes.
        if (v.type != "Real") {
            EXPECT_TRUE(v.attributes.count("variability")) << "continuous by default";
        }
        // Judges only an initial that the XML gives: v.initial holds the filled-in default as
        // well, and for an input even a correct-looking value is not permitted.
        if (auto given = lookup(v.attributes, "initial")) {
            EXPECT_TRUE(permittedInitials(v.causality, v.variability).count(*given)) << *given;
        }
        // Checked in both directions: a parameter without a start value fails, and so does a
        // calculated output that has one.
        const bool needsStart = v.initial == "exact" || v.initial == "approx" ||
                                v.causality == "input" || v.variability == "constant";
        EXPECT_EQ(v.start.has_value(), needsStart) << "initial " << v.initial;
    }
}

TEST(ModelDescription, OutputsListEveryOutputAndDependOnlyOnInputs) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Both lists hold 1-based positions, not value references. In the fixed order above
    // switchOutput is the tenth variable, so outputs is {10}, although its value reference is 4.
    std::vector<size_t> outputs, listed;
    for (const Variable& v : md.variables)
        if (v.causality == "output")
            outputs.push_back(v.index);
    for (const Unknown& u : md.outputs) {
        listed.push_back(u.index);
        for (size_t d : u.dependencies.value_or(std::vector<size_t>{})) {
            const Variable* known = variableAt(md, d);
            // Fatal, because the next line reads through the pointer.
            ASSERT_NE(known, nullptr) << "dependency " << d;
            EXPECT_EQ(known->causality, "input") << known->name;
        }
    }
    // The vectors are compared in order, and outputs was collected by rising index, so the list in
    // the XML has to rise as well.
    EXPECT_EQ(listed, outputs);
}

TEST(ModelDescription, InitialUnknownsAreExactlyThoseTheInitialValuesLeaveOpen) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // No state derivatives are exposed, so only outputs that initialization
    // computes and calculated parameters are unknown there.
    std::vector<size_t> expected, listed;
    // An output with initial "exact" starts from its given value and is not unknown. A calculated
    // parameter is unknown in any case.
    for (const Variable& v : md.variables)
        if ((v.causality == "output" && v.initial != "exact") ||
            v.causality == "calculatedParameter")
            expected.push_back(v.index);
    for (const Unknown& u : md.initialUnknowns.value_or(std::vector<Unknown>{})) {
        listed.push_back(u.index);
        for (size_t d : u.dependencies.value_or(std::vector<size_t>{})) {
            const Variable* known = variableAt(md, d);
            ASSERT_NE(known, nullptr) << "dependency " << d;
            // What is known during initialization is wider than for the outputs above: besides the
            // inputs it takes in every variable with an exact start value, such as a parameter.
            EXPECT_TRUE(known->causality == "input" || known->initial == "exact") << known->name;
        }
    }
    EXPECT_EQ(listed, expected);
    // The schema does not allow an empty list: no initial unknowns, no element.
    EXPECT_EQ(md.initialUnknowns.has_value(), !expected.empty());
}

// ------------------------------------------ the description against the library

// A value in the form the description writes it; nullopt is a null string.
using Value = std::optional<std::string>;

// 17 significant digits tell any two different doubles apart, so comparing the texts loses nothing
// against comparing the numbers. 0.1 becomes 0.10000000000000001, whether it comes from the XML or
// from the library.
std::string realText(fmi2Real x) {
    char text[32];
    snprintf(text, sizeof text, "%.17g", x);
    return text;
}

// Brings different spellings of a value to one: as Real, "1.0" and "1" both become "1", and as
// Boolean "1" becomes "true". A type other than these three, String among them, keeps its text.
std::string canonical(const std::string& type, const std::string& literal) {
    if (type == "Real")
        return realText(std::strtod(literal.c_str(), nullptr));
    if (type == "Integer")
        return std::to_string(std::stol(literal));
    if (type == "Boolean")
        return literal == "true" || literal == "1" ? "true" : "false";
    return literal;
}

// Carries values as text, so that one test body can go over variables of every type. The two read
// functions and write pick the FMI call by the name of the type element.
class Agreement : public FmuTest {
protected:
    void SetUp() override { ASSERT_EQ(md.error, ""); }

    // An unknown type makes no call and leaves fmi2Error as the status. For a known type value is
    // filled in even if the call failed, so the status has to be looked at first.
    fmi2Status read(fmi2Component c, const std::string& type, fmi2ValueReference vr,
                    Value& value) {
        fmi2Status status = fmi2Error;
        if (type == "Real") {
            fmi2Real x = 0.0;
            status = fmi.fmi2GetReal(c, &vr, 1, &x);
            value = realText(x);
        } else if (type == "Integer") {
            fmi2Integer x = 0;
            status = fmi.fmi2GetInteger(c, &vr, 1, &x);
            value = std::to_string(x);
        } else if (type == "Boolean") {
            fmi2Boolean x = fmi2False;
            status = fmi.fmi2GetBoolean(c, &vr, 1, &x);
            value = x ? "true" : "false";
        } else if (type == "String") {
            fmi2String x = nullptr;
            status = fmi.fmi2GetString(c, &vr, 1, &x);
            // Copied into the Value at once, because the standard leaves the string with the FMU,
            // which may change it at a later call. A null pointer becomes nullopt and so differs
            // from an empty text.
            value = x ? Value(x) : std::nullopt;
        }
        return status;
    }

    // For callers that expect success: a failed call is recorded as a test failure under the
    // variable's name, and the value is returned all the same.
    Value read(fmi2Component c, const Variable& v) {
        Value value;
        EXPECT_EQ(read(c, v.type, v.vr, value), fmi2OK) << v.name;
        return value;
    }

    // Gives back the status without judging it. Whatever is not Real, Integer or Boolean goes to
    // fmi2SetString, with a pointer that is valid only during the call.
    fmi2Status write(fmi2Component c, const Variable& v, const std::string& literal) {
        if (v.type == "Real") {
            const fmi2Real x = std::strtod(literal.c_str(), nullptr);
            return fmi.fmi2SetReal(c, &v.vr, 1, &x);
        }
        if (v.type == "Integer") {
            const fmi2Integer x = std::stoi(literal);
            return fmi.fmi2SetInteger(c, &v.vr, 1, &x);
        }
        if (v.type == "Boolean") {
            const fmi2Boolean x = canonical(v.type, literal) == "true";
            return fmi.fmi2SetBoolean(c, &v.vr, 1, &x);
        }
        const fmi2String x = literal.c_str();
        return fmi.fmi2SetString(c, &v.vr, 1, &x);
    }

    // Refers to the shared description, so the XML is not parsed again for each test.
    const ModelDescription& md = shippedDescription();
};

TEST_F(Agreement, TheLibraryAcceptsTheDeclaredGuidAndVersion) {
    const std::string guid = lookup(md.root, "guid").value_or("");
    // Uses the guid from the XML, as a host would, and not the constant modelGuid, so the two
    // sides really meet here.
    fmi2Component c = fmi.fmi2Instantiate("inst", fmi2CoSimulation, guid.c_str(), nullptr,
                                          &host.functions, fmi2False, fmi2False);
    EXPECT_NE(c, nullptr);
    if (c)
        instances.push_back(c);
    EXPECT_EQ(lookup(md.root, "fmiVersion"), std::string(fmi.fmi2GetVersion()));
}

TEST_F(Agreement, EachTypesValueReferencesAreExactlyThoseTheLibraryAccepts) {
    for (const char* type : {"Real", "Integer", "Boolean", "String"}) {
        SCOPED_TRACE(type);
        // First the description is checked by itself, then against the library. With the five
        // Booleans of this model, 0 to 4 have to be readable and 5 has to be refused.
        std::vector<fmi2ValueReference> declared;
        for (const Variable& v : md.variables)
            if (v.type == type)
                declared.push_back(v.vr);
        std::sort(declared.begin(), declared.end());
        // The numbers from 0 up, as many as were declared. A gap or a repeat makes the sorted list
        // differ from it: 0, 1, 1, 3 against 0, 1, 2, 3.
        std::vector<fmi2ValueReference> dense(declared.size());
        for (size_t i = 0; i < dense.size(); ++i)
            dense[i] = static_cast<fmi2ValueReference>(i);
        EXPECT_EQ(declared, dense) << "unique and counted from 0";

        fmi2Component c = instanceIn("stateInitializationMode");
        Value value;
        for (fmi2ValueReference vr : declared)
            EXPECT_EQ(read(c, type, vr, value), fmi2OK) << "vr " << vr;
        // The first reference past the declared ones. Had the library a variable that the
        // description leaves out, and it followed on, this read would succeed.
        const auto beyond = static_cast<fmi2ValueReference>(declared.size());
        EXPECT_EQ(read(c, type, beyond, value), fmi2Error) << "vr " << beyond << " accepted";
    }
}

// A value other than every start value, per type.
const std::map<std::string, std::string> otherValue = {
    {"Real", "2.5"}, {"Integer", "-7"}, {"Boolean", "true"}, {"String", "tank A"}};

// The declared start values are what the library starts from: in a new
// instance, read during initialization and right after it (initial="exact"
// promises the start value in both), and after fmi2Reset of an instance whose
// every variable was changed and stepped.
TEST_F(Agreement, EveryStartValueIsWhatANewOrResetInstanceHolds) {
    // Every variable is moved away from its start value and a step is run before the reset, so one
    // that the reset forgot still shows its changed value below.
    fmi2Component used = instanceIn("stateInitializationMode");
    for (const Variable& v : md.variables)
        ASSERT_EQ(write(used, v, otherValue.at(v.type)), fmi2OK) << v.name;
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(used), fmi2OK);
    ASSERT_EQ(fmi.fmi2DoStep(used, 0.0, 1.0, fmi2True), fmi2OK);
    ASSERT_EQ(fmi.fmi2Reset(used), fmi2OK);
    const std::vector<std::pair<fmi2Component, const char*>> cases = {
        {instanceIn("stateInitializationMode"), "new, initializing"},
        {instanceIn("stateStepComplete"), "new, initialized"},
        {used, "reset"}};
    for (const auto& [c, label] : cases) {
        SCOPED_TRACE(label);
        // A reset takes the instance back to where it was after instantiation, and reading starts
        // with initialization. The other two are past that point already, and entering again would
        // be out of order.
        if (c == used) {
            ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
        }
        for (const Variable& v : md.variables) {
            // A variable without a start value is computed by the model, so the description has
            // nothing to compare it with.
            if (v.start) {
                EXPECT_EQ(read(c, v), canonical(v.type, *v.start)) << v.name;
            }
        }
    }
}

// Where the standard lets a host set a variable that is not constant: before
// initialization if its initial is exact or approx (so not an input, which
// has no initial), during initialization if its initial is exact or it is an
// input, and at communication points if it is an input or a tunable
// parameter.
std::vector<std::string> settableStates(const Variable& v) {
    // A fixed parameter with initial "exact" gets the first two states and a tunable one all
    // three. An input gets the last two, and a calculated output none.
    std::vector<std::string> states;
    if (v.variability == "constant")
        return states;
    if (v.initial == "exact" || v.initial == "approx")
        states.push_back("stateInstantiated");
    if (v.initial == "exact" || v.causality == "input")
        states.push_back("stateInitializationMode");
    if (v.causality == "input" || (v.causality == "parameter" && v.variability == "tunable"))
        states.push_back("stateStepComplete");
    return states;
}

TEST_F(Agreement, EveryVariableCanBeSetWhereTheStandardLetsAHostSetIt) {
    for (const Variable& v : md.variables) {
        SCOPED_TRACE(v.name);
        for (const std::string& state : settableStates(v)) {
            SCOPED_TRACE(state);
            // A new instance for each state, so that the value read back can only come from the
            // set made in that state.
            fmi2Component c = instanceIn(state);
            EXPECT_EQ(write(c, v, otherValue.at(v.type)), fmi2OK);
            // Read back where a host may: from initialization on, and after
            // a set at a communication point only once a step came between.
            if (state == "stateInstantiated") {
                ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
            } else if (state == "stateStepComplete") {
                ASSERT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2True), fmi2OK);
            }
            EXPECT_EQ(read(c, v), canonical(v.type, otherValue.at(v.type)));
        }
    }
}

// The standard lets no host read right after a set at a communication
// point; the library answers all the same, which shows that a read computes
// nothing from the inputs.
TEST_F(Agreement, OutputsDoNotFollowInputsTheyAreNotDeclaredToDependOn) {
    for (const Unknown& output : md.outputs) {
        const Variable* out = variableAt(md, output.index);
        ASSERT_NE(out, nullptr);
        for (const Variable& in : md.variables) {
            const auto& deps = output.dependencies;
            // Passes over an output without a dependencies attribute, since it counts as depending
            // on every known, and over inputs that the output does list. Only pairs that the
            // description calls independent are left.
            if (in.causality != "input" || !deps ||
                std::count(deps->begin(), deps->end(), in.index))
                continue;
            SCOPED_TRACE(out->name + " after " + in.name);
            fmi2Component c = instanceIn("stateStepComplete");
            const Value before = read(c, *out);
            // The first two lie far out on either side. An output that compared the input with a
            // limit between them would differ from its earlier value at one of the two.
            for (const char* literal : {"1e9", "-1e9", "1"}) {
                ASSERT_EQ(write(c, in, literal), fmi2OK);
                EXPECT_EQ(read(c, *out), before) << in.name << " = " << literal;
            }
        }
    }
}

TEST_F(Agreement, EveryDeclaredLogCategoryIsOneTheLibraryKnows) {
    fmi2Component c = instanceIn("stateStepComplete");
    for (const Attributes& category : md.categories) {
        const std::string name = lookup(category, "name").value_or("");
        const fmi2String names[] = {name.c_str()};
        // Emptied for each category, so that a complaint found below belongs to the name just set.
        host.clear();
        // The status alone would not do: the log is searched as well, for the words with which the
        // library turns a category down.
        EXPECT_EQ(fmi.fmi2SetDebugLogging(c, fmi2True, 1, names), fmi2OK);
        for (const LogEntry& e : host.log)
            EXPECT_EQ(e.text.find("is not supported"), std::string::npos) << e;
    }
}

TEST_F(Agreement, TheLibraryLogsOnlyUnderDeclaredCategories) {
    // A set, because only membership counts here; that the list is complete and described is
    // tested elsewhere.
    std::set<std::string> declared;
    for (const Attributes& category : md.categories)
        declared.insert(lookup(category, "name").value_or(""));
    // A short session with every category on, a refusal included.
    fmi2Component c = instanceIn("stateStepComplete");
    const fmi2ValueReference level = vrLevel, output = vrSwitchOutput;
    const fmi2Real value = 1.0;
    fmi2Boolean on = fmi2False;
    // The statuses of this session are not looked at, since only the categories of the messages it
    // leaves behind matter.
    fmi.fmi2SetReal(c, &level, 1, &value);
    fmi.fmi2DoStep(c, 0.0, 0.01, fmi2True);
    fmi.fmi2GetBoolean(c, &output, 1, &on);
    fmi2FMUstate state = nullptr;
    fmi.fmi2GetFMUstate(c, &state);
    fmi.fmi2Terminate(c);
    // An empty log would pass the loop below without a single check.
    ASSERT_FALSE(host.log.empty());
    for (const LogEntry& e : host.log)
        EXPECT_TRUE(declared.count(e.category)) << e;
}

TEST_F(Agreement, TheDefaultExperimentRunsToItsEnd) {
    // The fallbacks keep std::stod from an empty text when an attribute is missing; the default
    // step of 1 also keeps the loop below from standing still.
    const double start = std::stod(lookup(md.defaultExperiment, "startTime").value_or("0"));
    const double stop = std::stod(lookup(md.defaultExperiment, "stopTime").value_or("0"));
    const double step = std::stod(lookup(md.defaultExperiment, "stepSize").value_or("1"));
    fmi2Component c = instantiate(fmi2False);
    ASSERT_EQ(fmi.fmi2SetupExperiment(c, fmi2False, 0.0, start, fmi2True, stop), fmi2OK);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    // The half step of slack absorbs rounding in t. From 0 to 10 in steps of 0.01 the sum of a
    // thousand steps may end just below 10, and t < stop would then ask for one step beyond the
    // stop time given above. Against 9.995 the loop ends where it should.
    for (double t = start; t < stop - step / 2; t += step)
        ASSERT_EQ(fmi.fmi2DoStep(c, t, step, fmi2True), fmi2OK) << "at " << t;
    EXPECT_EQ(fmi.fmi2Terminate(c), fmi2OK);
}

// ------------------------------------------------------------ capability flags

// What the library does where a flag makes a promise, in the flag's terms.
using Answer = std::string (*)(const Fmi&, Host&, fmi2Component);

// Ties one flag of the CoSimulation element to a probe of the library. The schema default stands
// in for a flag that is left out, and also tells a Boolean flag from a numeric one.
struct Capability {
    const char* label;
    const char* flag;
    const char* schemaDefault;
    Answer answer;
};

// GoogleTest finds this by the argument's type and prints the flag's name for the parameter
// instead of the bytes of the struct.
void PrintTo(const Capability& capability, std::ostream* os) { *os << capability.flag; }

std::string yes(bool b) { return b ? "true" : "false"; }

// Each probe answers in the terms of its flag, "true", "false" or a number as text, so that the
// answer compares directly with the declared value. The lambdas capture nothing, which lets them
// convert to the plain function pointer Answer; what they need comes in as arguments.
const Capability capabilities[] = {
    {"VariableStepSize", "canHandleVariableCommunicationStepSize", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         // Steps of very different length, each starting where the last one ended: at 0, 0.01,
         // 0.51 and 0.510001. After a refusal no further step is tried and the answer is "false".
         bool all = true;
         double t = 0.0;
         for (double h : {0.01, 0.5, 1e-6, 3.0}) {
             all = all && fmi.fmi2DoStep(c, t, h, fmi2True) == fmi2OK;
             t += h;
         }
         return yes(all);
     }},
    {"InputInterpolation", "canInterpolateInputs", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         const fmi2ValueReference vr = vrLevel;
         // Order 1, the first derivative, is the least that a library able to interpolate its
         // inputs has to accept.
         const fmi2Integer order = 1;
         const fmi2Real slope = 1.0;
         return yes(fmi.fmi2SetRealInputDerivatives(c, &vr, 1, &order, &slope) == fmi2OK);
     }},
    {"OutputDerivatives", "maxOutputDerivativeOrder", "0",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         // No output of this model is real; the library answers alike for
         // every reference.
         const fmi2ValueReference vr = 0;
         // Counts up until the first refusal and no further than 3, so the answer is the highest
         // order reached without a gap, and "0" if the first derivative is refused already.
         int order = 0;
         for (fmi2Integer next = 1; next <= 3; ++next) {
             fmi2Real value = 0.0;
             if (fmi.fmi2GetRealOutputDerivatives(c, &vr, 1, &next, &value) != fmi2OK)
                 break;
             order = next;
         }
         return std::to_string(order);
     }},
    {"Asynchronous", "canRunAsynchronuously", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         // fmi2Pending is how a step says that it goes on after the call has returned. A library
         // that finishes the step within the call returns another status, and the answer is
         // "false".
         return yes(fmi.fmi2DoStep(c, 0.0, 0.1, fmi2True) == fmi2Pending);
     }},
    {"OnlyOncePerProcess", "canBeInstantiatedOnlyOncePerProcess", "false",
     [](const Fmi& fmi, Host& host, fmi2Component) {
         // The instance that the test made still exists at this point, so a null result means that
         // a second one in the same process is refused.
         fmi2Component second = fmi.fmi2Instantiate("second", fmi2CoSimulation, modelGuid,
                                                    nullptr, &host.functions, fmi2False,
                                                    fmi2False);
         // Freed on the spot, since this instance is not added to the fixture's list.
         if (second)
             fmi.fmi2FreeInstance(second);
         return yes(second == nullptr);
     }},
    {"OwnMemory", "canNotUseMemoryManagementFunctions", "false",
     [](const Fmi&, Host& host, fmi2Component) { return yes(host.requests.empty()); }},
    {"FmuState", "canGetAndSetFMUstate", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         fmi2FMUstate state = nullptr;
         // The three calls are made one after another whatever the earlier ones return, and only
         // then joined: support for a part of them is not enough for "true".
         const bool got = fmi.fmi2GetFMUstate(c, &state) == fmi2OK;
         const bool set = fmi.fmi2SetFMUstate(c, state) == fmi2OK;
         const bool freed = fmi.fmi2FreeFMUstate(c, &state) == fmi2OK;
         return yes(got && set && freed);
     }},
    {"SerializedFmuState", "canSerializeFMUstate", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         fmi2FMUstate state = nullptr;
         size_t size = 0;
         fmi2Byte byte = 0;
         const bool sized = fmi.fmi2SerializedFMUstateSize(c, state, &size) == fmi2OK;
         const bool serialized = fmi.fmi2SerializeFMUstate(c, state, &byte, 1) == fmi2OK;
         const bool restored = fmi.fmi2DeSerializeFMUstate(c, &byte, 1, &state) == fmi2OK;
         return yes(sized && serialized && restored);
     }},
    {"DirectionalDerivative", "providesDirectionalDerivative", "false",
     [](const Fmi& fmi, Host&, fmi2Component c) {
         // Asks for the derivative of the switch output by the level. Only the status counts, not
         // the number that comes back.
         const fmi2ValueReference unknown = vrSwitchOutput, known = vrLevel;
         const fmi2Real seed = 1.0;
         fmi2Real result = 0.0;
         return yes(fmi.fmi2GetDirectionalDerivative(c, &unknown, 1, &known, 1, &seed, &result) ==
                    fmi2OK);
     }},
};

// Adds the parameter to the Agreement fixture, so that each flag is a test of its own, with its
// own instance, and one wrong flag does not hide another.
class CapabilityFlag : public Agreement, public ::testing::WithParamInterface<Capability> {};

TEST_P(CapabilityFlag, TellsWhatTheLibraryDoes) {
    const Capability& capability = GetParam();
    std::string declared =
        lookup(md.coSimulation, capability.flag).value_or(capability.schemaDefault);
    // A Boolean may be written as "1" or "0" in the XML and has to be brought to the form of the
    // answers. The derivative order, whose default is "0", is compared as it stands.
    if (std::string(capability.schemaDefault) == "false")
        declared = canonical("Boolean", declared);
    fmi2Component c = instanceIn("stateStepComplete", fmi2False);
    EXPECT_EQ(declared, capability.answer(fmi, host, c));
}

INSTANTIATE_TEST_SUITE_P(Flags, CapabilityFlag, ::testing::ValuesIn(capabilities), ByLabel());

TEST(ModelDescription, EveryCapabilityFlagIsCheckedAgainstTheLibrary) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // The table decides which flags are tested at all, so a flag missing there would go unnoticed.
    // Its names are therefore handed over together with the declared attributes.
    std::vector<std::string> checked;
    for (const Capability& capability : capabilities)
        checked.push_back(capability.flag);
    checkEveryCapabilityFlagChecked(md.coSimulation, checked);
}

// ------------------------------------------------------------ documentation

const Documentation& shippedDocumentation() {
    // Read once and kept to the end of the program, so the tests below share one parsed page.
    static const Documentation documentation = readDocumentation(shippedArchive());
    return documentation;
}

std::vector<std::vector<std::string>> tableRows(const std::string& id) {
    // The function in this unnamed namespace hides the one of the same name in package_support.h
    // from ordinary lookup. The call still reaches it because the type of the first argument, an
    // xmlDoc pointer, belongs to the global namespace.
    return tableRows(shippedDocumentation().doc.get(), id);
}

TEST(Documentation, ReadsOfflineWithTheDrawingInline) {
    ASSERT_EQ(shippedArchive().error, "");
    // A fatal assertion inside a function ends only that function. The wrapper ends the test as
    // well, before the page is searched.
    ASSERT_NO_FATAL_FAILURE(
        checkDocumentationReadsOfflineWithTheDrawingInline(shippedDocumentation()));
    EXPECT_NE(shippedDocumentation().page.find(modelGuid), std::string::npos);
}

TEST(Documentation, ListsEveryVariableAsTheDescriptionDeclaresIt) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    // Without this an unreadable page would give no rows, and the failure would look like a
    // missing table.
    ASSERT_EQ(shippedDocumentation().error, "");
    std::vector<std::string> documented, declared;
    for (const auto& cells : tableRows("variable-table")) {
        // Fatal and first, since the lines below read up to cells[7].
        ASSERT_EQ(cells.size(), 8u);
        EXPECT_NE(cells[7], "") << cells[1] << " has no meaning given";
        // Six columns are compared: index, name, type, value reference, causality and variability.
        // The row of level, the fourth variable, has to begin "4 level Real 3 input". The seventh
        // column is not compared here, and the eighth only has to have a text.
        documented.push_back(cells[0] + " " + cells[1] + " " + cells[2] + " " + cells[3] + " " +
                             cells[4] + " " + cells[5]);
    }
    for (const Variable& v : md.variables)
        declared.push_back(std::to_string(v.index) + " " + v.name + " " + v.type + " " +
                           std::to_string(v.vr) + " " + v.causality + " " + v.variability);
    // The comparison keeps to the order, so the rows have to follow the order of the description
    // and not, say, the alphabet.
    EXPECT_THAT(documented, ElementsAreArray(declared));
}

TEST(Documentation, ListsTheDeclaredLogCategories) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    ASSERT_EQ(shippedDocumentation().error, "");
    std::vector<std::string> documented, declared;
    for (const auto& cells : tableRows("category-table"))
        documented.push_back(cells.at(0));
    for (const Attributes& category : md.categories)
        declared.push_back(lookup(category, "name").value_or(""));
    EXPECT_THAT(documented, ElementsAreArray(declared));
}

// ------------------------------------------------------------ sources

TEST(Sources, AreTheLibrarysFilesByteForByte) {
    checkSourcesAreTheFilesByteForByte(shippedArchive(), librarySourcesInTree());
}

TEST(Sources, IncludeOnlyEachOtherWithSourcesAsTheOnlyIncludePath) {
    checkSourcesIncludeOnlyEachOther(shippedArchive());
}

TEST(Sources, SourceFilesListsEveryFileToCompileAndNoHeader) {
    const ModelDescription& md = shippedDescription();
    // A description that failed to parse has an empty list of source files; this stops the test
    // before that is taken for files left out.
    ASSERT_EQ(md.error, "");
    checkEveryFileToCompileListed(shippedArchive(), md.sourceFiles);
}

// --------------------------------------------------- license and version

TEST(Release, CarriesTheProjectsLicenseWhereTheStandardLooksForIt) {
    checkLicenseCarried(shippedArchive());
}

TEST(Release, DescriptionNamesTheCopyrightAndLicenseOfLicenseFile) {
    const ModelDescription& md = shippedDescription();
    // After a failed parse md.root has no attributes, and the check would then complain of missing
    // names instead of the real cause.
    ASSERT_EQ(md.error, "");
    checkCopyrightAndLicenseNamed(md.root, shippedDocumentation());
}

TEST(Release, DescriptionAndDocumentationShowTheProjectVersion) {
    const ModelDescription& md = shippedDescription();
    ASSERT_EQ(md.error, "");
    checkProjectVersionShown(md.root, shippedDocumentation());
}

}  // namespace
