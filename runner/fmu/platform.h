// The platforms the runner is built for, and where an FMU keeps each one's
// binary: the machine's system and processor, as its compiler says them,
// and the folder under binaries/ that is theirs.
#ifndef BRIMGATE_RUNNER_FMU_PLATFORM_H
#define BRIMGATE_RUNNER_FMU_PLATFORM_H

enum class System { Darwin, Linux, Windows };
enum class Architecture { X86_64, Aarch64 };

struct Platform {
    System system;
    Architecture architecture;
};

// The machine this runner is built for. A machine of another kind stops the
// build: the runner would look for its binaries in no FMU's folder, or in
// another platform's.
#if defined(__APPLE__)
constexpr System thisSystem = System::Darwin;
#elif defined(_WIN32)
constexpr System thisSystem = System::Windows;
#elif defined(__linux__)
constexpr System thisSystem = System::Linux;
#else
#error "brimgate-run knows no FMU platform folder for this operating system"
#endif
#if defined(__x86_64__) || defined(_M_X64)
constexpr Architecture thisArchitecture = Architecture::X86_64;
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr Architecture thisArchitecture = Architecture::Aarch64;
#else
#error "brimgate-run knows no FMU platform folder for this processor"
#endif
constexpr Platform thisPlatform = {thisSystem, thisArchitecture};

// The folder under binaries/ of a platform's binary in an FMI 2.0 FMU:
// the standard's own names for 64-bit x86 (darwin64, linux64, win64), FMI
// 3.0's platform tuples for the others (aarch64-linux, aarch64-darwin),
// which the FMI 2.0 standard names for any platform it has no name of its
// own for.
const char* fmi2Folder(Platform platform);

// The file name suffix of a system's shared libraries: ".so", ...
const char* librarySuffix(System system);

#endif
