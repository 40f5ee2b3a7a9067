// Files the runner creates: a scratch directory that disappears with
// everything in it, and result files that appear under their name only once
// they are complete.
#ifndef BRIMGATE_RUNNER_FILES_H
#define BRIMGATE_RUNNER_FILES_H

#include <filesystem>
#include <string>
#include <string_view>

class TemporaryDirectory {
public:
    TemporaryDirectory();  // a fresh directory under $TMPDIR (or /tmp)
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Reserves a hidden temporary file beside `path` at once, so that an
// unwritable destination is reported before the run; it is written as the
// run goes, and commit() renames it to `path`. Destroyed uncommitted, it
// leaves nothing behind.
class ResultFile {
public:
    explicit ResultFile(std::string path);
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    const std::string& path() const { return path_; }
    int descriptor() const { return fd_; }
    void commit();

private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

// All of `data` to the descriptor; RunError naming `destination` otherwise.
void writeAll(int fd, std::string_view data, const std::string& destination);

// The whole content of a file; RunError when it cannot be read.
std::string readFile(const std::filesystem::path& path);

#endif
