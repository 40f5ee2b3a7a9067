// The DLL's face towards the Windows loader: the names it exports, the DLLs
// it imports, and what makes its bytes the same from build to build. The PE
// file is read directly, so the test depends on no tool's output format.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host.h"
#include "pe_interface.h"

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
    EXPECT_EQ(dll.machine, machineAmd64);
    EXPECT_EQ(dll.magic, pe32Plus);
    EXPECT_TRUE(dll.characteristics & fileIsDll);
    const std::string path = GetParam().path;
    EXPECT_EQ(dll.exportedName, path.substr(path.find_last_of("/\\") + 1));
}

TEST_P(DllExports, ExportsExactlyTheFmiFunctionsTheHooksAndVrStatesByPlainName) {
    std::vector<std::string> names;
    for (const Export& e : dll.exports)
        names.push_back(e.name);
    // In sorted order, as the loader's binary search needs them. Decorated
    // or C++ names, Model Exchange functions and internal ones would all
    // show here.
    EXPECT_THAT(names, ElementsAreArray(expectedExports()));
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
    for (const Import& import : dll.imports) {
        EXPECT_TRUE(isSystemLibrary(import.library)) << import.library;
        for (const std::string& function : import.functions)
            EXPECT_NE(function.rfind("_Z", 0), 0u) << function << " from " << import.library;
    }
}

// The linker would otherwise write the time of the link, and an image base
// derived from the output's path.
TEST_P(DllExports, CarriesNoTimeStampAndTheDefaultImageBase) {
    EXPECT_EQ(dll.timeStamp, 0u);
    EXPECT_EQ(dll.exportTimeStamp, 0u);
    EXPECT_EQ(dll.imageBase, uint64_t{0x180000000});
}

#ifdef BRIMGATE_STRIPPED
TEST_P(DllExports, IsStripped) {
    EXPECT_EQ(dll.symbolTable, 0u);
    EXPECT_EQ(dll.symbolCount, 0u);
    // Long section names such as those of debug information live in the
    // symbol table's strings and show as "/n".
    for (const Section& s : dll.sections)
        EXPECT_TRUE(s.name.rfind(".debug", 0) != 0 && s.name.rfind('/', 0) != 0) << s.name;
}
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
                         [](const auto& p) { return std::string(p.param.label); });

}  // namespace
