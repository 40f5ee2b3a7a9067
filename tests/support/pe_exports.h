// The checks the DLL export tests of both layers make alike, on what
// pe_interface.h reads of a DLL.
#ifndef BRIMGATE_TESTS_PE_EXPORTS_H
#define BRIMGATE_TESTS_PE_EXPORTS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pe_interface.h"

namespace pe {

inline void expectA64BitX86DllNamed(const DllInterface& dll, const std::string& name) {
    EXPECT_EQ(dll.machine, machineAmd64);
    EXPECT_EQ(dll.magic, pe32Plus);
    EXPECT_TRUE(dll.characteristics & fileIsDll);
    EXPECT_EQ(dll.exportedName, name);
}

// The exported names in the order of the name table.
inline std::vector<std::string> exportedNames(const DllInterface& dll) {
    std::vector<std::string> names;
    for (const Export& e : dll.exports)
        names.push_back(e.name);
    return names;
}

// No function imported by a C++ name: nothing of the C++ runtime.
inline void expectNoCxxImport(const DllInterface& dll) {
    for (const Import& import : dll.imports)
        for (const std::string& function : import.functions)
            EXPECT_NE(function.rfind("_Z", 0), 0u) << function << " from " << import.library;
}

// The linker would otherwise write the time of the link, and an image base
// derived from the output's path.
inline void expectNoTimeStampAndTheDefaultImageBase(const DllInterface& dll) {
    EXPECT_EQ(dll.timeStamp, 0u);
    EXPECT_EQ(dll.exportTimeStamp, 0u);
    EXPECT_EQ(dll.imageBase, uint64_t{0x180000000});
}

inline void expectStripped(const DllInterface& dll) {
    EXPECT_EQ(dll.symbolTable, 0u);
    EXPECT_EQ(dll.symbolCount, 0u);
    // Long section names such as those of debug information live in the
    // symbol table's strings and show as "/n".
    for (const Section& s : dll.sections)
        EXPECT_TRUE(s.name.rfind(".debug", 0) != 0 && s.name.rfind('/', 0) != 0) << s.name;
}

}  // namespace pe

#endif
