// Where an FMU keeps the binary for the platform the runner runs on: the
// folder under binaries/ that each FMI version names, and the suffix of a
// shared library there.
#ifndef BRIMGATE_RUNNER_FMU_PLATFORM_H
#define BRIMGATE_RUNNER_FMU_PLATFORM_H

#include <filesystem>
#include <string>

enum class Os { Linux, Windows, Darwin };
enum class Arch { X86_64, Aarch64 };

struct Platform {
    Os os;
    Arch arch;
};

// The platform this program is built for; the build stops on one whose
// binaries no FMI version names here.
#if defined(__x86_64__) || defined(_M_X64)
#define BRIMGATE_RUNNER_ARCH Arch::X86_64
#elif defined(__aarch64__) || defined(_M_ARM64)
#define BRIMGATE_RUNNER_ARCH Arch::Aarch64
#else
#error "brimgate-run knows the FMU binaries of x86_64 and aarch64 only"
#endif
#if defined(__APPLE__)
#define BRIMGATE_RUNNER_OS Os::Darwin
#elif defined(_WIN32)
#define BRIMGATE_RUNNER_OS Os::Windows
#elif defined(__linux__)
#define BRIMGATE_RUNNER_OS Os::Linux
#else
#error "brimgate-run knows the FMU binaries of Linux, Windows and Darwin only"
#endif
inline constexpr Platform thisPlatform{BRIMGATE_RUNNER_OS, BRIMGATE_RUNNER_ARCH};
#undef BRIMGATE_RUNNER_ARCH
#undef BRIMGATE_RUNNER_OS

// FMI 2.0 names 64-bit x86 linux64, win64 and darwin64, and for any other
// platform takes FMI 3.0's tuple, as its text says.
const char* fmi2PlatformFolder(Platform platform);
// FMI 3.0's platform tuple, <arch>-<sys>: x86_64-linux, aarch64-darwin, ...
const char* fmi3PlatformFolder(Platform platform);
// ".so", ".dll" or ".dylib".
const char* librarySuffix(Os os);

// binaries/<folder>/<modelIdentifier> with this platform's suffix, in the
// unpacked FMU in `fmuDirectory`; RunError "the FMU has no
// binaries/<folder>/<file>" when it is not there.
std::filesystem::path binaryOf(const std::filesystem::path& fmuDirectory, const char* folder,
                               const std::string& modelIdentifier);
// "binaries/<folder>/<file>", as messages name a binary.
std::string binaryLabel(const std::filesystem::path& file);

#endif
