/*
 * Turns a zip archive, given as bytes in memory or as a path, into files below a directory. Both
 * entry points open it with libzip, turn a failed open into a RunError and hand the archive to one
 * Unpacker, which walks the entries twice: first to check the names, then to write what is wanted.
 * The current name and the byte total are shared state of the Unpacker, so check must run before
 * the steps that use the name, and the limit spans the whole archive rather than one file.
 */
#include "runner/fmu/archive.h"

#include <zip.h>

#include <memory>

#include "runner/io/error.h"
#include "runner/system/files.h"

namespace {

// zip_discard closes the archive without writing anything back and releases the source it was
// opened from.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Finishes the error as well as reading it: the text is copied first because zip_error_fini may
// free it. The caller must not finish the same error again.
std::string libzipError(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::string libzipError(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    return libzipError(&error);
}

// Only names whose every component stays below the directory are unpacked;
// nothing is ever created as a link, so such a name cannot escape it.
bool staysInside(std::string_view name) {
    // A backslash is refused because Windows takes it for a separator, while the split below knows
    // only '/'.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos)
        return false;
    size_t start = 0;
    // Splits at each '/': 'a/../b' gives 'a', then '..', which refuses the name. 'a..b' passes, as
    // only a whole component equal to '..' counts.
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

class Unpacker {
public:
    Unpacker(zip_t* archive, const std::filesystem::path& directory, const std::string& label,
             const WantedEntries& wanted, const UnpackLimits& limits)
        : archive_(archive), directory_(directory), label_(label), wanted_(wanted), limits_(limits) {}

    // Every name is checked before the first byte is written: a hostile
    // entry, wherever it sits, refuses the archive with nothing unpacked.
    void run() {
        const zip_int64_t count = zip_get_num_entries(archive_, 0);
        for (zip_int64_t i = 0; i < count; ++i)
            check(static_cast<zip_uint64_t>(i));
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            // Sets name_ for this entry again; the first pass left it at the archive's last one.
            check(index);
            if (isWanted())
                unpack(index);
        }
    }

private:
    void check(zip_uint64_t index) {
        const char* raw = zip_get_name(archive_, index, 0);
        if (!raw)
            throw RunError("cannot read '" + label_ + "': " + zip_strerror(archive_));
        // Stored before the two checks below, since both put name_ in their messages.
        name_ = raw;
        checkInterrupt();
        if (!staysInside(name_))
            throw RunError("'" + label_ + "' holds the entry '" + printable(name_) +
                           "', which points outside the archive");
    }

    bool isWanted() const {
        for (const std::string& wanted : wanted_) {
            // 'resources/' takes 'resources/a.txt' but not 'resources2/a.txt'; 'resources' without
            // the slash takes only an entry of exactly that name.
            const bool folder = !wanted.empty() && wanted.back() == '/';
            if (folder ? name_.starts_with(wanted) : name_ == wanted)
                return true;
        }
        return false;
    }

    void unpack(zip_uint64_t index) {
        const std::filesystem::path target = directory_ / name_;
        // back() needs a name that isn't empty, which check has ensured.
        const bool folder = name_.back() == '/';
        // A file's parent folders are made here because an archive may hold 'a/b.txt' without an
        // entry for 'a/'.
        if (const std::error_code error = makeDirectories(folder ? target : target.parent_path()))
            fail(error.message());
        if (!folder)
            copy(index, target);
    }

    [[noreturn]] void fail(const std::string& cause) const {
        throw RunError("cannot unpack '" + printable(name_) + "' from '" + label_ + "': " + cause);
    }

    void checkInterrupt() const {
        if (limits_.interrupted && limits_.interrupted->load() != 0)
            throw RunError("interrupted while unpacking '" + printable(name_) + "' from '" + label_ + "'");
    }

    void checkSize(zip_uint64_t more) const {
        // Subtracting avoids the overflow that written_ + more could have with a huge declared
        // size; written_ stays within the limit, so the difference can't wrap. With a limit of 100
        // and 70 written, 30 more pass and 31 fail.
        if (more > limits_.maxUnpackedSize - written_)
            fail("the archive unpacks to more than " + std::to_string(limits_.maxUnpackedSize) +
                 " bytes (see --max-unpacked-size)");
    }

    void copy(zip_uint64_t index, const std::filesystem::path& target) {
        // The declared size refuses an oversized entry before any of it is
        // written; the bytes actually read are what counts.
        zip_stat_t declared;
        // Without a size that libzip marks as valid, the entry is still read, and the check in the
        // loop alone holds the limit.
        if (zip_stat_index(archive_, index, 0, &declared) == 0 && (declared.valid & ZIP_STAT_SIZE))
            checkSize(declared.size);
        std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive_, index, 0));
        if (!entry)
            throw RunError("cannot read '" + printable(name_) + "' in '" + label_ + "': " + zip_strerror(archive_));
        NewFile file(target);
        if (!file.created())
            fail(systemError());
        char buffer[1 << 16];
        for (;;) {
            checkInterrupt();
            const zip_int64_t got = zip_fread(entry.get(), buffer, sizeof buffer);
            if (got < 0)
                throw RunError("cannot read '" + printable(name_) + "' in '" + label_ +
                               "': " + zip_file_strerror(entry.get()));
            if (got == 0)
                break;
            // Comes before the write, so a block that would pass the limit doesn't reach the file.
            checkSize(static_cast<zip_uint64_t>(got));
            if (!file.write(std::string_view(buffer, static_cast<size_t>(got))))
                fail(systemError());
            written_ += static_cast<zip_uint64_t>(got);
        }
        // Closing can fail too, and the entry counts as unpacked only once it has succeeded.
        if (!file.close())
            fail(systemError());
    }

    zip_t* archive_;
    const std::filesystem::path& directory_;
    const std::string& label_;
    const WantedEntries& wanted_;
    const UnpackLimits& limits_;
    std::string name_;  // of the entry being checked or unpacked
    zip_uint64_t written_ = 0;
};

}  // namespace

void unpackZip(std::string_view zip, const std::filesystem::path& directory, const std::string& label,
               const WantedEntries& wanted, const UnpackLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes with the caller: libzip reads them in place, so they must outlive the
    // archive.
    zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
    if (!source)
        throw RunError("cannot read '" + label + "': " + libzipError(&error));
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // A successful open hands the source to the archive; after a failed one it is still ours
        // to free.
        zip_source_free(source);
        if (zip_error_code_zip(&error) == ZIP_ER_NOZIP) {
            zip_error_fini(&error);
            throw RunError("'" + label + "' is not a zip archive");
        }
        throw RunError("cannot open '" + label + "': " + libzipError(&error));
    }
    zip_error_fini(&error);
    Unpacker(archive.get(), directory, label, wanted, limits).run();
}

ExtractedArchive::ExtractedArchive(const std::string& zipPath, const WantedEntries& wanted,
                                   const UnpackLimits& limits) {
    if (const std::string why = notARegularFile(zipPath); !why.empty())
        throw RunError("cannot open '" + zipPath + "': " + why);

    int code = 0;
    Archive archive(zip_open(zipPath.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        if (code == ZIP_ER_NOZIP)
            throw RunError("'" + zipPath + "' is not a zip archive");
        throw RunError("cannot open '" + zipPath + "': " + libzipError(code));
    }
    // If this throws, directory_ is already constructed and so is destroyed, taking the partly
    // unpacked files with it.
    Unpacker(archive.get(), directory(), zipPath, wanted, limits).run();
}
