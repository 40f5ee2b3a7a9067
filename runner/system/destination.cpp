#include "runner/system/destination.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "runner/io/error.h"
#include "runner/system/files.h"

namespace {

constexpr int maxLinks = 40;  // as the kernel allows in one lookup

[[noreturn]] void refuse(const std::string& given, const std::string& why) {
    throw RunError("cannot write '" + printable(given) + "': " + why);
}

std::string linkText(const std::string& path, const std::string& given) {
    std::vector<char> text(256);
    for (;;) {
        const ssize_t length = readlink(path.c_str(), text.data(), text.size());
        if (length < 0)
            refuse(given, systemError());
        if (static_cast<size_t>(length) < text.size())
            return std::string(text.data(), static_cast<size_t>(length));
        text.resize(text.size() * 2);
    }
}

// The name a dangling chain of links ends in, which the result is to
// create: each link is read and taken relative to its own directory.
std::string endOfChain(const std::string& given) {
    std::filesystem::path path = given;
    for (int hops = 0; hops <= maxLinks; ++hops) {
        struct stat info;
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path.string();
        const std::filesystem::path target = linkText(path.string(), given);
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    refuse(given, "too many levels of symbolic links");
}

}  // namespace

Destination destinationOf(const std::string& given) {
    Destination destination;
    destination.given = given;
    struct stat info;
    if (stat(given.c_str(), &info) != 0) {
        if (errno != ENOENT)
            refuse(given, systemError());
        // A new name, or a link to one: the file appears where the chain ends.
        destination.path = endOfChain(given);
        return destination;
    }
    destination.exists = true;
    destination.device = info.st_dev;
    destination.inode = info.st_ino;
    if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
        destination.stream = true;
        destination.path = given;
        return destination;
    }
    if (S_ISDIR(info.st_mode))
        refuse(given, "it is a directory");
    if (S_ISBLK(info.st_mode))
        refuse(given, "it is a block device");
    if (S_ISSOCK(info.st_mode))
        refuse(given, "it is a socket");
    if (!S_ISREG(info.st_mode))
        refuse(given, "it is not a regular file");
    destination.mode = info.st_mode & 07777;
    std::error_code error;
    destination.path = std::filesystem::canonical(given, error).string();
    if (error)
        refuse(given, error.message());
    return destination;
}

bool sameFile(const Destination& a, const Destination& b) {
    if (a.exists || b.exists)
        return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    // Two new names: the same once their directories are resolved.
    std::error_code ignored;
    const auto resolved = [&ignored](const std::string& path) {
        const std::filesystem::path name(path);
        return std::filesystem::weakly_canonical(name.has_parent_path() ? name.parent_path() : ".", ignored) /
               name.filename();
    };
    return resolved(a.path) == resolved(b.path);
}
