#include "package_support.h"

#include <libxml/parser.h>
#include <zip.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

uint32_t little(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(at + static_cast<size_t>(i)));
    return value;
}

void readCentralDirectory(const std::string& bytes, Archive& archive) {
    constexpr uint32_t endSignature = 0x06054b50, entrySignature = 0x02014b50;
    if (bytes.size() < 22) {
        archive.error = "too short for a zip archive";
        return;
    }
    size_t end = bytes.size() - 22;
    while (little(bytes, end, 4) != endSignature) {
        if (end == 0) {
            archive.error = "no end of central directory";
            return;
        }
        --end;
    }
    archive.singleDisk = little(bytes, end + 4, 2) == 0 && little(bytes, end + 6, 2) == 0 &&
                         little(bytes, end + 8, 2) == little(bytes, end + 10, 2);
    size_t at = little(bytes, end + 16, 4);
    for (uint32_t i = 0, count = little(bytes, end + 10, 2); i < count; ++i) {
        if (little(bytes, at, 4) != entrySignature) {
            archive.error = "broken central directory";
            return;
        }
        const size_t nameLength = little(bytes, at + 28, 2);
        archive.entries.push_back({bytes.substr(at + 46, nameLength), little(bytes, at + 4, 2),
                                   little(bytes, at + 6, 2), little(bytes, at + 8, 2),
                                   little(bytes, at + 10, 2), little(bytes, at + 12, 2),
                                   little(bytes, at + 14, 2), little(bytes, at + 38, 4)});
        at += 46 + nameLength + little(bytes, at + 30, 2) + little(bytes, at + 32, 2);
    }
}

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
        std::string& content = archive.files[zip_get_name(zip, index, 0)];
        char buffer[4096];
        zip_int64_t got;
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
    if (!archive.error.empty())
        archive.error = std::string(path) + ": " + archive.error;
    return archive;
}

XmlDocument parseXml(const std::string& text, const char* name) {
    return XmlDocument(xmlReadMemory(text.data(), static_cast<int>(text.size()), name, nullptr,
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                       xmlFreeDoc);
}

bool named(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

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
        xmlChar* value = xmlNodeListGetString(node->doc, a->children, 1);
        result[reinterpret_cast<const char*>(a->name)] =
            value ? reinterpret_cast<const char*>(value) : "";
        xmlFree(value);
    }
    return result;
}

std::optional<std::string> lookup(const Attributes& attributes, const std::string& name) {
    auto it = attributes.find(name);
    return it == attributes.end() ? std::nullopt : std::optional<std::string>(it->second);
}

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

bool inCi() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}
