// The FMI 3.0 DLL's face towards the Windows loader: exactly the 75
// functions of fmi3Functions.h by plain name, imports from KERNEL32.dll and
// msvcrt.dll only, and no time stamp or path in its bytes.
#include <algorithm>
#include <string>
#include <vector>

#include "fmi3_host.h"
#include "pe_exports.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

using namespace pe;

std::vector<std::string> expectedExports() {
    std::vector<std::string> names = {
#define BRIMGATE_FMI3_NAME(name) #name,
        BRIMGATE_FMI3_FUNCTIONS(BRIMGATE_FMI3_NAME)
#undef BRIMGATE_FMI3_NAME
    };
    std::sort(names.begin(), names.end());
    return names;
}

class Fmi3DllExports : public ::testing::Test {
protected:
    void SetUp() override {
        dll = readDllInterface(BRIMGATE_FMI3_LIBRARY);
        ASSERT_EQ(dll.error, "") << BRIMGATE_FMI3_LIBRARY;
    }

    DllInterface dll;
};

TEST_F(Fmi3DllExports, IsA64BitX86DllNamedAfterTheModel) {
    expectA64BitX86DllNamed(dll, "brimgate.dll");
}

TEST_F(Fmi3DllExports, ExportsExactlyTheStandardsFunctionsByPlainName) {
    const std::vector<std::string> names = exportedNames(dll);
    // In sorted order, as the loader's binary search needs them.
    EXPECT_THAT(names, ElementsAreArray(expectedExports()));
    EXPECT_EQ(names.size(), 75u);
    EXPECT_EQ(dll.addressCount, dll.exports.size()) << "exports reached only by ordinal";
}

TEST_F(Fmi3DllExports, EveryExportIsCode) {
    for (const Export& e : dll.exports) {
        EXPECT_FALSE(e.forwarded) << e.name;
        EXPECT_TRUE(e.sectionFlags & sectionExecutes) << e.name;
    }
}

// No libstdc++, libgcc or winpthread DLL: a host loads the DLL from the
// unpacked FMU with nothing beside it.
TEST_F(Fmi3DllExports, ImportsFromKernel32AndMsvcrtOnly) {
    std::vector<std::string> libraries;
    for (const Import& import : dll.imports)
        libraries.push_back(lowercase(import.library));
    expectNoCxxImport(dll);
    EXPECT_THAT(libraries, UnorderedElementsAre("kernel32.dll", "msvcrt.dll"));
}

TEST_F(Fmi3DllExports, CarriesNoTimeStampAndTheDefaultImageBase) {
    expectNoTimeStampAndTheDefaultImageBase(dll);
}

#ifdef BRIMGATE_STRIPPED
TEST_F(Fmi3DllExports, IsStripped) { expectStripped(dll); }
#endif

TEST_F(Fmi3DllExports, AHostFindsEveryName) { EXPECT_THAT(fmi3Library().missing, IsEmpty()); }

}  // namespace
