// A DLL's face towards the Windows loader, read from its PE file directly
// so that the tests depend on no tool's output format: the names it
// exports, the DLLs it imports, and what makes its bytes the same from build
// to build. For the DLL export tests of both layers.
#ifndef BRIMGATE_TESTS_PE_INTERFACE_H
#define BRIMGATE_TESTS_PE_INTERFACE_H

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pe {

// The fields of the PE format that the tests read, at their offsets.
constexpr uint32_t peSignature = 0x00004550;  // "PE\0\0"
constexpr uint16_t machineAmd64 = 0x8664;
constexpr uint16_t pe32Plus = 0x20b;
constexpr uint16_t fileIsDll = 0x2000;
constexpr uint32_t sectionExecutes = 0x20000000;
constexpr uint32_t sectionWrites = 0x80000000;
constexpr unsigned exportDirectory = 0, importDirectory = 1;
constexpr uint64_t importByOrdinal = uint64_t{1} << 63;

struct Section {
    std::string name;
    uint32_t address;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
    uint32_t flags;
};

struct Export {
    std::string name;
    uint32_t address;  // relative to the image base
    bool forwarded;    // a text naming another DLL's function instead of code
    uint32_t sectionFlags;
};

struct Import {
    std::string library;
    std::vector<std::string> functions;  // by name; "#n" for an ordinal
};

struct DllInterface {
    uint16_t machine = 0;
    uint16_t characteristics = 0;
    uint16_t magic = 0;
    uint32_t timeStamp = 0;
    uint32_t symbolTable = 0;
    uint32_t symbolCount = 0;
    uint64_t imageBase = 0;
    std::vector<Section> sections;
    std::string exportedName;  // the DLL's name in its export directory
    uint32_t exportTimeStamp = 0;
    uint32_t addressCount = 0;  // entries of the export address table
    std::vector<Export> exports;  // in the order of the name table
    std::vector<Import> imports;
    std::string error;  // empty when the file was read in full
};

inline const Section* sectionAt(const std::vector<Section>& sections, uint32_t address) {
    for (const Section& s : sections)
        if (address >= s.address && address - s.address < std::max(s.virtualSize, s.rawSize))
            return &s;
    return nullptr;
}

// Reads by file offset, or once the sections are known by the address an
// item has in the loaded image. A read outside the file gives 0 or "" and
// marks the file as failed.
class PeFile {
public:
    explicit PeFile(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool failed() const { return failed_; }
    std::vector<Section> sections;

    // A little-endian field.
    uint64_t field(uint64_t offset, unsigned width) {
        if (offset > bytes_.size() || width > bytes_.size() - offset) {
            failed_ = true;
            return 0;
        }
        uint64_t value = 0;
        for (unsigned i = width; i-- > 0;)
            value = value << 8 | static_cast<unsigned char>(bytes_[offset + i]);
        return value;
    }
    uint16_t u16(uint64_t offset) { return static_cast<uint16_t>(field(offset, 2)); }
    uint32_t u32(uint64_t offset) { return static_cast<uint32_t>(field(offset, 4)); }
    uint64_t u64(uint64_t offset) { return field(offset, 8); }

    std::string bytes(uint64_t offset, uint64_t count) {
        if (offset > bytes_.size() || count > bytes_.size() - offset) {
            failed_ = true;
            return "";
        }
        return bytes_.substr(offset, count);
    }

    // A NUL-terminated text.
    std::string text(uint64_t offset) {
        const size_t end = offset < bytes_.size() ? bytes_.find('\0', offset) : std::string::npos;
        if (end == std::string::npos) {
            failed_ = true;
            return "";
        }
        return bytes_.substr(offset, end - offset);
    }

    // The file offset of an image address the file holds bytes for; past
    // the end of the file when none does, so that a read there fails.
    uint64_t offsetOf(uint32_t address) const {
        const Section* s = sectionAt(sections, address);
        if (!s || address - s->address >= s->rawSize)
            return UINT64_MAX;
        return uint64_t{s->rawOffset} + (address - s->address);
    }
    uint16_t u16At(uint32_t address) { return u16(offsetOf(address)); }
    uint32_t u32At(uint32_t address) { return u32(offsetOf(address)); }
    uint64_t u64At(uint32_t address) { return u64(offsetOf(address)); }
    std::string textAt(uint32_t address) { return text(offsetOf(address)); }

private:
    std::string bytes_;
    bool failed_ = false;
};

inline DllInterface readDllInterface(const char* path) {
    DllInterface dll;
    PeFile file(path);
    const auto fail = [&dll](const char* why) {
        dll.error = why;
        return dll;
    };
    if (file.u16(0) != 0x5a4d)  // "MZ"
        return fail("not a PE file: no DOS header");
    const uint64_t pe = file.u32(0x3c);
    if (file.u32(pe) != peSignature)
        return fail("not a PE file: no PE signature");
    const uint64_t coff = pe + 4;
    dll.machine = file.u16(coff);
    const uint16_t sectionCount = file.u16(coff + 2);
    dll.timeStamp = file.u32(coff + 4);
    dll.symbolTable = file.u32(coff + 8);
    dll.symbolCount = file.u32(coff + 12);
    const uint16_t optionalSize = file.u16(coff + 16);
    dll.characteristics = file.u16(coff + 18);
    const uint64_t optional = coff + 20;
    dll.magic = file.u16(optional);
    if (dll.magic != pe32Plus)
        return fail("not a PE32+ image");
    dll.imageBase = file.u64(optional + 24);
    if (file.u32(optional + 108) <= importDirectory)
        return fail("no export and import directories");
    const uint64_t directories = optional + 112;  // address and size, 8 bytes each
    const uint32_t exports = file.u32(directories + 8 * exportDirectory);
    const uint32_t exportsSize = file.u32(directories + 8 * exportDirectory + 4);
    const uint32_t imports = file.u32(directories + 8 * importDirectory);
    const uint64_t sectionTable = optional + optionalSize;
    for (uint16_t i = 0; i < sectionCount; ++i) {
        const uint64_t at = sectionTable + 40u * i;
        // Eight bytes, padded with NULs but not always ended by one.
        const std::string field = file.bytes(at, 8);
        file.sections.push_back({field.substr(0, field.find('\0')), file.u32(at + 12),
                                 file.u32(at + 8), file.u32(at + 16), file.u32(at + 20),
                                 file.u32(at + 36)});
    }
    dll.sections = file.sections;
    if (file.failed())
        return fail("headers outside the file");

    if (exports == 0)
        return fail("no export directory");
    dll.exportTimeStamp = file.u32At(exports + 4);
    dll.exportedName = file.textAt(file.u32At(exports + 12));
    dll.addressCount = file.u32At(exports + 20);
    const uint32_t nameCount = file.u32At(exports + 24);
    const uint32_t addresses = file.u32At(exports + 28);
    const uint32_t names = file.u32At(exports + 32);
    const uint32_t ordinals = file.u32At(exports + 36);
    for (uint32_t i = 0; i < nameCount && !file.failed(); ++i) {
        const uint16_t index = file.u16At(ordinals + 2 * i);
        if (index >= dll.addressCount)
            return fail("export ordinal outside the address table");
        const uint32_t address = file.u32At(addresses + 4 * index);
        const Section* section = sectionAt(dll.sections, address);
        dll.exports.push_back({file.textAt(file.u32At(names + 4 * i)), address,
                               address >= exports && address - exports < exportsSize,
                               section ? section->flags : 0});
    }
    if (file.failed())
        return fail("export directory outside the file");

    // A descriptor of 20 bytes per DLL, up to an empty one; each names its
    // functions in a table of 8-byte entries, up to a zero one.
    for (uint32_t descriptor = imports; imports != 0; descriptor += 20) {
        const uint32_t name = file.u32At(descriptor + 12);
        if (name == 0 || file.failed())
            break;
        Import import{file.textAt(name), {}};
        const uint32_t lookup =
            file.u32At(descriptor) ? file.u32At(descriptor) : file.u32At(descriptor + 16);
        for (uint32_t entry = lookup; !file.failed(); entry += 8) {
            const uint64_t thunk = file.u64At(entry);
            if (thunk == 0)
                break;
            if (thunk & importByOrdinal)
                import.functions.push_back("#" + std::to_string(thunk & 0xffff));
            else  // a hint of two bytes, then the name
                import.functions.push_back(file.textAt(static_cast<uint32_t>(thunk) + 2));
        }
        dll.imports.push_back(import);
    }
    if (file.failed())
        return fail("import directory outside the file");
    return dll;
}

inline std::string lowercase(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The C runtime in any of its forms: the system's msvcrt, or the universal
// one directly or through its API sets.
inline bool isSystemLibrary(const std::string& library) {
    const std::string name = lowercase(library);
    return name == "kernel32.dll" || name == "msvcrt.dll" || name == "ucrtbase.dll" ||
           name.rfind("api-ms-win-crt-", 0) == 0;
}

}  // namespace pe

#endif
