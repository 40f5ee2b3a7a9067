// The checks that hold alike for both archives, each the body, or the part
// that does not depend on the FMI version, of a test of package_test
// (brimgate.fmu) and of package_fmi3_test (fmi3/brimgate.fmu): the zip
// rules, the packed libraries, the sources, the documentation page and the
// release's license and version. What differs between the two versions
// (folder names, descriptions, the library's functions, refusals) stays in
// each test. A check stops at its first fatal failure; a test that goes on
// after one wraps it in ASSERT_NO_FATAL_FAILURE.
#ifndef BRIMGATE_TESTS_PACKAGE_CHECKS_H
#define BRIMGATE_TESTS_PACKAGE_CHECKS_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "package_support.h"

// A binary the build packed: its entry and the file it was built as.
struct PackedBinary {
    std::string entry;
    std::string builtFile;
};

// The entry's contents; "" where the archive holds none of that name.
const std::string& contentOf(const Archive& archive, const std::string& name);

// The .h and .cpp files of these directories of the project's tree, by
// name, each with its path: what sources/ must hold.
std::map<std::string, std::string> librarySourcesIn(const std::vector<std::string>& directories);

// ---------------------------------------------------------------- archive

// The archive holds its model description, its documentation page and
// license, the packed binaries, the sources and these entries of its FMI
// version, and nothing else.
void checkHoldsOnly(const Archive& archive, const std::vector<PackedBinary>& binaries,
                    const std::map<std::string, std::string>& sources,
                    const std::vector<std::string>& versionEntries = {});
// As the reproducible writer leaves them: the order and times of the staged
// files on disk must not show.
void checkEntriesSortedWithOneFixedTime(const Archive& archive);
void checkZipRulesOfTheFmuLayout(const Archive& archive);
void checkBuiltLibrariesByteForByte(const Archive& archive,
                                    const std::vector<PackedBinary>& binaries);
// The build packed these binaries from these files: no more, no less.
void checkPackedExactly(const std::vector<PackedBinary>& binaries,
                        const std::vector<PackedBinary>& expected);
// Each binary's folder (FMI 2.0's folder name or FMI 3.0's platform tuple,
// as platformOfFolder reads it) is a platform's, and the binary is built for
// that platform's processor and needs no newer C library than it allows.
void checkLibrariesBuiltForTheirPlatforms(const Archive& archive,
                                          const std::vector<PackedBinary>& binaries,
                                          const Platform* (*platformOfFolder)(const std::string&));
// Each binary's file name is the model identifier with the platform's suffix.
void checkBinariesNamedAfter(const std::string& modelIdentifier,
                             const std::vector<PackedBinary>& binaries);

// ------------------------------------------------------- model description

// No UnitDefinitions among the root's sections, no unit named anywhere.
void checkNoUnits(const std::vector<std::string>& sections,
                  const std::vector<std::string>& unitAttributes);
void checkDefaultExperimentFromZeroToTenInAtMostAThousandSteps(const Attributes& experiment);
// The categories are these, in this order, and each has a description.
void checkCategoriesEachDescribed(const std::vector<Attributes>& categories,
                                  const std::vector<std::string>& names);
// Every attribute of CoSimulation is one of the flags checked against the
// library, or the model identifier or needsExecutionTool, which the
// identity tests check.
void checkEveryCapabilityFlagChecked(const Attributes& coSimulation,
                                     const std::vector<std::string>& checkedFlags);

// ------------------------------------------------------------ sources

void checkSourcesAreTheFilesByteForByte(const Archive& archive,
                                        const std::map<std::string, std::string>& sources);
// With sources/ as the only include path, each quoted include finds its
// file; sources/ holds no file of these names.
void checkSourcesIncludeOnlyEachOther(const Archive& archive,
                                      const std::set<std::string>& notCarried = {});
// listed: the file names the archive's description gives to compile, which
// are every .cpp file of sources/ and nothing else.
void checkEveryFileToCompileListed(const Archive& archive, const std::vector<std::string>& listed);

// ------------------------------------------------------------ documentation

// documentation/index.html, which is written as well-formed XHTML so that
// an XML parser reads it whole.
struct Documentation {
    std::string error;  // "" when the page is well-formed
    std::string page;   // the text, well-formed or not
    XmlDocument doc{nullptr, xmlFreeDoc};
};

Documentation readDocumentation(const Archive& archive);
void checkDocumentationReadsOfflineWithTheDrawingInline(const Documentation& documentation);

// --------------------------------------------------- license and version

// root: the model description's root attributes.
void checkLicenseCarried(const Archive& archive);
void checkCopyrightAndLicenseNamed(const Attributes& root, const Documentation& documentation);
void checkProjectVersionShown(const Attributes& root, const Documentation& documentation);

#endif
