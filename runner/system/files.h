// The runner's files, through the operating system's calls, which only
// system/ makes: a scratch directory that disappears with everything in it,
// result files that appear under their name only once they are complete,
// files read whole, and the files and folders of an unpacked archive.
#ifndef BRIMGATE_RUNNER_SYSTEM_FILES_H
#define BRIMGATE_RUNNER_SYSTEM_FILES_H

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "runner/system/destination.h"

// The text of errno's current value, for messages about files.
std::string systemError();

// The descriptor of standard output.
inline constexpr int standardOutput = 1;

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

// A result file, written as the run goes. For a regular file or a new name,
// a hidden temporary file beside it is reserved at once (so that an
// unwritable destination is reported before the run), and commit() renames
// it over the name; destroyed uncommitted, it leaves nothing behind. A
// character device or a FIFO is written in place, opened when first
// written to (so that a pipe's reader may come later).
class ResultFile {
public:
    explicit ResultFile(Destination destination);
    explicit ResultFile(const std::string& path) : ResultFile(destinationOf(path)) {}
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    const std::string& path() const { return destination_.given; }
    // RunError when a stream cannot be opened or its opening is interrupted.
    int descriptor();
    void commit();

private:
    Destination destination_;
    std::string temporary_;
    int fd_ = -1;
};

// All of `data` to the descriptor, what a short write leaves (a disk that
// fills up) tried again; false when a write fails, with errno saying why:
// ENOSPC for one that takes nothing, so that no older errno is told.
bool writeFully(int fd, std::string_view data);

// writeFully, or RunError naming `destination` and the cause.
void writeAll(int fd, std::string_view data, const std::string& destination);

// The whole content of a file; RunError when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Whether `path` names a regular file, links followed.
bool isRegularFile(const std::filesystem::path& path);
// Whether `path` names a directory, links followed.
bool isDirectory(const std::filesystem::path& path);
// Why `path` cannot be opened as a regular file (the system's reason, or
// "not a regular file"); empty when it can.
std::string notARegularFile(const std::string& path);

// The directory `path`, made if missing; RunError when it cannot be made or
// a file of that name is in the way.
void makeDirectory(const std::string& path);
// `path` and every directory above it that is missing; the error, if any.
std::error_code makeDirectories(const std::filesystem::path& path);

// A file created for writing, never over an existing name nor through a
// link (0644 before umask), and closed when the object goes. Each call
// says whether it worked, with errno saying why not.
class NewFile {
public:
    explicit NewFile(const std::filesystem::path& path);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool created() const { return fd_ >= 0; }
    bool write(std::string_view data) { return writeFully(fd_, data); }
    bool close();

private:
    int fd_;
};

#endif
