// The DLL's face towards the Windows loader: the names it exports, the DLLs
// it imports, and what makes its bytes the same from build to build. The PE
// file is read directly, so the test depends on no tool's output format.
#include <algorithm>
#include <string>
#include <vector>

#include "host.h"
#include "pe_exports.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

using namespace pe;

std::vector<std::string> expectedExports() {
    std::vector<std::string> names = {
#define BRIMGATE_NAME(name) #name,
        BRIMGATE_FMI_FUNCTIONS(BRIMGATE_NAME) BRIMGATE_HOOK_FUNCTIONS(BRIMGATE_NAME)
#undef BRIMGATE_NAME
            "vrStates"};
    std::sort(names.begin(), names.end());
    return names;
}

struct Library {
    const char* label;
    const char* path;
    const Fmi& (*load)();
};

void PrintTo(const Library& library, std::ostream* os) { *os << library.path; }

class DllExports : public ::testing::TestWithParam<Library> {
protected:
    void SetUp() override {
        dll = readDllInterface(GetParam().path);
        ASSERT_EQ(dll.error, "") << GetParam().path;
    }

    DllInterface dll;
};

TEST_P(DllExports, IsA64BitX86Dll) {
    const std::string path = GetParam().path;
    expectA64BitX86DllNamed(dll, path.substr(path.find_last_of("/\\") + 1));
}

TEST_P(DllExports, ExportsExactlyTheFmiFunctionsTheHooksAndVrStatesByPlainName) {
    // In sorted order, as the loader's binary search needs them. Decorated
    // or C++ names, Model Exchange functions and internal ones would all
    // show here.
    EXPECT_THAT(exportedNames(dll), ElementsAreArray(expectedExports()));
    EXPECT_EQ(dll.addressCount, dll.exports.size()) << "exports reached only by ordinal";
}

TEST_P(DllExports, EveryExportIsCodeButVrStatesData) {
    for (const Export& e : dll.exports) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(e.forwarded);
        if (e.name == "vrStates") {
            EXPECT_FALSE(e.sectionFlags & sectionExecutes);
            EXPECT_TRUE(e.sectionFlags & sectionWrites);
        } else {
            EXPECT_TRUE(e.sectionFlags & sectionExecutes);
        }
    }
}

// No libstdc++, libgcc or winpthread DLL: a host loads the DLL from the
// unpacked FMU with nothing beside it.
TEST_P(DllExports, ImportsOnlyKernel32AndTheCRuntime) {
    ASSERT_FALSE(dll.imports.empty());
    for (const Import& import : dll.imports)
        EXPECT_TRUE(isSystemLibrary(import.library)) << import.library;
    expectNoCxxImport(dll);
}

TEST_P(DllExports, CarriesNoTimeStampAndTheDefaultImageBase) {
    expectNoTimeStampAndTheDefaultImageBase(dll);
}

#ifdef BRIMGATE_STRIPPED
TEST_P(DllExports, IsStripped) { expectStripped(dll); }
#endif

TEST_P(DllExports, AHostFindsEveryNameAndVrStatesIsZero) {
    const Fmi& fmi = GetParam().load();
    EXPECT_THAT(fmi.missing, IsEmpty());
    ASSERT_NE(fmi.vrStates, nullptr);
    EXPECT_EQ(*fmi.vrStates, 0u);
}

INSTANTIATE_TEST_SUITE_P(Libraries, DllExports,
                         ::testing::Values(Library{"Shipped", BRIMGATE_LIBRARY, shippedLibrary},
                                           Library{"Probe", BRIMGATE_PROBE_LIBRARY,
                                                   probeLibrary}),
                         ByLabel());

}  // namespace
