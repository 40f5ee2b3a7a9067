// What the runner's tests and benchmarks need around the program: files read
// and written whole, FMU archives read and made, and the program run in a
// scratch directory of its own.
#ifndef BRIMGATE_RUNNER_TESTS_TEST_SUPPORT_H
#define BRIMGATE_RUNNER_TESTS_TEST_SUPPORT_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Where an FMI 2.0 FMU keeps the library of the machine the tests run on,
// for the FMUs they make: a literal, to join with others.
#if defined(__linux__) && defined(__aarch64__)
#define BRIMGATE_FMI2_BINARIES "binaries/aarch64-linux/"
#else
#define BRIMGATE_FMI2_BINARIES "binaries/linux64/"
#endif

std::string readText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> lines(const std::string& text);
// The names in `directory`, sorted.
std::vector<std::string> entries(const std::filesystem::path& directory);

// The bytes of the entry `name` of the archive; empty where either is missing.
std::string zipEntry(const std::filesystem::path& archive, const char* name);
// Archive entries as (name, content).
using Entries = std::vector<std::pair<std::string, std::string>>;
// False when the archive could not be written.
bool writeZip(const std::filesystem::path& path, const Entries& files);

// A program to start: arguments[0] names it (in a cross build, a program
// of the target, started under the emulator). Its standard output and
// error go to the files named (created or emptied), or where this process's
// go when empty; its environment is `environment` (NAME=value each), or
// this process's when empty.
struct Spawn {
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::filesystem::path out;
    std::filesystem::path err;
};

// The program started; -1 when it could not start.
pid_t spawn(const Spawn& program);

struct Exit {
    int status;          // -1 when the program did not exit normally
    long peakKilobytes;  // its peak resident memory
};
// Waits for the program.
Exit waitFor(pid_t pid);

struct Outcome {
    int status;  // -1 when the program did not start or did not exit normally
    std::string out;
    std::string err;
};

// A scratch directory, with in/, out/ and tmp/, for running a program: its
// TMPDIR is tmp/, and its standard output and error go to files of the
// scratch directory.
class Scratch {
public:
    // False when the directory could not be made.
    bool make(const std::string& prefix);
    void remove();

    std::filesystem::path in() const { return root / "in"; }
    std::filesystem::path out() const { return root / "out"; }
    std::filesystem::path temporary() const { return root / "tmp"; }
    std::filesystem::path stdoutFile() const { return root / "stdout"; }
    std::filesystem::path stderrFile() const { return root / "stderr"; }

    // `text` written as in/`name`; its path.
    std::string file(const std::string& name, const std::string& text) const;

    // `program` started on `arguments`, in this process's environment with
    // `environment` (NAME=value) overriding it; -1 when it could not start.
    pid_t start(const std::string& program, std::vector<std::string> arguments,
                const std::vector<std::string>& environment = {}) const;
    // Waits for the program and reads what it wrote.
    Outcome finish(pid_t pid) const;

    std::filesystem::path root;
};

// Names each case of a parameterised test after its row's `label` (the last
// argument of INSTANTIATE_TEST_SUITE_P), so that every listing gives it the
// same short name.
struct ByLabel {
    template <class Info>
    std::string operator()(const Info& info) const {
        return info.param.label;
    }
};

#endif
