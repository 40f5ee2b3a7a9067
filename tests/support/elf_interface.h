// A shared library's face towards the dynamic loader, read from its ELF
// file directly so that the tests depend on no tool's output format: the
// symbols it defines and imports, the libraries it needs, and whether it
// binds its own names to itself. For the export tests of both layers.
#ifndef BRIMGATE_TESTS_ELF_INTERFACE_H
#define BRIMGATE_TESTS_ELF_INTERFACE_H

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace elf {

struct DynamicSymbol {
    std::string name;
    unsigned type;
    unsigned binding;
    unsigned visibility;
    uint64_t size;
    bool defined;
};

struct DynamicInterface {
    std::vector<DynamicSymbol> symbols;
    std::vector<std::string> needed;
    bool symbolic = false;  // the loader binds the library's own names to itself
    std::string error;      // empty when the file was read in full
};

class ElfFile {
public:
    explicit ElfFile(const char* path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The element array [offset, offset + count * sizeof(T)), or null when
    // it does not lie inside the file.
    template <typename T>
    const T* array(uint64_t offset, uint64_t count) const {
        if (offset > bytes_.size() || count > (bytes_.size() - offset) / sizeof(T))
            return nullptr;
        return reinterpret_cast<const T*>(bytes_.data() + offset);
    }

    // A name from a string table section, or null when it runs off its end.
    const char* string(const Elf64_Shdr& table, uint64_t index) const {
        const char* begin = array<char>(table.sh_offset, table.sh_size);
        if (!begin || index >= table.sh_size)
            return nullptr;
        const void* end = memchr(begin + index, '\0', table.sh_size - index);
        return end ? begin + index : nullptr;
    }

private:
    std::vector<char> bytes_;
};

inline DynamicInterface readDynamicInterface(const char* path) {
    DynamicInterface result;
    const auto fail = [&result](const char* why) {
        result.error = why;
        return result;
    };
    const ElfFile file(path);
    const Elf64_Ehdr* header = file.array<Elf64_Ehdr>(0, 1);
    if (!header || memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_ident[EI_DATA] != ELFDATA2LSB ||
        header->e_shentsize != sizeof(Elf64_Shdr))
        return fail("not a 64-bit little-endian ELF file");
    const Elf64_Shdr* sections = file.array<Elf64_Shdr>(header->e_shoff, header->e_shnum);
    if (!sections)
        return fail("section headers outside the file");
    bool sawSymbols = false;
    bool sawDynamic = false;
    for (uint16_t index = 0; index < header->e_shnum; ++index) {
        const Elf64_Shdr& section = sections[index];
        if (section.sh_type != SHT_DYNSYM && section.sh_type != SHT_DYNAMIC)
            continue;
        if (section.sh_link >= header->e_shnum)
            return fail("string table index out of range");
        const Elf64_Shdr& names = sections[section.sh_link];
        if (section.sh_type == SHT_DYNSYM) {
            sawSymbols = true;
            const uint64_t count = section.sh_size / sizeof(Elf64_Sym);
            const Elf64_Sym* symbols = file.array<Elf64_Sym>(section.sh_offset, count);
            if (!symbols)
                return fail("dynamic symbol table outside the file");
            // Entry 0 is the reserved null symbol.
            for (uint64_t i = 1; i < count; ++i) {
                const Elf64_Sym& s = symbols[i];
                // The aarch64 linker leaves local symbols of sections here
                // (.init, .data), nameless, which the loader never binds a
                // name to: neither exports nor imports.
                if (ELF64_ST_TYPE(s.st_info) == STT_SECTION &&
                    ELF64_ST_BIND(s.st_info) == STB_LOCAL)
                    continue;
                const char* name = file.string(names, s.st_name);
                if (!name)
                    return fail("symbol name outside its string table");
                result.symbols.push_back({name, static_cast<unsigned>(ELF64_ST_TYPE(s.st_info)),
                                          static_cast<unsigned>(ELF64_ST_BIND(s.st_info)),
                                          static_cast<unsigned>(ELF64_ST_VISIBILITY(s.st_other)),
                                          s.st_size, s.st_shndx != SHN_UNDEF});
            }
        } else {
            sawDynamic = true;
            const uint64_t count = section.sh_size / sizeof(Elf64_Dyn);
            const Elf64_Dyn* entries = file.array<Elf64_Dyn>(section.sh_offset, count);
            if (!entries)
                return fail("dynamic section outside the file");
            for (uint64_t i = 0; i < count && entries[i].d_tag != DT_NULL; ++i) {
                if (entries[i].d_tag == DT_SYMBOLIC ||
                    (entries[i].d_tag == DT_FLAGS && (entries[i].d_un.d_val & DF_SYMBOLIC)))
                    result.symbolic = true;
                if (entries[i].d_tag != DT_NEEDED)
                    continue;
                const char* name = file.string(names, entries[i].d_un.d_val);
                if (!name)
                    return fail("needed library name outside its string table");
                result.needed.emplace_back(name);
            }
        }
    }
    if (!sawSymbols || !sawDynamic)
        result.error = "no dynamic symbol table or no dynamic section";
    return result;
}

}  // namespace elf

#endif
