// The library's face towards the dynamic loader: the symbols it defines, the
// libraries it needs, and what a host finds by name. The ELF file is read
// directly, so the test depends on no tool's output format.
#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "elf_exports.h"
#include "host.h"

using ::testing::ElementsAreArray;

namespace {

using elf::DynamicInterface;
using elf::DynamicSymbol;

std::vector<std::string> expectedExports(const std::string& prefix) {
    const std::vector<std::string> names = {
#define BRIMGATE_NAME(name) #name,
        BRIMGATE_FMI_FUNCTIONS(BRIMGATE_NAME) BRIMGATE_HOOK_FUNCTIONS(BRIMGATE_NAME)
#undef BRIMGATE_NAME
            "vrStates"};
    return elf::prefixedAndSorted(names, prefix);
}

struct Library {
    const char* label;
    std::string path;
    std::string prefix;  // of every exported name
};

void PrintTo(const Library& library, std::ostream* os) { *os << library.path; }

class LibraryFile : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        interface = elf::readDynamicInterface(GetParam().path.c_str());
        ASSERT_EQ(interface.error, "") << GetParam().path;
    }

    std::vector<DynamicSymbol> defined() const { return elf::definedSymbols(interface); }

    DynamicInterface interface;
};

// What the sources promise, wherever and however the library was built.
using Exports = LibraryFile;

TEST_P(Exports, DefinesExactlyTheFmiFunctionsTheHooksAndVrStates) {
    std::vector<std::string> names;
    for (const DynamicSymbol& s : defined())
        names.push_back(s.name);
    std::sort(names.begin(), names.end());
    // Model Exchange functions, internal checks and C++ names would all show
    // here as extra entries.
    EXPECT_THAT(names, ElementsAreArray(expectedExports(GetParam().prefix)));
}

TEST_P(Exports, EveryExportIsAGlobalDefaultFunctionButVrStatesAnObject) {
    for (const DynamicSymbol& s : defined()) {
        EXPECT_EQ(s.binding, static_cast<unsigned>(STB_GLOBAL)) << s.name;
        EXPECT_EQ(s.visibility, static_cast<unsigned>(STV_DEFAULT)) << s.name;
        if (s.name == GetParam().prefix + "vrStates") {
            EXPECT_EQ(s.type, static_cast<unsigned>(STT_OBJECT));
            EXPECT_EQ(s.size, sizeof(fmi2ValueReference));
        } else {
            EXPECT_EQ(s.type, static_cast<unsigned>(STT_FUNC)) << s.name;
        }
    }
}

// Nor does it need the C++ runtime: no exceptions, no operator new.
TEST_P(Exports, NeitherDefinesNorImportsACxxName) { elf::expectNoCxxName(interface); }

TEST_P(Exports, AHostFindsEveryNameAndVrStatesIsZero) {
    void* handle = dlopen(GetParam().path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& name : expectedExports(GetParam().prefix))
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    const auto* vrStates = static_cast<const fmi2ValueReference*>(
        dlsym(handle, (GetParam().prefix + "vrStates").c_str()));
    ASSERT_NE(vrStates, nullptr);
    EXPECT_EQ(*vrStates, 0u);
}

// The library under test (from the environment, when a host built it) and
// the probe model of this build.
INSTANTIATE_TEST_SUITE_P(
    Libraries, Exports,
    ::testing::Values(Library{"Shipped", shippedLibraryPath(), elf::prefixFromEnvironment()},
                      Library{"Probe", BRIMGATE_PROBE_LIBRARY, ""}),
    ByLabel());

// What this build's link flags add: the libraries of this build only.
using OwnBuild = LibraryFile;

TEST_P(OwnBuild, NeedsTheCLibraryOnly) { elf::expectNeedsTheCLibraryOnly(interface); }

// -Bsymbolic repeats what the sources promise: the library's calls to its own
// hooks never reach a host's function of the same name. A library built
// without it shows the promise by behaviour, in the interposition test.
TEST_P(OwnBuild, BindsItsOwnNamesToItself) { EXPECT_TRUE(interface.symbolic); }

INSTANTIATE_TEST_SUITE_P(Libraries, OwnBuild,
                         ::testing::Values(Library{"Shipped", BRIMGATE_LIBRARY, ""},
                                           Library{"Probe", BRIMGATE_PROBE_LIBRARY, ""}),
                         ByLabel());

}  // namespace
