// A shared library loaded into the process: an FMU's binary.
#ifndef BRIMGATE_RUNNER_SYSTEM_LIBRARY_H
#define BRIMGATE_RUNNER_SYSTEM_LIBRARY_H

#include <filesystem>
#include <string>

class SharedLibrary {
public:
    // Loads `file` with all its symbols bound at once and none of them
    // shared with what is loaded later. RunError "cannot load <label>: <the
    // loader's reason>" when it cannot be loaded.
    SharedLibrary(const std::filesystem::path& file, const std::string& label);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address the library exports as `name`, or null.
    void* symbol(const char* name) const;

private:
    void* handle_;
};

#endif
