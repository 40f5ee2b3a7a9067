// What the tests of both archives read them with: the archive as a host
// unpacks it (the zip central directory and the inflated entries), XML
// elements and attributes, the tables of a documentation page, and the
// quoted includes of a source file.
#ifndef BRIMGATE_TESTS_PACKAGE_SUPPORT_H
#define BRIMGATE_TESTS_PACKAGE_SUPPORT_H

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

std::string readFile(const std::string& path);

// The central directory fields that the FMU layout constrains; libzip
// does not expose the version needed or the flags.
struct ZipEntry {
    std::string name;
    unsigned madeBy;  // high byte: host system, 3 for Unix
    unsigned versionNeeded;
    unsigned flags;
    unsigned method;
    unsigned time;  // MS-DOS time and date of last modification
    unsigned date;
    uint32_t externalAttributes;
};

struct Archive {
    std::string error;  // "" when the archive reads whole
    bool singleDisk = false;
    std::vector<ZipEntry> entries;
    std::map<std::string, std::string> files;  // contents, as libzip inflates them
};

Archive readArchive(const char* path);

using Attributes = std::map<std::string, std::string>;
using XmlDocument = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// Parsed without network access or messages; null when not well-formed.
XmlDocument parseXml(const std::string& text, const char* name);

bool named(const xmlNode* node, const char* name);
std::vector<const xmlNode*> children(const xmlNode* parent, const char* name = nullptr);
const xmlNode* child(const xmlNode* parent, const char* name);  // the first, or null
Attributes attributesOf(const xmlNode* node);
std::optional<std::string> lookup(const Attributes& attributes, const std::string& name);
std::string textOf(const xmlNode* node);

// Every element of the document, in document order.
std::vector<const xmlNode*> elementsOf(const xmlDoc* doc);
// The body rows of the table with this id, each as the texts of its cells.
std::vector<std::vector<std::string>> tableRows(const xmlDoc* doc, const std::string& id);

// What a packed binary is built for, read from its bytes as a loader
// reads them, so that the tests depend on no tool and on no system header
// of one format: the file format and processor of each architecture it
// holds (one, or several in a universal Mach-O file), as "64-bit ELF
// x86-64", "PE32+ x86-64" or "64-bit Mach-O arm64", and for an ELF file the
// versions it needs of each library's symbols.
struct BinaryFacts {
    std::string error;  // "" when the headers read whole
    std::vector<std::string> machines;
    std::map<std::string, std::vector<std::string>> neededVersions;  // by library
};

BinaryFacts readBinary(const std::string& bytes);

// The platforms an archive may hold a binary for: FMI 3.0's platform tuple,
// FMI 2.0's folder name (FMI 3.0's tuple where FMI 2.0 has no name of its
// own), what its binaries must be built for and, for Linux, the newest
// version of the C library's symbols they may need: what they need today,
// which keeps them running on distributions as old as that C library.
struct Platform {
    const char* tuple;
    const char* fmi2Folder;
    const char* machine;
    const char* newestGlibc;  // "" where the C library is not glibc
};

// Null for a name that is no platform's.
const Platform* platformOfTuple(const std::string& tuple);
const Platform* platformOfFmi2Folder(const std::string& folder);

// The newest of the GLIBC_x.y[.z] versions that a binary needs of
// libc.so.6, or "" for none; and whether one version is older than another.
std::string newestGlibcVersion(const BinaryFacts& facts);
bool glibcVersionBefore(const std::string& older, const std::string& newer);

// The names a file includes with quotes, which the standard asks for the
// headers an FMU carries.
std::vector<std::string> quotedIncludes(const std::string& text);

// CI sets CI=true; there a missing tool fails a test instead of skipping it.
bool inCi();

#endif
