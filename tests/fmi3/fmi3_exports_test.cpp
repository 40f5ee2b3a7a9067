// The FMI 3.0 library's face towards the dynamic loader: exactly the 75
// functions of fmi3Functions.h, each a global default function, no C++
// name, the C library alone needed, and every name found by a host.
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elf_exports.h"
#include "fmi3_host.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> expectedExports(const std::string& prefix) {
    const std::vector<std::string> names = {
#define BRIMGATE_FMI3_NAME(name) #name,
        BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_NAME)
#undef BRIMGATE_FMI3_NAME
    };
    return elf::prefixedAndSorted(names, prefix);
}

class Fmi3Exports : public ::testing::Test {
protected:
    void SetUp() override {
        interface = elf::readDynamicInterface(fmi3LibraryPath());
        ASSERT_EQ(interface.error, "") << fmi3LibraryPath();
    }

    std::vector<elf::DynamicSymbol> defined() const { return elf::definedSymbols(interface); }

    elf::DynamicInterface interface;
};

TEST_F(Fmi3Exports, DefinesExactlyTheStandardsFunctions) {
    std::vector<std::string> names;
    for (const elf::DynamicSymbol& s : defined())
        names.push_back(s.name);
    std::sort(names.begin(), names.end());
    // Internal functions, C++ names and data would all show here as extra
    // entries.
    EXPECT_THAT(names, ElementsAreArray(expectedExports(elf::prefixFromEnvironment())));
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
TEST_F(Fmi3Exports, NeitherDefinesNorImportsACxxName) { elf::expectNoCxxName(interface); }

// Memory comes from the C library's calloc and goes back through free, and
// nothing else of the allocator's is used.
TEST_F(Fmi3Exports, ImportsOnlyCallocAndFreeOfTheAllocator) {
    if (elf::sanitized)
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
    for (const std::string& name : expectedExports(elf::prefixFromEnvironment()))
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

TEST_F(Fmi3OwnBuild, NeedsTheCLibraryOnly) { elf::expectNeedsTheCLibraryOnly(interface); }

TEST_F(Fmi3OwnBuild, BindsItsOwnNamesToItself) { EXPECT_TRUE(interface.symbolic); }

}  // namespace
