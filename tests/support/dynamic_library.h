// The platform's dynamic loader as a host meets it: dlopen and dlsym, or
// LoadLibrary and GetProcAddress on Windows.
#ifndef BRIMGATE_TESTS_DYNAMIC_LIBRARY_H
#define BRIMGATE_TESTS_DYNAMIC_LIBRARY_H

#include <string>
#include <vector>

// The library at the path, loaded with its names bound at once and kept
// out of the global scope; null, with the loader's reason in `error`, when
// it cannot be loaded.
void* openLibrary(const char* path, std::string& error);

// The address of an exported function or object, null when not exported.
void* findSymbol(void* library, const char* name);

// What a lookup in the running program finds by name: the global scope of
// an ELF process, the program's own export table on Windows.
void* findInProgram(const char* name);

// The library under test: the file BRIMGATE_LIBRARY names in the
// environment when set (a copy a host built from the sources, say), else
// the one this build made.
const char* libraryUnderTest(const char* built);

// A loaded library whose names a host looks up one by one, each one it does
// not find noted: the base of each layer's table of functions.
struct LoadedLibrary {
    void* handle = nullptr;
    std::vector<std::string> missing;  // the loader's reason, or the names not found

    // False, with the loader's reason noted, when the library cannot load.
    bool open(const char* path);
    void* find(const char* name);
    // Says the first fault once, before a test trips over a function not
    // found.
    void report(const char* path) const;
};

// Looks up the function `name` of a LoadedLibrary into its field of that
// name, whose type is name##TYPE.
#define BRIMGATE_RESOLVE_FUNCTION(library, name) \
    (library).name = reinterpret_cast<name##TYPE*>((library).find(#name))

#endif
