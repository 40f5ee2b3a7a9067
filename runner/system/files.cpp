/*
 * Wraps POSIX and filesystem calls and turns their failures into a RunError or a returned result.
 * A ResultFile that is not a stream is written under a temporary name: the constructor creates it,
 * descriptor gives the handle to write to, and commit closes it and renames it onto the target. A
 * stream is opened only when descriptor is first called. systemError reads errno, so it has to
 * come before another call that can change it.
 */
#include "runner/system/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runner/io/error.h"

std::string systemError() { return std::strerror(errno); }

TemporaryDirectory::TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/brimgate-run.XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw RunError("cannot create a temporary directory in '" + pattern.substr(0, pattern.rfind('/')) +
                       "': " + systemError());
    path_ = name.data();
}

TemporaryDirectory::~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

ResultFile::ResultFile(Destination destination) : destination_(std::move(destination)) {
    if (destination_.stream)
        return;
    const std::filesystem::path target(destination_.path);
    // The temporary file shares the target's directory, so the rename in commit stays within one
    // file system and replaces the target in one step.
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    // ".NAME.XXXXXX", the name shortened as needed to stay a valid name.
    constexpr size_t room = NAME_MAX - std::char_traits<char>::length("..XXXXXX");
    const std::string name = target.filename().string();
    // The fixed parts take 8 characters; with NAME_MAX at 255, a 250-character name is cut to 247.
    std::string pattern = (directory / ("." + name.substr(0, room) + ".XXXXXX")).string();
    std::vector<char> temporary(pattern.begin(), pattern.end());
    temporary.push_back('\0');
    fd_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw RunError("cannot create '" + printable(path()) + "': " + systemError());
    temporary_ = temporary.data();
    // mkstemp makes the file private. A result replacing a file keeps that
    // file's permissions; a new one gets those umask gives any new file.
    mode_t mode = destination_.mode;
    if (!destination_.exists) {
        // umask can be read only by setting it, so the old value goes straight back. With a mask
        // of 022 a new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd_, mode);
}

ResultFile::~ResultFile() {
    // commit sets fd_ to -1, so a descriptor still open here means the result was not committed
    // and its temporary file has to go.
    if (fd_ >= 0) {
        close(fd_);
        if (!destination_.stream)
            unlink(temporary_.c_str());
    }
}

int ResultFile::descriptor() {
    // A file that is not a stream already has its descriptor from the constructor. For a stream
    // one open is tried, as each failure throws, EINTR included.
    while (fd_ < 0) {
        // A FIFO's opening waits for its reader; a signal ends the wait.
        fd_ = open(destination_.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0 && errno == EINTR)
            throw RunError("interrupted while opening '" + printable(path()) + "'");
        if (fd_ < 0)
            throw RunError("cannot open '" + printable(path()) + "': " + systemError());
    }
    return fd_;
}

void ResultFile::commit() {
    // close may report a write error that came late, so it is checked before the rename; if it
    // fails, the rename is skipped and an existing target keeps its content.
    const int closed = fd_ >= 0 ? close(fd_) : 0;
    fd_ = -1;
    if (closed != 0 || (!destination_.stream && rename(temporary_.c_str(), destination_.path.c_str()) != 0)) {
        const std::string cause = systemError();
        if (!destination_.stream)
            unlink(temporary_.c_str());
        throw RunError("cannot write '" + printable(path()) + "': " + cause);
    }
}

// write may take only a part: if 4 of 10 bytes go, the loop sends the other 6. Empty data succeeds
// without a call.
bool writeFully(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller's message.
            errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

void writeAll(int fd, std::string_view data, const std::string& destination) {
    if (!writeFully(fd, data))
        throw RunError("cannot write " + destination + ": " + systemError());
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

bool isDirectory(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_directory(path, ignored);
}

std::string notARegularFile(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return systemError();
    return S_ISREG(info.st_mode) ? std::string() : "not a regular file";
}

void makeDirectory(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directory(path, error);
    if (error || !std::filesystem::is_directory(path))
        throw RunError("cannot make the directory '" + path + "'" +
                       (error ? ": " + error.message() : std::string(": a file of that name is in the way")));
}

std::error_code makeDirectories(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return error;
}

// O_EXCL refuses a name already taken, even by a dangling link. A failed open throws nothing and
// leaves fd_ negative.
NewFile::NewFile(const std::filesystem::path& path)
    : fd_(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)) {}

NewFile::~NewFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool NewFile::close() {
    const int closed = ::close(fd_);
    // Cleared whatever close answered, so the destructor does not close the same number again.
    fd_ = -1;
    return closed == 0;
}

std::string readFile(const std::filesystem::path& path) {
    // Opening a directory for reading succeeds and only read fails, so it is refused here with a
    // clearer reason.
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw RunError("cannot open '" + path.string() + "': it is a directory");
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw RunError("cannot open '" + path.string() + "': " + systemError());
    std::string text;
    struct stat info;
    // The size is only a hint for reserve: the loop reads until the end, so a file that reports
    // size 0 is still read in full.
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
