/*
 * Indexes fixed tables by the values of Os and Arch to get a folder name and a library suffix, and
 * joins them into the path of an FMU's binary. The tables follow the order of the enumerators in
 * the header, so one added or moved there needs the same change here.
 */
#include "runner/fmu/platform.h"

#include "runner/io/error.h"
#include "runner/system/files.h"

namespace {

// By Os, then by Arch.
constexpr const char* tuples[][2] = {
    {"x86_64-linux", "aarch64-linux"},
    {"x86_64-windows", "aarch64-windows"},
    {"x86_64-darwin", "aarch64-darwin"},
};
constexpr const char* fmi2X86_64[] = {"linux64", "win64", "darwin64"};  // by Os

}  // namespace

const char* fmi3PlatformFolder(Platform platform) {
    return tuples[static_cast<int>(platform.os)][static_cast<int>(platform.arch)];
}

const char* fmi2PlatformFolder(Platform platform) {
    return platform.arch == Arch::X86_64 ? fmi2X86_64[static_cast<int>(platform.os)] : fmi3PlatformFolder(platform);
}

const char* librarySuffix(Os os) {
    constexpr const char* suffixes[] = {".so", ".dll", ".dylib"};  // by Os
    return suffixes[static_cast<int>(os)];
}

std::filesystem::path binaryOf(const std::filesystem::path& fmuDirectory, const char* folder,
                               const std::string& modelIdentifier) {
    // The folder is the caller's choice, but the suffix is that of this build's platform.
    std::filesystem::path file = fmuDirectory / "binaries" / folder / (modelIdentifier + librarySuffix(thisPlatform.os));
    if (!isRegularFile(file))
        throw RunError("the FMU has no " + binaryLabel(file));
    return file;
}

std::string binaryLabel(const std::filesystem::path& file) {
    // Keeps the last three parts of the path: /tmp/x/binaries/win64/m.dll gives
    // "binaries/win64/m.dll".
    return file.parent_path().parent_path().filename().string() + "/" + file.parent_path().filename().string() +
           "/" + file.filename().string();
}
