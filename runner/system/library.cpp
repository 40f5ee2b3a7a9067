/*
 * Holds one dlopen handle from construction to destruction, so addresses from symbol() must not be
 * used after the object is gone.
 */
#include "runner/system/library.h"

#include <dlfcn.h>

#include "runner/io/error.h"

SharedLibrary::SharedLibrary(const std::filesystem::path& file, const std::string& label)
    : handle_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) {
        // dlerror() clears the message it returns, hence the single call.
        const char* why = dlerror();
        throw RunError("cannot load " + label + ": " + (why ? why : "(null)"));
    }
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }
