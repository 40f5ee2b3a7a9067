/*
 * Reads and writes whole files, makes and reads zip archives through libzip, and runs programs
 * with their output captured in files. Scratch joins these: make() sets the root its paths derive
 * from, start() builds arguments and environment, empties the two output files and calls spawn(),
 * and finish() waits through waitFor() before it reads them. One Scratch has one pair of output
 * files, so a run must be finished before the next start() empties them.
 */
#include "runner/tests/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <zip.h>

#include <algorithm>
#include <fstream>
#include <sstream>

extern char** environ;

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty text, just as an empty file does.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A final newline adds no line: "a\nb\n" and "a\nb" both give two, and an empty text gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string zipEntry(const fs::path& archivePath, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    std::string result;
    if (zip_file_t* entry = zip_fopen(archive, name, 0)) {
        char buffer[4096];
        // zip_fread answers 0 at the end and -1 on an error; either ends the loop, with the bytes
        // read so far kept.
        for (zip_int64_t got; (got = zip_fread(entry, buffer, sizeof buffer)) > 0;)
            result.append(buffer, static_cast<size_t>(got));
        zip_fclose(entry);
    }
    zip_discard(archive);
    return result;
}

bool writeZip(const fs::path& path, const Entries& files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, content] : files) {
        // The 0 leaves the bytes with the caller. libzip reads them only in zip_close, so `files`
        // must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        // zip_file_add takes over the source only when it succeeds; after a failure it is still
        // ours to free.
        if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
    }
    return zip_close(archive) == 0;
}

bool Scratch::make(const std::string& prefix) {
    // mkdtemp writes the chosen name over the X's, so root can be set only after it.
    std::string pattern = (fs::temp_directory_path() / (prefix + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return false;
    root = pattern;
    for (const fs::path& directory : {in(), out(), temporary()})
        fs::create_directory(directory);
    return true;
}

void Scratch::remove() {
    // Covers a Scratch that was never made or is already removed, so a second call does nothing.
    if (root.empty())
        return;
    std::error_code ignored;
    fs::remove_all(root, ignored);
    root.clear();
}

std::string Scratch::file(const std::string& name, const std::string& text) const {
    writeText(in() / name, text);
    return (in() / name).string();
}

pid_t spawn(const Spawn& program) {
    // A cross build's programs run under the emulator that runs these tests,
    // which starts no program of the target by itself: nothing on the build
    // machine knows how to (no binfmt handler).
    static const std::vector<std::string> emulator = {BRIMGATE_EMULATOR};
    // The pointers lead into the strings of `emulator` and `program`, which outlive the
    // posix_spawn call. With no emulator, argv[0] is the program itself.
    std::vector<char*> argv;
    for (const std::string& argument : emulator)
        argv.push_back(const_cast<char*>(argument.c_str()));
    for (const std::string& argument : program.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : program.environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!program.out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, program.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!program.err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, program.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path. It returns an error number, 0
    // for success.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(),
                                    program.environment.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

Exit waitFor(pid_t pid) {
    int status = 0;
    rusage usage{};
    // wait4 takes -1 as any child and 0 as any in the process group, so a failed spawn's -1 must
    // not reach it.
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid)
        return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

pid_t Scratch::start(const std::string& program, std::vector<std::string> arguments,
                     const std::vector<std::string>& extra) const {
    arguments.insert(arguments.begin(), program);

    // The first setting of a name wins: the caller's, then TMPDIR, then ours.
    std::vector<std::string> environment;
    // True when the name is already set. The comparison includes the '=', so "TMP=" does not match
    // "TMPDIR=".
    const auto set = [&](const std::string& variable) {
        const size_t name = variable.find('=') + 1;
        for (const std::string& earlier : environment)
            if (variable.compare(0, name, earlier, 0, earlier.find('=') + 1) == 0)
                return true;
        return false;
    };
    for (const std::string& variable : extra)
        if (!set(variable))
            environment.push_back(variable);
    if (const std::string tmpdir = "TMPDIR=" + temporary().string(); !set(tmpdir))
        environment.push_back(tmpdir);
    for (char** variable = environ; *variable; ++variable)
        if (!set(*variable))
            environment.emplace_back(*variable);
    // Emptied here, since posix_spawn may return before the program has
    // opened them (under qemu it does): a test that waits for the program's
    // first line must never find an earlier program's.
    writeText(stdoutFile(), "");
    writeText(stderrFile(), "");
    return spawn({std::move(arguments), std::move(environment), stdoutFile(), stderrFile()});
}

Outcome Scratch::finish(pid_t pid) const {
    if (pid <= 0)
        return {-1, {}, {}};
    // Braces evaluate from left to right, so the program has ended before its output is read.
    return {waitFor(pid).status, readText(stdoutFile()), readText(stderrFile())};
}
