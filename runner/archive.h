// An FMU unpacked for the run: the archive's entries under a temporary
// directory that is removed, with them, when the object goes.
#ifndef BRIMGATE_RUNNER_ARCHIVE_H
#define BRIMGATE_RUNNER_ARCHIVE_H

#include <filesystem>
#include <string>

#include "files.h"

class ExtractedArchive {
public:
    // RunError when the file is missing or not a zip archive, or when an
    // entry is unreadable or would land outside the directory (an absolute
    // name or a ".." component).
    explicit ExtractedArchive(const std::string& zipPath);

    const std::filesystem::path& directory() const { return directory_.path(); }

private:
    TemporaryDirectory directory_;
};

#endif
