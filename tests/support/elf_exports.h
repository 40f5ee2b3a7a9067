// What the ELF export tests of both layers take from their build and
// environment, and the checks that hold for either library alike.
#ifndef BRIMGATE_TESTS_ELF_EXPORTS_H
#define BRIMGATE_TESTS_ELF_EXPORTS_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "elf_interface.h"

namespace elf {

// The prefix the library under test gives its exported names: what a host
// defined FMI2_FUNCTION_PREFIX or FMI3_FUNCTION_PREFIX to when it built the
// library, as the environment's BRIMGATE_FUNCTION_PREFIX says; none by
// default.
inline std::string prefixFromEnvironment() {
    const char* prefix = std::getenv("BRIMGATE_FUNCTION_PREFIX");
    return prefix ? prefix : "";
}

// The names, each with the prefix, in sorted order.
inline std::vector<std::string> prefixedAndSorted(std::vector<std::string> names,
                                                  const std::string& prefix) {
    for (std::string& name : names)
        name = prefix + name;
    std::sort(names.begin(), names.end());
    return names;
}

#ifdef BRIMGATE_SANITIZER_RUNTIMES
// A sanitizer build links its runtime into the library, takes the C
// library's functions from that runtime (so the C library itself may drop
// out of the list), and adds a marker object beside each exported one.
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

inline bool isSanitizerRuntime(const std::string& library) {
    for (const char* prefix : {"libasan.so", "libubsan.so", "libtsan.so"})
        if (library.rfind(prefix, 0) == 0)
            return true;
    return false;
}

inline bool isSanitizerMarker(const std::string& name) {
    return name.rfind("__odr_asan", 0) == 0;
}

// The symbols the library defines, a sanitizer's markers left out.
inline std::vector<DynamicSymbol> definedSymbols(const DynamicInterface& interface) {
    std::vector<DynamicSymbol> result;
    for (const DynamicSymbol& s : interface.symbols)
        if (s.defined && !(sanitized && isSanitizerMarker(s.name)))
            result.push_back(s);
    return result;
}

// Neither defines nor imports a C++ name: no exceptions, no operator new,
// no C++ runtime.
inline void expectNoCxxName(const DynamicInterface& interface) {
    for (const DynamicSymbol& s : interface.symbols)
        EXPECT_NE(s.name.rfind("_Z", 0), 0u) << s.name << (s.defined ? " defined" : " imported");
}

// Needs the C library and nothing else (beside a sanitizer's runtime).
inline void expectNeedsTheCLibraryOnly(const DynamicInterface& interface) {
    using ::testing::AnyOf;
    using ::testing::ElementsAre;
    using ::testing::IsEmpty;
    std::vector<std::string> needed = interface.needed;
    if (sanitized) {
        needed.erase(std::remove_if(needed.begin(), needed.end(), isSanitizerRuntime),
                     needed.end());
        EXPECT_THAT(needed, AnyOf(IsEmpty(), ElementsAre("libc.so.6")));
    } else {
        EXPECT_THAT(needed, ElementsAre("libc.so.6"));
    }
}

}  // namespace elf

#endif
