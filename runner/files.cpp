/*
 * Wraps the POSIX file calls so that a failure becomes a RunError with errno's text. A ResultFile
 * is written through descriptor() under a temporary name and takes its real name in commit(),
 * which is to be called once; without it the destructor removes the temporary file.
 */
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "error.h"

std::string systemError() { return std::strerror(errno); }

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brimgate-run.XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a
    // NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw RunError("cannot create a temporary directory in '" + pattern.substr(0, pattern.rfind('/')) +
                       "': " + systemError());
    path_ = name.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    // The error_code form reports a failed removal without throwing, as a destructor must.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ResultFile::ResultFile(std::string path) : path_(std::move(path)) {
    const std::filesystem::path target(path_);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    // In the target's own directory, so that the rename in commit() stays within one file system:
    // "out/a.csv" gives "out/.a.csv.XXXXXX".
    std::string pattern = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        throw RunError("cannot create '" + path_ + "': " + systemError());
    temporary_ = name.data();
    // mkstemp makes the file private; a result gets the usual permissions.
    const mode_t mask = umask(0);
    // umask can be read only by setting it, so the old mask is put back at once; a mask of 022
    // gives the file 0666 & ~022 = 0644.
    umask(mask);
    fchmod(fd_, 0666 & ~mask);
}

ResultFile::~ResultFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void ResultFile::commit() {
    const int closed = close(fd_);
    // Given up before anything can throw, so the destructor does not close the number a second
    // time.
    fd_ = -1;
    if (closed != 0 || rename(temporary_.c_str(), path_.c_str()) != 0) {
        // Taken before unlink, which may change errno.
        const std::string cause = systemError();
        unlink(temporary_.c_str());
        throw RunError("cannot write '" + path_ + "': " + cause);
    }
}

void writeAll(int fd, std::string_view data, const std::string& destination) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw RunError("cannot write " + destination + ": " + systemError());
        data.remove_prefix(static_cast<size_t>(written));
    }
}

std::string readFile(const std::filesystem::path& path) {
    std::error_code ignored;
    // A directory can be opened read-only and would fail only at the read, so it is caught first.
    if (std::filesystem::is_directory(path, ignored))
        throw RunError("cannot open '" + path.string() + "': it is a directory");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RunError("cannot open '" + path.string() + "': " + systemError());
    std::string text;
    struct stat info;
    // The size is only a hint that saves regrowth; the loop reads to the end of the file whatever
    // it says.
    if (fstat(fd, &info) == 0 && info.st_size > 0)
        text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const std::string cause = systemError();
            close(fd);
            throw RunError("cannot read '" + path.string() + "': " + cause);
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return text;
}
