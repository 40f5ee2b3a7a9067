// The FMI 3.0 library's face towards the dynamic loader: exactly the 75
// functions of fmi3Functions.h, each a global default function, no C++
// name, the C library alone needed, and every name found by a host.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "elf_interface.h"
#include "fmi3_host.h"

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// The prefix the library under test gives its exported names: what a host
// defined FMI3_FUNCTION_PREFIX to when it built the library, as the
// environment's BRIMGATE_FUNCTION_PREFIX says; none by default.
std::string prefixFromEnvironment() {
    const char* prefix = std::getenv("BRIMGATE_FUNCTION_PREFIX");
    return prefix ? prefix : "";
}

std::vector<std::string> expectedExports(const std::string& prefix) {
    std::vector<std::string> names = {
#define BRIMGATE_FMI3_NAME(name) #name,
        BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_NAME)
#undef BRIMGATE_FMI3_NAME
    };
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

bool isSanitizerRuntime(const std::string& library) {
    for (const char* prefix : {"libasan.so", "libubsan.so", "libtsan.so"})
        if (library.rfind(prefix, 0) == 0)
            return true;
    return false;
}

bool isSanitizerMarker(const std::string& name) { return name.rfind("__odr_asan", 0) == 0; }

class Fmi3Exports : public ::testing::Test {
protected:
    void SetUp() override {
        interface = elf::readDynamicInterface(fmi3LibraryPath());
        ASSERT_EQ(interface.error, "") << fmi3LibraryPath();
    }

    std::vector<elf::DynamicSymbol> defined() const {
        std::vector<elf::DynamicSymbol> result;
        for (const elf::DynamicSymbol& s : interface.symbols)
            if (s.defined && !(sanitized && isSanitizerMarker(s.name)))
                result.push_back(s);
        return result;
    }

    elf::DynamicInterface interface;
};

TEST_F(Fmi3Exports, DefinesExactlyTheStandardsFunctions) {
    std::vector<std::string> names;
    for (const elf::DynamicSymbol& s : defined())
        names.push_back(s.name);
    std::sort(names.begin(), names.end());
    // Internal functions, C++ names and data would all show here as extra
    // entries.
    EXPECT_THAT(names, ElementsAreArray(expectedExports(prefixFromEnvironment())));
    EXPECT_EQ(names.size(), 75u);
}

TEST_F(Fmi3Exports, EveryExportIsAGlobalDefaultFunction) {
    for (const elf::DynamicSymbol& s : defined()) {
        EXPECT_EQ(s.binding, static_cast<unsigned>(STB_GLOBAL)) << s.name;
        EXPECT_EQ(s.visibility, static_cast<unsigned>(STV_DEFAULT)) << s.name;
        EXPECT_EQ(s.type, static_cast<unsigned>(STT_FUNC)) << s.name;
    }
}

// Nor does it need the C++ runtime: no exceptions, no operator new.
TEST_F(Fmi3Exports, NeitherDefinesNorImportsACxxName) {
    for (const elf::DynamicSymbol& s : interface.symbols)
        EXPECT_NE(s.name.rfind("_Z", 0), 0u) << s.name << (s.defined ? " defined" : " imported");
}

// Memory comes from the C library's calloc and goes back through free, and
// nothing else of the allocator's is used.
TEST_F(Fmi3Exports, ImportsOnlyCallocAndFreeOfTheAllocator) {
    if (sanitized)
        GTEST_SKIP() << "a sanitizer's runtime stands between the library and the allocator";
    std::vector<std::string> allocator;
    for (const elf::DynamicSymbol& s : interface.symbols)
        for (const char* name : {"malloc", "calloc", "realloc", "free", "strdup", "strndup",
                                 "aligned_alloc", "posix_memalign", "memalign"})
            if (!s.defined && s.name == name)
                allocator.push_back(s.name);
    std::sort(allocator.begin(), allocator.end());
    EXPECT_THAT(allocator, ElementsAre("calloc", "free"));
}

TEST_F(Fmi3Exports, AHostFindsEveryName) {
    void* handle = dlopen(fmi3LibraryPath(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& name : expectedExports(prefixFromEnvironment()))
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
}

// What this build's link flags add: the C library alone, and the library's
// own names bound to itself.
class Fmi3OwnBuild : public ::testing::Test {
protected:
    void SetUp() override {
        interface = elf::readDynamicInterface(BRIMGATE_FMI3_LIBRARY);
        ASSERT_EQ(interface.error, "");
    }
    elf::DynamicInterface interface;
};

TEST_F(Fmi3OwnBuild, NeedsTheCLibraryOnly) {
    std::vector<std::string> needed = interface.needed;
    if (sanitized) {
        needed.erase(std::remove_if(needed.begin(), needed.end(), isSanitizerRuntime),
                     needed.end());
        EXPECT_THAT(needed, AnyOf(IsEmpty(), ElementsAre("libc.so.6")));
    } else {
        EXPECT_THAT(needed, ElementsAre("libc.so.6"));
    }
}

TEST_F(Fmi3OwnBuild, BindsItsOwnNamesToItself) { EXPECT_TRUE(interface.symbolic); }

}  // namespace
