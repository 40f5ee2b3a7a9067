// The platform's dynamic loader as a host meets it: dlopen and dlsym, or
// LoadLibrary and GetProcAddress on Windows.
#ifndef BRIMGATE_TESTS_DYNAMIC_LIBRARY_H
#define BRIMGATE_TESTS_DYNAMIC_LIBRARY_H

#include <string>

// The library at the path, loaded with its names bound at once and kept
// out of the global scope; null, with the loader's reason in `error`, when
// it cannot be loaded.
void* openLibrary(const char* path, std::string& error);

// The address of an exported function or object, null when not exported.
void* findSymbol(void* library, const char* name);

// What a lookup in the running program finds by name: the global scope of
// an ELF process, the program's own export table on Windows.
void* findInProgram(const char* name);

#endif
