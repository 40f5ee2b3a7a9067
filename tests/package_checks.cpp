// The checks both package tests share; see package_checks.h.
#include "package_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// Compares an archive's entries, description data and documentation page with the build's files
// and the source tree, and reports differences as gtest failures. The archive checks, apart from
// checkEveryFileToCompileListed, first assert that the archive's error is empty, so an unreadable
// archive fails with its cause. Contents are looked up by entry name through contentOf, which
// gives the same empty string for an absent entry as for an empty one; callers therefore test for
// emptiness or compare with a text known not to be empty. readDocumentation comes before the page
// checks, which take the raw text and parsed tree it returns.
const std::string& contentOf(const Archive& archive, const std::string& name) {
    static const std::string none;
    auto it = archive.files.find(name);
    return it == archive.files.end() ? none : it->second;
}

// Looks at the files directly in each directory, not in subdirectories. The map is keyed by bare
// file name because sources/ is flat, so two directories holding the same name would leave one
// path, that of the directory read last.
std::map<std::string, std::string> librarySourcesIn(const std::vector<std::string>& directories) {
    const std::string tree = BRIMGATE_SOURCE_DIR;
    std::map<std::string, std::string> paths;
    for (const std::string& directory : directories)
        for (const auto& file : std::filesystem::directory_iterator(tree + "/" + directory)) {
            const std::string extension = file.path().extension().string();
            if (extension == ".h" || extension == ".cpp")
                paths[file.path().filename().string()] = file.path().string();
        }
    return paths;
}

namespace {

// Taken from the entry list rather than the files map, whose keys are unique: a name stored twice
// in the zip appears twice here, and checkHoldsOnly then fails on it.
std::vector<std::string> entryNames(const Archive& archive) {
    std::vector<std::string> names;
    for (const ZipEntry& entry : archive.entries)
        names.push_back(entry.name);
    return names;
}

// rfind with start position 0 can match at the beginning only, so this is a prefix test:
// "sources/a.cpp" passes, "documentation/sources/a.cpp" does not.
bool isSourceEntry(const std::string& name) { return name.rfind("sources/", 0) == 0; }

std::vector<std::string> compiledSources(const Archive& archive) {
    std::vector<std::string> compiled;
    for (const auto& file : archive.files) {
        // The path type is used for its extension and filename parsing alone; nothing on disk is
        // touched.
        const std::filesystem::path entry = file.first;
        if (isSourceEntry(file.first) && entry.extension() == ".cpp")
            compiled.push_back(entry.filename().string());
    }
    return compiled;
}

// Read from the source tree, not from the archive, so the license checks have something
// independent to compare the packed copy with.
const std::string licenseFile = std::string(BRIMGATE_SOURCE_DIR) + "/LICENSE";

}  // namespace

void checkHoldsOnly(const Archive& archive, const std::vector<PackedBinary>& binaries,
                    const std::map<std::string, std::string>& sources,
                    const std::vector<std::string>& versionEntries) {
    ASSERT_EQ(archive.error, "");
    std::vector<std::string> expected = {"modelDescription.xml", "documentation/index.html",
                                         "documentation/licenses/license.txt"};
    expected.insert(expected.end(), versionEntries.begin(), versionEntries.end());
    for (const PackedBinary& binary : binaries)
        expected.push_back(binary.entry);
    for (const auto& source : sources)
        expected.push_back("sources/" + source.first);
    // Order is ignored here, since checkEntriesSortedWithOneFixedTime covers it, but repeats
    // count: an extra, a missing and a doubled entry each fail.
    EXPECT_THAT(entryNames(archive), UnorderedElementsAreArray(expected));
}

void checkEntriesSortedWithOneFixedTime(const Archive& archive) {
    ASSERT_EQ(archive.error, "");
    const std::vector<std::string> names = entryNames(archive);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A set keeps distinct date and time pairs, so its size is 1 when all entries share one stamp.
    // An archive without entries gives 0 and fails too.
    std::set<std::pair<unsigned, unsigned>> times;
    for (const ZipEntry& entry : archive.entries)
        times.insert({entry.date, entry.time});
    EXPECT_EQ(times.size(), 1u);
}

void checkZipRulesOfTheFmuLayout(const Archive& archive) {
    ASSERT_EQ(archive.error, "");
    EXPECT_TRUE(archive.singleDisk) << "a split or spanned archive";
    // Bit positions in the zip entry's general purpose flags. The two encryption bits together
    // make the mask 1 + 64 = 65, and the test below wants both clear.
    constexpr unsigned encrypted = 1u << 0, dataDescriptor = 1u << 3, strongEncryption = 1u << 6;
    constexpr unsigned unixHost = 3;
    for (const ZipEntry& entry : archive.entries) {
        SCOPED_TRACE(entry.name);
        // Method 0 is stored and 8 is deflate.
        EXPECT_TRUE(entry.method == 0 || entry.method == 8) << "method " << entry.method;
        // The field holds ten times the zip version, so 20 stands for 2.0.
        EXPECT_LE(entry.versionNeeded, 20u);
        EXPECT_EQ(entry.flags & (encrypted | strongEncryption), 0u);
        if (entry.flags & dataDescriptor) {
            EXPECT_EQ(entry.method, 8u) << "bit 3 is allowed with deflate only";
        }
        // The high byte of madeBy names the host system that wrote the entry. The file mode sits
        // in the upper 16 bits of the external attributes for Unix hosts, so the mode test is
        // limited to them: mode 0100644 passes, a symbolic link's 0120777 or a directory's 040755
        // fails.
        if (entry.madeBy >> 8 == unixHost) {
            EXPECT_TRUE(S_ISREG(entry.externalAttributes >> 16)) << "not a plain file";
        }
        EXPECT_EQ(entry.name.find('\\'), std::string::npos);
        EXPECT_NE(entry.name.front(), '/');
    }
}

void checkBuiltLibrariesByteForByte(const Archive& archive,
                                    const std::vector<PackedBinary>& binaries) {
    ASSERT_EQ(archive.error, "");
    for (const PackedBinary& binary : binaries) {
        const std::string built = readFile(binary.builtFile);
        // Needed before the comparison: an empty built file would equal the empty string contentOf
        // gives for an absent entry, and the check would pass with nothing packed.
        ASSERT_FALSE(built.empty()) << binary.builtFile;
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binaries in full on a
        // mismatch.
        EXPECT_TRUE(contentOf(archive, binary.entry) == built)
            << binary.entry << ": the archive holds a stale or other library";
    }
}

void checkPackedExactly(const std::vector<PackedBinary>& binaries,
                        const std::vector<PackedBinary>& expected) {
    // Entry and built file are joined into one text, so two libraries packed under each other's
    // entry names fail although both lists hold the same entries and the same files.
    std::vector<std::string> packed, named;
    for (const PackedBinary& binary : binaries)
        packed.push_back(binary.entry + " from " + binary.builtFile);
    for (const PackedBinary& binary : expected)
        named.push_back(binary.entry + " from " + binary.builtFile);
    EXPECT_THAT(packed, UnorderedElementsAreArray(named));
}

void checkLibrariesBuiltForTheirPlatforms(const Archive& archive,
                                          const std::vector<PackedBinary>& binaries,
                                          const Platform* (*platformOfFolder)(const std::string&)) {
    ASSERT_EQ(archive.error, "");
    for (const PackedBinary& binary : binaries) {
        SCOPED_TRACE(binary.entry);
        // For "binaries/x86_64-linux/brimgate.so" the first slash is at 8 and the last at 21, so
        // folder is 9 and the substring of 21 - 9 = 12 characters is "x86_64-linux".
        const size_t folder = binary.entry.find('/') + 1;  // after "binaries/"
        const Platform* platform =
            platformOfFolder(binary.entry.substr(folder, binary.entry.rfind('/') - folder));
        // Fatal because platform is dereferenced below; it ends the whole check, so binaries later
        // in the list are not looked at.
        ASSERT_NE(platform, nullptr) << "not a platform folder of this FMI version";
        const BinaryFacts facts = readBinary(contentOf(archive, binary.entry));
        ASSERT_EQ(facts.error, "");
        // Contains rather than equality, since facts.machines is a list and may name more
        // processors than the one the platform needs.
        EXPECT_THAT(facts.machines, Contains(platform->machine));
        // An empty newestGlibc means the platform sets no C library limit, and the symbol version
        // checks are skipped.
        if (*platform->newestGlibc) {
            const std::string newest = newestGlibcVersion(facts);
#ifndef BRIMGATE_SANITIZER_RUNTIMES
            EXPECT_NE(newest, "") << "needs no versioned symbol of libc.so.6";
#endif
            // Passes when the needed version equals the limit or is older: the limit must not come
            // before what the binary needs.
            EXPECT_FALSE(glibcVersionBefore(platform->newestGlibc, newest))
                << "needs " << newest << ", newer than " << platform->newestGlibc;
        }
    }
}

void checkBinariesNamedAfter(const std::string& modelIdentifier,
                             const std::vector<PackedBinary>& binaries) {
    // Takes one character more than the identifier, so the dot is compared as well: for "brimgate"
    // the nine characters must be "brimgate.", which rejects "brimgate2.so".
    for (const PackedBinary& binary : binaries)
        EXPECT_EQ(binary.entry.substr(binary.entry.rfind('/') + 1, modelIdentifier.size() + 1),
                  modelIdentifier + ".");
}

void checkNoUnits(const std::vector<std::string>& sections,
                  const std::vector<std::string>& unitAttributes) {
    EXPECT_EQ(std::count(sections.begin(), sections.end(), "UnitDefinitions"), 0);
    EXPECT_THAT(unitAttributes, IsEmpty());
}

void checkDefaultExperimentFromZeroToTenInAtMostAThousandSteps(const Attributes& experiment) {
    // A missing attribute becomes NaN, which equals nothing and is greater than nothing, so the
    // comparisons below fail instead of accepting a made-up default.
    const double start = std::stod(lookup(experiment, "startTime").value_or("nan"));
    const double stop = std::stod(lookup(experiment, "stopTime").value_or("nan"));
    const double step = std::stod(lookup(experiment, "stepSize").value_or("nan"));
    EXPECT_EQ(start, 0.0);
    EXPECT_EQ(stop, 10.0);
    // Fatal, as the next line divides by step.
    ASSERT_GT(step, 0.0);
    // The factor leaves room for rounding in the division: 10 / 0.01 should count as 1000 steps
    // even if the quotient came out a few units in the last place above it.
    EXPECT_LE((stop - start) / step, 1000.0 * (1 + 1e-12));
}

void checkCategoriesEachDescribed(const std::vector<Attributes>& categories,
                                  const std::vector<std::string>& names) {
    std::vector<std::string> declared;
    for (const Attributes& category : categories) {
        declared.push_back(lookup(category, "name").value_or(""));
        EXPECT_NE(lookup(category, "description").value_or(""), "") << declared.back();
    }
    // The order counts, unlike in the entry list checks.
    EXPECT_THAT(declared, ElementsAreArray(names));
}

void checkEveryCapabilityFlagChecked(const Attributes& coSimulation,
                                     const std::vector<std::string>& checkedFlags) {
    std::set<std::string> checked(checkedFlags.begin(), checkedFlags.end());
    // These two attributes are not capability claims the library is asked about, so they are added
    // here rather than expected from the caller.
    checked.insert({"modelIdentifier", "needsExecutionTool"});
    for (const auto& [flag, value] : coSimulation)
        EXPECT_TRUE(checked.count(flag)) << flag << " is declared but not checked";
}

void checkSourcesAreTheFilesByteForByte(const Archive& archive,
                                        const std::map<std::string, std::string>& sources) {
    ASSERT_EQ(archive.error, "");
    for (const auto& [name, path] : sources) {
        SCOPED_TRACE(name);
        const std::string& carried = contentOf(archive, "sources/" + name);
        // An absent entry reads as empty, so this reports a missing source even if the file in the
        // tree were empty too.
        EXPECT_FALSE(carried.empty());
        EXPECT_TRUE(carried == readFile(path)) << "sources/" << name << " differs from " << path;
    }
}

void checkSourcesIncludeOnlyEachOther(const Archive& archive,
                                      const std::set<std::string>& notCarried) {
    ASSERT_EQ(archive.error, "");
    size_t includes = 0;
    for (const auto& [entry, content] : archive.files) {
        if (!isSourceEntry(entry))
            continue;
        // Compared by bare file name, so a header in a subfolder of sources/ is caught as well.
        EXPECT_EQ(notCarried.count(std::filesystem::path(entry).filename().string()), 0u) << entry;
        for (const std::string& name : quotedIncludes(content)) {
            ++includes;
            EXPECT_TRUE(archive.files.count("sources/" + name))
                << entry << " includes \"" << name << "\", which sources/ does not hold";
        }
    }
    // Without this count the check would pass vacuously if quotedIncludes found nothing in any
    // file.
    EXPECT_GT(includes, 0u) << "no include found: the check itself is broken";
}

void checkEveryFileToCompileListed(const Archive& archive, const std::vector<std::string>& listed) {
    const std::vector<std::string> compiled = compiledSources(archive);
    // Two empty lists would match each other, so an archive without .cpp files must fail here.
    EXPECT_FALSE(compiled.empty());
    EXPECT_THAT(listed, UnorderedElementsAreArray(compiled));
}

Documentation readDocumentation(const Archive& archive) {
    Documentation d;
    // The text is stored before parsing, so checks that search the page can use it even when error
    // is set.
    d.page = contentOf(archive, "documentation/index.html");
    d.doc = parseXml(d.page, "index.html");
    if (!d.doc)
        d.error = "documentation/index.html is not well-formed";
    return d;
}

void checkDocumentationReadsOfflineWithTheDrawingInline(const Documentation& documentation) {
    ASSERT_EQ(documentation.error, "");
    bool drawing = false;
    for (const xmlNode* e : elementsOf(documentation.doc.get())) {
        const std::string name = reinterpret_cast<const char*>(e->name);
        // The namespace is compared along with the name, since an svg element outside the SVG
        // namespace is not drawn by a browser reading XHTML.
        drawing = drawing || (name == "svg" && e->ns &&
                              xmlStrcmp(e->ns->href, reinterpret_cast<const xmlChar*>(
                                                         "http://www.w3.org/2000/svg")) == 0);
        EXPECT_TRUE(name != "img" && name != "link" && name != "iframe" && name != "object" &&
                    name != "embed" && name != "script")
            << "<" << name << "> loads or runs something else";
        // Covers every attribute of every element, so links and SVG references are held to the
        // page itself: href="#top" and fill="url(#a)" pass, while fill="url(a.svg)" fails.
        for (const auto& [attribute, value] : attributesOf(e)) {
            if (attribute == "href" || attribute == "src") {
                EXPECT_EQ(value.front(), '#') << attribute << "=" << value;
            }
            const size_t url = value.find("url(");
            if (url != std::string::npos) {
                EXPECT_EQ(value.compare(url, 5, "url(#"), 0) << attribute << "=" << value;
            }
        }
    }
    EXPECT_TRUE(drawing) << "no inline SVG drawing";
}

void checkLicenseCarried(const Archive& archive) {
    ASSERT_EQ(archive.error, "");
    const std::string license = readFile(licenseFile);
    // Guards the comparison below: an empty or wrong license file in the tree would otherwise be
    // accepted as long as the packed one matched it.
    ASSERT_NE(license.find("BSD 2-Clause License"), std::string::npos);
    EXPECT_TRUE(contentOf(archive, "documentation/licenses/license.txt") == license);
}

void checkCopyrightAndLicenseNamed(const Attributes& root, const Documentation& documentation) {
    const std::string license = readFile(licenseFile);
    const size_t at = license.find("Copyright ");
    ASSERT_NE(at, std::string::npos);
    const std::string copyright = license.substr(at, license.find('\n', at) - at);
    EXPECT_EQ(lookup(root, "copyright"), copyright);
    const std::string named = lookup(root, "license").value_or("");
    EXPECT_NE(named.find("BSD-2-Clause"), std::string::npos) << named;
    EXPECT_NE(named.find("documentation/licenses/license.txt"), std::string::npos) << named;
    ASSERT_EQ(documentation.error, "");
    EXPECT_NE(documentation.page.find(copyright), std::string::npos);
}

void checkProjectVersionShown(const Attributes& root, const Documentation& documentation) {
    EXPECT_EQ(lookup(root, "version"), BRIMGATE_VERSION);
    ASSERT_EQ(documentation.error, "");
    // The punctuation after the version is part of the search, so a longer number that merely
    // starts with this version does not match.
    EXPECT_NE(documentation.page.find("version " BRIMGATE_VERSION ","), std::string::npos);
    EXPECT_NE(documentation.page.find("brimgate " BRIMGATE_VERSION "."), std::string::npos);
}
