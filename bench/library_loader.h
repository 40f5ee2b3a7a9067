// A brimgate.so of either FMI version opened with dlopen and its functions
// found with dlsym, as the benchmarks and their floors reach them. What goes
// wrong is told on stderr under the program's name; every lookup is made, so
// that all missing names are told at once, and found() says whether all went
// well.
#ifndef BRIMGATE_BENCH_LIBRARY_LOADER_H
#define BRIMGATE_BENCH_LIBRARY_LOADER_H

#include <dlfcn.h>

#include <cstdio>

class LibraryLoader {
public:
    LibraryLoader(const char* program, const char* path)
        : program_(program), handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_)
            std::fprintf(stderr, "%s: %s\n", program_, dlerror());
    }

    // A null handle would make dlsym search the whole process: a library
    // that did not open finds nothing.
    template <typename Function>
    void find(Function*& function, const char* name) {
        function = handle_ ? reinterpret_cast<Function*>(dlsym(handle_, name)) : nullptr;
        if (!function && handle_)
            std::fprintf(stderr, "%s: %s not found\n", program_, name);
        found_ = found_ && function;
    }

    // True when the library was opened and every name looked up was found.
    bool found() const { return handle_ && found_; }

private:
    const char* program_;
    void* handle_;  // never closed: the functions found stay in use to the end
    bool found_ = true;
};

#endif
