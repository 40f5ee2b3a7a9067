// The archive unpacker on arbitrary bytes read as a zip in memory, taking
// what a run takes of an FMU. Each input unpacks into the same scratch
// directory, which is emptied afterwards; the directory sits alone in a
// parent of its own, so an entry that escaped it would show there. Whatever
// the bytes: a one-line RunError or success, nothing but plain files and
// directories, each file one that was wanted, and no more than the limit.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reader_check.h"
#include "runner/fmu/archive.h"
#include "runner/fmu/fmu.h"
#include "runner/io/error.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t limit = 1 << 20;

struct Scratch {
    fs::path parent;
    fs::path directory;

    Scratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/brimgate-archive-fuzz.XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        READER_CHECK(mkdtemp(name.data()) != nullptr);
        parent = name.data();
        directory = parent / "unpacked";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(parent, ignored);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Scratch scratch;
    static const WantedEntries wanted = entriesARunReads();
    fs::create_directory(scratch.directory);
    try {
        unpackZip(std::string_view(reinterpret_cast<const char*>(data), size), scratch.directory, "fuzz.zip", wanted,
                  UnpackLimits{limit, nullptr});
    } catch (const RunError& error) {
        const std::string message = error.what();
        READER_CHECK(message.find_first_of(std::string_view("\n\r\0", 3)) == std::string::npos);
    }
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(scratch.directory)) {
        const fs::file_status status = entry.symlink_status();
        READER_CHECK(fs::is_regular_file(status) || fs::is_directory(status));
        if (!fs::is_regular_file(status))
            continue;
        total += entry.file_size();
        const std::string name = entry.path().lexically_relative(scratch.directory).generic_string();
        bool isWanted = false;
        for (const std::string& prefix : wanted)
            isWanted = isWanted || (prefix.back() == '/' ? name.starts_with(prefix) : name == prefix);
        READER_CHECK(isWanted);
    }
    READER_CHECK(total <= limit);
    fs::remove_all(scratch.directory);
    READER_CHECK(fs::is_empty(scratch.parent));
    return 0;
}
