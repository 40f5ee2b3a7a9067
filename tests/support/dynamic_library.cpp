/*
 * Wraps the platform's loader in three free functions, with one set for Windows and one for the
 * rest, and builds LoadedLibrary on them free of platform checks. Call open() first, since find()
 * searches the handle it stored; both append their failures to one list, from which report()
 * prints the first.
 */
#include "dynamic_library.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

void* openLibrary(const char* path, std::string& error) {
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        // Read at once, because a later system call may overwrite the thread's error code.
        const DWORD code = GetLastError();
        char text[512] = "";
        // No arguments are supplied, so inserts such as %1 must stay unexpanded; if this fails,
        // the code still identifies the error.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       0, text, sizeof text, nullptr);
        error = "LoadLibrary: error " + std::to_string(code) + ": " + text;
    }
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* findInProgram(const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), name));
}

#else

#include <dlfcn.h>

void* openLibrary(const char* path, std::string& error) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        error = std::string("dlopen: ") + dlerror();
    return library;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }

void* findInProgram(const char* name) { return dlsym(RTLD_DEFAULT, name); }

#endif

const char* libraryUnderTest(const char* built) {
    const char* path = std::getenv("BRIMGATE_LIBRARY");
    // A variable set to an empty string counts as unset.
    return path && *path ? path : built;
}

bool LoadedLibrary::open(const char* path) {
    std::string error;
    handle = openLibrary(path, error);
    if (!handle)
        missing.push_back(error);
    return handle != nullptr;
}

void* LoadedLibrary::find(const char* name) {
    void* symbol = findSymbol(handle, name);
    if (!symbol)
        missing.emplace_back(name);
    return symbol;
}

void LoadedLibrary::report(const char* path) const {
    // After a failed open() the front entry is the loader's reason, ahead of any names.
    if (!missing.empty())
        fprintf(stderr, "%s: %s\n", path, missing.front().c_str());
}
