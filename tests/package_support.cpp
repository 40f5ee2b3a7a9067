/*
 * Turns the bytes of a package into plain values that tests can compare: a zip archive into its
 * directory fields and contents, a binary into its format, processors and needed symbol versions,
 * XML into nodes, attributes and table cells. An archive is read twice, first by hand over the raw
 * central directory, then through libzip, and the second pass runs only if the first set no error.
 * The binary parsers share one bounds-checked reader whose failure flag stays set, so they read on
 * and the flag decides at the end. Several XML helpers take a null node and give an empty result,
 * so lookups can be chained.
 */
#include "package_support.h"

#include <libxml/parser.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

// A file that cannot be opened gives an empty string, not an exception. Binary mode keeps the
// bytes unchanged on systems that translate line ends.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

// Goes from the highest byte down, so that each shift makes room for the next lower one: the bytes
// 50 4b 05 06 give 0x06054b50. The cast keeps bytes from 0x80 up from being sign-extended. A
// position outside the string makes at() throw std::out_of_range.
uint32_t little(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

// Finds the end record from the back of the file, because a comment of unknown length may follow
// its 22 fixed bytes, and goes from there to the entries. Entries read before a broken one stay in
// the archive beside the error.
void readCentralDirectory(const std::string& bytes, Archive& archive) {
    constexpr uint32_t endSignature = 0x06054b50, entrySignature = 0x02014b50;
    // With fewer than 22 bytes the subtraction below would wrap around.
    if (bytes.size() < 22) {
        archive.error = "too short for a zip archive";
        return;
    }
    size_t end = bytes.size() - 22;
    while (little(bytes, end, 4) != endSignature) {
        // Offset 0 has been compared by now. Testing it before the decrement keeps the unsigned
        // offset from wrapping.
        if (end == 0) {
            archive.error = "no end of central directory";
            return;
        }
        --end;
    }
    // A single disk means that this disk and the one where the directory starts are both number 0,
    // and that the entries on this disk are all the entries there are.
    archive.singleDisk = little(bytes, end + 4, 2) == 0 && little(bytes, end + 6, 2) == 0 &&
                         little(bytes, end + 8, 2) == little(bytes, end + 10, 2);
    size_t at = little(bytes, end + 16, 4);
    for (uint32_t i = 0, count = little(bytes, end + 10, 2); i < count; ++i) {
        // The signature shows that the walk still stands at the start of an entry; a wrong length
        // in the entry before would show up here.
        if (little(bytes, at, 4) != entrySignature) {
            archive.error = "broken central directory";
            return;
        }
        const size_t nameLength = little(bytes, at + 28, 2);
        // The values stand in the member order of ZipEntry, so a member moved there has to move
        // here too.
        archive.entries.push_back({bytes.substr(at + 46, nameLength), little(bytes, at + 4, 2),
                                   little(bytes, at + 6, 2), little(bytes, at + 8, 2),
                                   little(bytes, at + 10, 2), little(bytes, at + 12, 2),
                                   little(bytes, at + 14, 2), little(bytes, at + 38, 4)});
        // Name, extra field and comment follow the 46 fixed bytes. A 20-byte name with a 9-byte
        // extra field and no comment moves the walk on by 75.
        at += 46 + nameLength + little(bytes, at + 30, 2) + little(bytes, at + 32, 2);
    }
}

// Opens the file again through libzip and collects the contents by entry name. The first entry
// that fails ends the loop; what was inflated before it stays in the map, and the handle is still
// closed.
void inflateEntries(const char* path, Archive& archive) {
    // Not ZIP_CHECKCONS: libarchive leaves the uncompressed size in local
    // headers that use a data descriptor, which that check refuses though
    // readers go by the central directory.
    int error = 0;
    zip_t* zip = zip_open(path, ZIP_RDONLY, &error);
    if (!zip) {
        archive.error = "libzip cannot open it, error " + std::to_string(error);
        return;
    }
    for (zip_int64_t i = 0, n = zip_get_num_entries(zip, 0); i < n; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_file_t* file = zip_fopen_index(zip, index, 0);
        if (!file) {
            archive.error = std::string("cannot read ") + zip_get_name(zip, index, 0);
            break;
        }
        // Creates the map element before any byte is read, so that an empty entry is present too.
        std::string& content = archive.files[zip_get_name(zip, index, 0)];
        char buffer[4096];
        zip_int64_t got;
        // zip_fread gives 0 at the end and a negative value on failure, so got still tells the two
        // apart after the loop.
        while ((got = zip_fread(file, buffer, sizeof buffer)) > 0)
            content.append(buffer, static_cast<size_t>(got));
        zip_fclose(file);
        if (got < 0) {  // libzip checks the CRC at the end of an entry
            archive.error = std::string("cannot inflate ") + zip_get_name(zip, index, 0);
            break;
        }
    }
    zip_close(zip);
}

// Little- or big-endian fields of a binary's bytes. A read outside them
// gives 0 or "" and marks the reading as failed.
class Fields {
public:
    explicit Fields(const std::string& bytes) : bytes_(bytes) {}

    // Nothing resets the flag, so a caller may do many reads and ask once.
    bool failed() const { return failed_; }

    uint64_t little(uint64_t at, unsigned width) { return read(at, width, false); }
    uint64_t big(uint64_t at, unsigned width) { return read(at, width, true); }

    // The terminating zero must lie inside the bytes: a string cut off by the end of the file
    // counts as failed and is not returned in part.
    std::string text(uint64_t at) {
        const size_t end = at < bytes_.size() ? bytes_.find('\0', at) : std::string::npos;
        if (end == std::string::npos) {
            failed_ = true;
            return "";
        }
        return bytes_.substr(at, end - at);
    }

private:
    uint64_t read(uint64_t at, unsigned width, bool bigEndian) {
        // Compares the width with the room left instead of adding it to the offset, since a huge
        // offset from a damaged header could wrap the sum. In 64 bytes, a read of 4 at 60 passes
        // and one at 61 fails.
        if (at > bytes_.size() || width > bytes_.size() - at) {
            failed_ = true;
            return 0;
        }
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) {
            // The most significant byte has to enter the shift first: index 0 in big-endian data,
            // the last index in little-endian data.
            const unsigned index = bigEndian ? i : width - 1 - i;
            value = value << 8 | static_cast<unsigned char>(bytes_[at + index]);
        }
        return value;
    }

    // A reference, not a copy: the string has to outlive the reader.
    const std::string& bytes_;
    bool failed_ = false;
};

// A machine that is not in the map is spelled with its number, as in "64-bit ELF machine 8", so it
// matches no known platform but stays readable in a failure.
std::string describe(const char* format, unsigned machine,
                     const std::map<unsigned, const char*>& names) {
    const auto it = names.find(machine);
    return std::string(format) + " " +
           (it == names.end() ? "machine " + std::to_string(machine) : it->second);
}

// ELF: the machine in the header, and the needed versions from the
// version-needs section (SHT_GNU_verneed) with the string table it links to.
void readElf(Fields& file, BinaryFacts& facts) {
    constexpr unsigned class64 = 2, littleEndian = 1;
    constexpr uint32_t versionNeeds = 0x6ffffffe;
    if (file.little(4, 1) != class64 || file.little(5, 1) != littleEndian) {
        facts.error = "not a 64-bit little-endian ELF file";
        return;
    }
    facts.machines.push_back(describe("64-bit ELF", static_cast<unsigned>(file.little(18, 2)),
                                      {{62, "x86-64"}, {183, "AArch64"}, {3, "i386"}, {40, "ARM"}}));
    // Offset, entry size and entry count of the section table, from the ELF header. Section i then
    // begins at sections + i * sectionSize.
    const uint64_t sections = file.little(0x28, 8);
    const uint64_t sectionSize = file.little(0x3a, 2);
    const uint64_t sectionCount = file.little(0x3c, 2);
    // Asking failed() keeps a damaged count from driving the loop through reads that all give 0.
    for (uint64_t i = 0; i < sectionCount && !file.failed(); ++i) {
        const uint64_t section = sections + i * sectionSize;
        if (file.little(section + 4, 4) != versionNeeds)
            continue;
        // The field at 40 is the index of the linked string table, and the field at 24 of that
        // section's header is where its strings start in the file.
        const uint64_t strings =
            file.little(sections + file.little(section + 40, 4) * sectionSize + 24, 8);
        // A library's entry, then its versions, each chain up to a next
        // of 0 or the count.
        uint64_t entry = file.little(section + 24, 8);
        // The count bounds the walk as well as the next field, so a chain that leads back to
        // itself still ends.
        for (uint64_t n = file.little(section + 44, 4); n > 0 && !file.failed(); --n) {
            std::vector<std::string>& versions =
                facts.neededVersions[file.text(strings + file.little(entry + 4, 4))];
            // Offsets within the chains count from the record that holds them, not from the
            // section, which is why next is added to the current position.
            uint64_t aux = entry + file.little(entry + 8, 4);
            for (uint64_t k = file.little(entry + 2, 2); k > 0 && !file.failed(); --k) {
                versions.push_back(file.text(strings + file.little(aux + 8, 4)));
                const uint64_t next = file.little(aux + 12, 4);
                if (next == 0)
                    break;
                aux += next;
            }
            const uint64_t next = file.little(entry + 12, 4);
            if (next == 0)
                break;
            entry += next;
        }
    }
}

// The field at 0x3c leads to the signature. The machine follows its 4 bytes, and the number that
// marks PE32+ comes at 24, after the 20-byte file header.
void readPe(Fields& file, BinaryFacts& facts) {
    const uint64_t pe = file.little(0x3c, 4);
    // For the two bytes "MZ" alone both reads fail and give 0, so this is the error reported.
    if (file.little(pe, 4) != 0x00004550) {  // "PE\0\0"
        facts.error = "no PE signature";
        return;
    }
    if (file.little(pe + 24, 2) != 0x20b) {
        facts.error = "not a PE32+ image";
        return;
    }
    facts.machines.push_back(describe("PE32+", static_cast<unsigned>(file.little(pe + 4, 2)),
                                      {{0x8664, "x86-64"}, {0xaa64, "ARM64"}, {0x14c, "i386"}}));
}

const std::map<unsigned, const char*> machOProcessors = {{0x01000007, "x86-64"},
                                                         {0x0100000c, "arm64"}};

// A file for one processor has it at offset 4, little-endian. A universal file is big-endian: the
// count at 4, then records of 20 bytes from offset 8, each starting with its processor, so the
// second is read at 28.
void readMachO(Fields& file, BinaryFacts& facts, bool universal) {
    if (!universal) {
        facts.machines.push_back(
            describe("64-bit Mach-O", static_cast<unsigned>(file.little(4, 4)), machOProcessors));
        return;
    }
    for (uint64_t i = 0, n = file.big(4, 4); i < n && !file.failed(); ++i)
        facts.machines.push_back(describe(
            "64-bit Mach-O", static_cast<unsigned>(file.big(8 + 20 * i, 4)), machOProcessors));
}

// GLIBC_2.2.5 as {2, 2, 5}; empty for another name.
std::vector<unsigned long> glibcNumbers(const std::string& version) {
    static const std::string prefix = "GLIBC_";
    std::vector<unsigned long> numbers;
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    if (version.rfind(prefix, 0) != 0)
        return numbers;
    std::istringstream parts(version.substr(prefix.size()));
    for (std::string part; std::getline(parts, part, '.');) {
        // One part that is no plain number, as in GLIBC_PRIVATE, discards the parts before it too,
        // so the result is a whole version or empty.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return {};
        numbers.push_back(std::stoul(part));
    }
    return numbers;
}

// The machine texts are spelled as describe() builds them; a label changed in a parser has to
// change here too.
const Platform knownPlatforms[] = {
    {"x86_64-linux", "linux64", "64-bit ELF x86-64", "GLIBC_2.14"},
    // 2.17 is the first C library for aarch64.
    {"aarch64-linux", "aarch64-linux", "64-bit ELF AArch64", "GLIBC_2.17"},
    {"x86_64-windows", "win64", "PE32+ x86-64", ""},
    {"x86_64-darwin", "darwin64", "64-bit Mach-O x86-64", ""},
    {"aarch64-darwin", "aarch64-darwin", "64-bit Mach-O arm64", ""},
};

// Takes an element before its children and these before its next sibling, which gives document
// order.
void collect(const xmlNode* node, std::vector<const xmlNode*>& all) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            all.push_back(node);
            collect(node->children, all);
        }
    }
}

}  // namespace

Archive readArchive(const char* path) {
    Archive archive;
    const std::string bytes = readFile(path);
    readCentralDirectory(bytes, archive);
    if (archive.error.empty())
        inflateEntries(path, archive);
    // The path is added here once, so the two readers leave it out of their messages.
    if (!archive.error.empty())
        archive.error = std::string(path) + ": " + archive.error;
    return archive;
}

BinaryFacts readBinary(const std::string& bytes) {
    BinaryFacts facts;
    Fields file(bytes);
    // The literal is split because a hex escape takes every hex digit that follows, and E is one.
    if (bytes.rfind("\x7f" "ELF", 0) == 0)
        readElf(file, facts);
    else if (bytes.rfind("MZ", 0) == 0)
        readPe(file, facts);
    else if (bytes.rfind("\xcf\xfa\xed\xfe", 0) == 0)
        readMachO(file, facts, false);
    else if (bytes.rfind("\xca\xfe\xba\xbe", 0) == 0)
        readMachO(file, facts, true);
    else
        facts.error = "neither an ELF, a PE nor a Mach-O file";
    // A parser's own error says more and is kept; otherwise a single read outside the bytes is
    // enough to refuse the file.
    if (facts.error.empty() && file.failed())
        facts.error = "headers outside the file";
    return facts;
}

// The result points into the static table, so it stays valid and is not to be freed.
const Platform* platformOfTuple(const std::string& tuple) {
    for (const Platform& platform : knownPlatforms)
        if (tuple == platform.tuple)
            return &platform;
    return nullptr;
}

const Platform* platformOfFmi2Folder(const std::string& folder) {
    for (const Platform& platform : knownPlatforms)
        if (folder == platform.fmi2Folder)
            return &platform;
    return nullptr;
}

// Compares number by number: GLIBC_2.2.5 is before GLIBC_2.14 because 2 < 14, though as text it
// would sort after it. A name without numbers gives an empty list, which sorts before every
// version.
bool glibcVersionBefore(const std::string& older, const std::string& newer) {
    return glibcNumbers(older) < glibcNumbers(newer);
}

std::string newestGlibcVersion(const BinaryFacts& facts) {
    std::string newest;
    const auto libc = facts.neededVersions.find("libc.so.6");
    if (libc == facts.neededVersions.end())
        return newest;
    // Names without numbers are left out first, so none can become the first candidate. From
    // GLIBC_2.2.5, GLIBC_PRIVATE and GLIBC_2.14 the result is GLIBC_2.14.
    for (const std::string& version : libc->second)
        if (!glibcNumbers(version).empty() && (newest.empty() || glibcVersionBefore(newest, version)))
            newest = version;
    return newest;
}

// The result owns the tree, so nodes taken from it are valid only while it lives.
XmlDocument parseXml(const std::string& text, const char* name) {
    return XmlDocument(xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                       xmlFreeDoc);
}

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// A null parent gives an empty list, and a null name takes every child element. Text and comments
// between elements are passed over.
std::vector<const xmlNode*> children(const xmlNode* parent, const char* name) {
    std::vector<const xmlNode*> result;
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && (!name || named(n, name)))
            result.push_back(n);
    return result;
}

const xmlNode* child(const xmlNode* parent, const char* name) {
    auto found = children(parent, name);
    return found.empty() ? nullptr : found.front();
}

Attributes attributesOf(const xmlNode* node) {
    Attributes result;
    for (const xmlAttr* a = node ? node->properties : nullptr; a; a = a->next) {
        // libxml2 may hold a value as several text and entity nodes; this joins them in a new
        // string, which has to be freed after the copy.
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        result[reinterpret_cast<const char*>(a->name)] =
            value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
    }
    return result;
}

// Keeps an absent attribute apart from an empty one, which a plain string could not.
std::optional<std::string> lookup(const Attributes& attributes, const std::string& name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

// Takes the text of all descendants, so markup inside a cell drops out. libxml2 leaves the buffer
// to the caller to free.
std::string textOf(const xmlNode* node) {
    xmlChar* content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::vector<const xmlNode*> elementsOf(const xmlDoc* doc) {
    std::vector<const xmlNode*> all;
    if (doc)
        collect(xmlDocGetRootElement(doc), all);
    return all;
}

std::vector<std::vector<std::string>> tableRows(const xmlDoc* doc, const std::string& id) {
    std::vector<std::vector<std::string>> rows;
    for (const xmlNode* table : elementsOf(doc)) {
        // lookup gives an optional, so a table without an id differs from any id asked for, even
        // an empty one.
        if (!named(table, "table") || lookup(attributesOf(table), "id") != id)
            continue;
        for (const xmlNode* row : children(child(table, "tbody"), "tr")) {
            rows.emplace_back();
            for (const xmlNode* cell : children(row, "td"))
                rows.back().push_back(textOf(cell));
        }
    }
    return rows;
}

std::vector<std::string> quotedIncludes(const std::string& text) {
    // Allows blanks before and after the # and before the quote, and captures the name between the
    // quotes. An include with angle brackets does not match.
    static const std::regex include(R"re(^[ \t]*#[ \t]*include[ \t]*"([^"]*)")re");
    std::vector<std::string> names;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, include))
            names.push_back(match[1]);
    }
    return names;
}

// Only the exact text "true" counts; an unset variable or "1" gives false.
bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
