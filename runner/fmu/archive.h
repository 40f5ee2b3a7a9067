// An FMU unpacked for the run: the archive's entries that the run reads,
// under a temporary directory that is removed, with them, when the object
// goes.
#ifndef BRIMGATE_RUNNER_FMU_ARCHIVE_H
#define BRIMGATE_RUNNER_FMU_ARCHIVE_H

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "runner/system/files.h"

// A small archive can hold an entry of many gigabytes; unpacking stops at
// this many bytes in all unless the caller allows more.
constexpr std::uint64_t defaultMaxUnpackedSize = std::uint64_t(1) << 30;

struct UnpackLimits {
    std::uint64_t maxUnpackedSize = defaultMaxUnpackedSize;
    // Set (to a signal's number) by the caller's signal handler: unpacking
    // stops within one block.
    const std::atomic<int>* interrupted = nullptr;
};

// The entries a caller reads: a name ending in '/' stands for that folder
// and everything below it, any other for the one entry of that name.
using WantedEntries = std::vector<std::string>;

// Unpacks the wanted entries of the zip archive `zip` into `directory`,
// which must exist; the limit counts what is unpacked. `label` names the
// archive in messages. Every entry's name is checked first, wanted or not:
// RunError, naming the entry, when one is unreadable or would land outside
// the directory (an absolute name or a ".." component), before anything is
// written; and when a wanted entry cannot be written or would take the total
// past the limit, or when interrupted.
void unpackZip(std::string_view zip, const std::filesystem::path& directory, const std::string& label,
               const WantedEntries& wanted, const UnpackLimits& limits);

class ExtractedArchive {
public:
    // As unpackZip, and RunError when the file is missing or not a zip
    // archive.
    ExtractedArchive(const std::string& zipPath, const WantedEntries& wanted, const UnpackLimits& limits = {});

    const std::filesystem::path& directory() const { return directory_.path(); }

private:
    TemporaryDirectory directory_;
};

#endif
