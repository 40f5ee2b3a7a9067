// The folder the runner looks for an FMI 2.0 FMU's binary in, for every
// platform it knows. (The program's tests run it, under qemu too, on FMUs
// with their machine's folder alone.)
#include <gtest/gtest.h>

#include "runner/fmu/platform.h"

namespace {

// x86-64 has the standard's own folders; ARM has FMI 3.0's platform
// tuples, never an x86 folder, which would hold another processor's code.
TEST(Platform, EachHasItsOwnFmi2Folder) {
    struct Case {
        Platform platform;
        const char* folder;
        const char* suffix;
    };
    const Case cases[] = {
        {{System::Linux, Architecture::X86_64}, "linux64", ".so"},
        {{System::Linux, Architecture::Aarch64}, "aarch64-linux", ".so"},
        {{System::Darwin, Architecture::X86_64}, "darwin64", ".dylib"},
        {{System::Darwin, Architecture::Aarch64}, "aarch64-darwin", ".dylib"},
        {{System::Windows, Architecture::X86_64}, "win64", ".dll"},
        {{System::Windows, Architecture::Aarch64}, "aarch64-windows", ".dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_STREQ(fmi2Folder(c.platform), c.folder);
        EXPECT_STREQ(librarySuffix(c.platform.system), c.suffix);
    }
}

}  // namespace
