// The binaries' folder of each platform, as each FMI version names it.
#include "runner/fmu/platform.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A platform and the exact strings expected for it.
struct FolderCase {
    Platform platform;
    const char* fmi2;
    const char* fmi3;
    const char* suffix;
};

// FMI 2.0 names 64-bit x86 only; for the rest its text takes FMI 3.0's tuples.
constexpr FolderCase folderCases[] = {
    {{Os::Linux, Arch::X86_64}, "linux64", "x86_64-linux", ".so"},
    {{Os::Windows, Arch::X86_64}, "win64", "x86_64-windows", ".dll"},
    {{Os::Darwin, Arch::X86_64}, "darwin64", "x86_64-darwin", ".dylib"},
    {{Os::Linux, Arch::Aarch64}, "aarch64-linux", "aarch64-linux", ".so"},
    {{Os::Windows, Arch::Aarch64}, "aarch64-windows", "aarch64-windows", ".dll"},
    {{Os::Darwin, Arch::Aarch64}, "aarch64-darwin", "aarch64-darwin", ".dylib"},
};

TEST(PlatformFolder, EachVersionNamesEachPlatformsFolder) {
    for (const FolderCase& c : folderCases) {
        // Wrapped in std::string because EXPECT_EQ on two C strings compares their addresses. The
        // FMI 3.0 tuple is printed on failure since it differs in each row, while a suffix such as
        // ".so" appears twice.
        EXPECT_EQ(std::string(fmi2PlatformFolder(c.platform)), c.fmi2) << c.fmi3;
        EXPECT_EQ(std::string(fmi3PlatformFolder(c.platform)), c.fmi3);
        EXPECT_EQ(std::string(librarySuffix(c.platform.os)), c.suffix) << c.fmi3;
    }
}

// Checks the choice that the header's macros make for thisPlatform, which the table above does not
// reach because it passes its platforms explicitly. The folder expected depends on the
// architecture compiled for; a build for another system skips the test.
TEST(PlatformFolder, ThisBuildIsLinuxOnX86_64OrAarch64) {
#if defined(__linux__) && defined(__x86_64__)
    EXPECT_EQ(std::string(fmi2PlatformFolder(thisPlatform)), "linux64");
    EXPECT_EQ(std::string(fmi3PlatformFolder(thisPlatform)), "x86_64-linux");
#elif defined(__linux__) && defined(__aarch64__)
    EXPECT_EQ(std::string(fmi2PlatformFolder(thisPlatform)), "aarch64-linux");
    EXPECT_EQ(std::string(fmi3PlatformFolder(thisPlatform)), "aarch64-linux");
#else
    GTEST_SKIP() << "the runner is built and tested on Linux";
#endif
}

}  // namespace
