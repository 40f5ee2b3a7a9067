#include "runner/fmu/platform.h"

const char* fmi2Folder(Platform platform) {
    if (platform.architecture == Architecture::X86_64) {
        switch (platform.system) {
        case System::Darwin: return "darwin64";
        case System::Linux: return "linux64";
        case System::Windows: return "win64";
        }
    }
    switch (platform.system) {
    case System::Darwin: return "aarch64-darwin";
    case System::Linux: return "aarch64-linux";
    case System::Windows: return "aarch64-windows";
    }
    return "";
}

const char* librarySuffix(System system) {
    switch (system) {
    case System::Darwin: return ".dylib";
    case System::Linux: return ".so";
    case System::Windows: return ".dll";
    }
    return "";
}
