/*
 * Unpacks a zip archive into the object's temporary directory, entry by entry in index order. The
 * constructor opens the archive, vets each name before touching the disk, makes the directories it
 * needs and leaves file contents to copyEntry. Each failure becomes a RunError and stops the
 * unpacking. The directory member exists before the constructor's body runs, so a throw from there
 * destroys it along with whatever was already unpacked.
 */
#include "archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string_view>

#include "error.h"

namespace {

// The archive is only read, so it is discarded rather than closed with zip_close, which would
// write changes back.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};

// Serves the case where zip_open fails and there is no archive to ask for its message. The text is
// copied out before zip_error_fini releases it.
std::string libzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// Only names whose every component stays below the directory are unpacked;
// nothing is ever created as a link, so such a name cannot escape it.
bool staysInside(std::string_view name) {
    // The empty name is refused first: front() here and back() in the constructor need a
    // character.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Components are compared whole: "a/../b" is refused at its second one, while "a/..b" passes.
    // After the last component start becomes size + 1, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return false;
        start = end + 1;
    }
    return true;
}

void copyEntry(zip_t* archive, zip_uint64_t index, const std::string& name,
               const std::filesystem::path& target, const std::string& zipPath) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw RunError("cannot read '" + name + "' in '" + zipPath + "': " + zip_strerror(archive));
    // With O_EXCL a second entry of the same name fails instead of overwriting the first.
    const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        throw RunError("cannot unpack '" + name + "' from '" + zipPath + "': " + systemError());
    char buffer[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
        if (got < 0) {
            // The descriptor has no owning object, so each throw below the open must be preceded
            // by a close.
            close(fd);
            throw RunError("cannot read '" + name + "' in '" + zipPath +
                           "': " + zip_file_strerror(entry.get()));
        }
        if (got == 0)
            break;
        // A write of fewer bytes than were read counts as a failure too; it is not resumed.
        if (write(fd, buffer, static_cast<size_t>(got)) != got) {
            // Taken before close, which may change errno.
            const std::string cause = systemError();
            close(fd);
            throw RunError("cannot unpack '" + name + "' from '" + zipPath + "': " + cause);
        }
    }
    // Some file systems report a failed write only at close, so its result decides whether the
    // file counts as unpacked.
    if (close(fd) != 0)
        throw RunError("cannot unpack '" + name + "' from '" + zipPath + "': " + systemError());
}

}  // namespace

ExtractedArchive::ExtractedArchive(const std::string& zipPath) {
    struct stat info;
    if (stat(zipPath.c_str(), &info) != 0)
        throw RunError("cannot open '" + zipPath + "': " + systemError());
    if (!S_ISREG(info.st_mode))
        throw RunError("cannot open '" + zipPath + "': not a regular file");

    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOZIP)
            throw RunError("'" + zipPath + "' is not a zip archive");
        throw RunError("cannot open '" + zipPath + "': " + libzipError(code));
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, 0);
        if (!raw)
            throw RunError("cannot read '" + zipPath + "': " + zip_strerror(archive.get()));
        const std::string name = raw;
        if (!staysInside(name))
            throw RunError("'" + zipPath + "' holds the entry '" + name +
                           "', which points outside the archive");
        const std::filesystem::path target = directory() / name;
        std::error_code error;
        // A trailing slash is how a zip archive marks a directory entry.
        if (name.back() == '/') {
            std::filesystem::create_directories(target, error);
        } else {
            // An archive need not list a directory before its files, or at all. Directories that
            // already exist are no error.
            std::filesystem::create_directories(target.parent_path(), error);
            if (!error)
                copyEntry(archive.get(), index, name, target, zipPath);
        }
        if (error)
            throw RunError("cannot unpack '" + name + "' from '" + zipPath + "': " + error.message());
    }
}
