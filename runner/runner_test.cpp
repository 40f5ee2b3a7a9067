// brimgate-run as a user meets it: the program run on brimgate.fmu and on
// FMUs made from it with one thing wrong, judged by its exit status, its
// standard output and error, and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Runs the real brimgate-run program as a child process and checks what it leaves behind. Small
// helpers read and write text, split it into lines, list directories and build FMU archives from
// the shipped description and library. The fixture gives a test its own scratch directory, and its
// run() turns an argument list into an exit status plus the captured output and error. Tests
// either compare that outcome with expected rows or messages, or go through a table of failures
// whose functions build their bad input with the fixture. SetUp must have made the directories
// before a file, an FMU or a run is asked for.
extern char** environ;

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Reads in binary, so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so the file is
// complete before a runner is started on it. An existing file is overwritten.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A final newline adds no empty line: "a\nb\n" gives two lines, and empty text gives none, so
// callers check the size before they use back() or an index from the end.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The names directly inside the directory, without their path and not recursively. They are sorted
// because directory_iterator gives them in no specified order, and ElementsAre compares in order.
std::vector<std::string> entries(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The modelDescription.xml that brimgate.fmu ships.
const std::string& shippedDescription() {
    // Read on the first call and kept for the whole process. Failure to open the archive or the
    // entry gives an empty string, which SetUp turns into a test failure that shows the FMU's
    // path.
    static const std::string text = [] {
        int error = 0;
        zip_t* archive = zip_open(BRIMGATE_FMU, ZIP_RDONLY, &error);
        if (!archive)
            return std::string();
        std::string result;
        if (zip_file_t* entry = zip_fopen(archive, "modelDescription.xml", 0)) {
            char buffer[4096];
            // zip_fread returns the bytes read, 0 at the end and -1 on an error; both of the
            // latter end the loop. Only the bytes got are appended, as the last block is usually
            // shorter than the buffer.
            for (zip_int64_t got; (got = zip_fread(entry, buffer, sizeof buffer)) > 0;)
                result.append(buffer, static_cast<size_t>(got));
            zip_fclose(entry);
        }
        // The archive was only read, so it is closed without writing anything back.
        zip_discard(archive);
        return result;
    }();
    return text;
}

// Replaces every match, not just the first. The pattern is an ECMAScript regular expression and
// `by` a format string in which $ is special. Where nothing matches, the text comes back
// unchanged, without a complaint.
std::string replaced(const std::string& text, const std::string& pattern, const std::string& by) {
    return std::regex_replace(text, std::regex(pattern), by);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// The ASSERTs need a function returning void, and a failing one leaves only this function. The
// entries keep the order of `files`, and their names are handed to libzip as they are given, which
// lets a test ask for one such as '../x'.
void writeZip(const fs::path& path, const Entries& files) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : files) {
        // The 0 says libzip does not own the buffer, and it reads the content only in zip_close.
        // So `files` must stay alive and unchanged until then, and the loop binds its contents by
        // reference rather than copying them.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// The smallest FMU these tests run: a description, changed or not, with the shipped library. The
// description comes first, which the NoModelDescription case relies on when it erases the first
// entry.
Entries fmuWith(const std::string& description) {
    return {{"modelDescription.xml", description},
            {"binaries/linux64/brimgate.so", readText(BRIMGATE_LIBRARY)}};
}

// What a finished run left: the exit status, or -1 when it did not exit normally, and the full
// text of its two output streams.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

class Runner : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_THAT(shippedDescription(), HasSubstr("fmiModelDescription")) << BRIMGATE_FMU;
        std::string pattern = (fs::path(::testing::TempDir()) / "brimgate-run-test.XXXXXX").string();
        // mkdtemp replaces the X's in place with characters that make the name unique, so it needs
        // the string's own writable buffer, and `pattern` holds the real path only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch = pattern;
        for (const fs::path& directory : {in(), out(), temporary()})
            fs::create_directory(directory);
    }
    void TearDown() override { fs::remove_all(scratch); }

    // Input files have a directory of their own, so that a test can require out() and temporary()
    // to be empty after a run although it wrote inputs for it.
    fs::path in() const { return scratch / "in"; }
    fs::path out() const { return scratch / "out"; }
    // The runner's TMPDIR, where it unpacks the FMU.
    fs::path temporary() const { return scratch / "tmp"; }

    std::string file(const std::string& name, const std::string& text) {
        writeText(in() / name, text);
        return (in() / name).string();
    }
    std::string fmu(const std::string& name, const Entries& files) {
        writeZip(in() / name, files);
        return (in() / name).string();
    }

    // Starts the program, waits for it to end and returns what it left. The arguments are taken by
    // value because the program's path is put in front of them and their buffers are passed on as
    // argv.
    Outcome run(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), BRIMGATE_RUN);
        std::vector<char*> argv;
        // The pointers are taken only now that the list is complete: a later insertion could move
        // the strings and leave the pointers dangling. The null pointer after them ends the list,
        // as posix_spawn requires; `environment` and `envp` are built in the same order.
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        std::vector<std::string> environment{"TMPDIR=" + temporary().string()};
        // The caller's environment is passed on except for its own TMPDIR, so that the child finds
        // just one, the scratch directory's.
        for (char** variable = environ; *variable; ++variable)
            if (std::string(*variable).rfind("TMPDIR=", 0) != 0)
                environment.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        // Files rather than pipes: a child that writes much to both streams cannot block on a full
        // pipe while this process waits for it. They lie beside out(), not in it, and O_TRUNC
        // empties them when a test runs the program a second time.
        const fs::path stdoutFile = scratch / "stdout";
        const fs::path stderrFile = scratch / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        // posix_spawn does not search PATH, so argv[0] has to be a path. It returns an error
        // number, 0 on success, rather than setting errno.
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << BRIMGATE_RUN;
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status)) << "the runner did not exit normally";
        // WEXITSTATUS has a meaning only after a normal exit; a runner killed by a signal gives
        // -1, which no expected status equals.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readText(stdoutFile), readText(stderrFile)};
    }

    // A run of the shipped FMU that writes its CSV to standard output.
    std::vector<std::string> csvRows(std::vector<std::string> arguments) {
        arguments.push_back(BRIMGATE_FMU);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        // The first line is the header, which is dropped so that tests list only the data rows.
        // Empty output has already failed the expectation, and the check keeps erase() from an
        // empty vector.
        std::vector<std::string> rows = lines(outcome.out);
        EXPECT_THAT(rows, Not(IsEmpty()));
        if (!rows.empty())
            rows.erase(rows.begin());
        return rows;
    }

    fs::path scratch;
};

// The options of brimgate_ref.opt, as the runner takes them.
std::vector<std::string> referenceOptions() {
    // Lines have the form key, comma, value, with spaces allowed before the value: "StepSize, 0.5"
    // would become --step-size 0.5. Lines with other keys add nothing, and the options come in the
    // order of the file.
    std::vector<std::string> options;
    for (const std::string& line : lines(readText(BRIMGATE_PACKAGE_DIR "/brimgate_ref.opt"))) {
        const size_t comma = line.find(',');
        const std::string key = line.substr(0, comma);
        const std::string value = line.substr(line.find_first_not_of(' ', comma + 1));
        if (key == "StartTime")
            options.insert(options.end(), {"--start-time", value});
        else if (key == "StopTime")
            options.insert(options.end(), {"--stop-time", value});
        else if (key == "StepSize")
            options.insert(options.end(), {"--step-size", value});
    }
    return options;
}

TEST_F(Runner, ReferenceRunReproducesTheShippedResultsAndPlot) {
    std::vector<std::string> arguments = referenceOptions();
    // Three options with a value each make 6. A missing one would otherwise let the run fall back
    // on the FMU's defaults and hide the gap.
    ASSERT_EQ(arguments.size(), 6u) << "brimgate_ref.opt gives StartTime, StopTime and StepSize";
    const fs::path csv = out() / "brimgate_out.csv";
    const fs::path svg = out() / "brimgate_out.svg";
    arguments.insert(arguments.end(), {"--input", BRIMGATE_PACKAGE_DIR "/brimgate_in.csv", "--output",
                                       csv.string(), "--plot", svg.string(), BRIMGATE_FMU});
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "");

    EXPECT_EQ(readText(csv), readText(BRIMGATE_PACKAGE_DIR "/brimgate_ref.csv"));
    EXPECT_EQ(readText(svg), readText(BRIMGATE_PACKAGE_DIR "/brimgate_ref.svg"));
    // Nothing but the two results may remain in out(), and the unpacked FMU must be gone from the
    // runner's TMPDIR.
    EXPECT_THAT(entries(out()), ElementsAre("brimgate_out.csv", "brimgate_out.svg"));
    EXPECT_THAT(entries(temporary()), IsEmpty());
    // This check comes last, so that a machine without xmllint still makes the comparisons above;
    // a skip does not undo their failures.
    if (std::string(XMLLINT).empty())
        GTEST_SKIP() << "xmllint not found: the plot's well-formedness is unchecked";
    EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout '" + svg.string() + "'").c_str()), 0);
}

TEST_F(Runner, FirstRowIsReadAfterInitializationThenOneRowPerStep) {
    // Initialization leaves the output as set; the first step switches it.
    EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.5", "--start-value", "switchOutput=true"}),
                ElementsAre("0,1", "0.5,0", "1,0"));
    // The level equals the upper threshold, 2, and the output is still expected to switch on. The
    // row at 0 shows the state before the first step, hence 0 there and 1 from 0.5 on.
    EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.5", "--start-value", "upperThreshold=2",
                         "--start-value", "lowerThreshold=1", "--start-value", "level=2"}),
                ElementsAre("0,0", "0.5,1", "1,1"));
}

TEST_F(Runner, CommunicationPointsAreStartPlusWholeStepsAndALastShortStep) {
    // 1.6 is off the grid: two steps of 0.25 reach 1.5, and the last step is only 0.1 long.
    EXPECT_THAT(csvRows({"--start-time", "1", "--stop-time", "1.6", "--step-size", "0.25"}),
                ElementsAre("1,0", "1.25,0", "1.5,0", "1.6,0"));
    EXPECT_THAT(csvRows({"--stop-time", "0.9", "--step-size", "0.3"}),
                ElementsAre("0,0", "0.3,0", "0.6,0", "0.8999999999999999,0"));
    // Start and stop time are the same, so no step is taken and the start time's row is the only
    // one.
    EXPECT_THAT(csvRows({"--start-time", "2", "--stop-time", "2", "--step-size", "1"}), ElementsAre("2,0"));
}

TEST_F(Runner, TimesDefaultToTheDefaultExperiment) {
    // No time option is given below, so the run's times can only come from this element: 1 to 2 in
    // steps of 0.5 makes three rows.
    const std::string description = replaced(
        shippedDescription(), "<DefaultExperiment[^>]*/>",
        R"(<DefaultExperiment startTime="1" stopTime="2" stepSize="0.5"/>)");
    const Outcome outcome = run({fmu("defaults.fmu", fmuWith(description))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "\"time\",\"switchOutput\"\n1,0\n1.5,0\n2,0\n");
}

TEST_F(Runner, InputRowsHoldUntilTheNextRowAndApplyToTheStepThatStartsThere) {
    const std::string input = file("held.csv",
                                   "time,upperThreshold,lowerThreshold,level\n"
                                   "0,2,1,0\n"
                                   "0.3,2,1,5\n"
                                   "0.9,2,1,0.5\n");
    // The step from 0.25 starts before 0.3 and still uses level 0. The one from 0.5 is the first
    // with level 5, so the output is 1 at 0.75. The step from 0.75 keeps 5, and the one from 1
    // uses 0.5, below the lower threshold, which gives 0 at 1.25. The input times 0.3 and 0.9 get
    // no rows of their own.
    EXPECT_THAT(csvRows({"--stop-time", "1.25", "--step-size", "0.25", "--input", input}),
                ElementsAre("0,0", "0.25,0", "0.5,0", "0.75,1", "1,1", "1.25,0"));
    // 3 * 0.3 falls just short of 0.9: the row still applies to that step.
    const std::string late = file("late.csv",
                                  "\"time\",\"upperThreshold\",\"lowerThreshold\",\"level\"\n"
                                  "0,2,1,0\n"
                                  "0.9,2,1,5\n");
    // By sameTime the two times may differ by 9e-10 here (a billionth of 0.9), while they are
    // about 1e-16 apart. The new level acts in the step that starts there, so it shows first in
    // the row at 1.2.
    EXPECT_THAT(csvRows({"--stop-time", "1.2", "--step-size", "0.3", "--input", late}),
                ElementsAre("0,0", "0.3,0", "0.6,0", "0.8999999999999999,0", "1.2,1"));
}

TEST_F(Runner, ForwardsTheMessagesOfTheChosenCategories) {
    const Outcome quiet = run({"--stop-time", "0.5", "--step-size", "0.5", BRIMGATE_FMU});
    EXPECT_EQ(quiet.err, "");

    const Outcome outcome = run({"--stop-time", "0.5", "--step-size", "0.5", "--log", "logFmiCall",
                                 "--start-value", "level=3", BRIMGATE_FMU});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const std::vector<std::string> log = lines(outcome.err);
    // Value references in a message are shown by the variable's name.
    EXPECT_THAT(log, ::testing::Contains("[fmi2OK] brimgate (logFmiCall): fmi2SetReal: level = 3"));
    EXPECT_THAT(log, ::testing::Contains("[fmi2OK] brimgate (logFmiCall): fmi2DoStep: "
                                         "currentCommunicationPoint = 0, communicationStepSize = 0.5, "
                                         "noSetFMUStatePriorToCurrentPoint = fmi2True"));
    // The size is unsigned, so log.size() - 2 would wrap around for a shorter log; the ASSERT
    // stops the test before that.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "[fmi2OK] brimgate (logFmiCall): fmi2Terminate");
    EXPECT_EQ(log.back(), "[fmi2OK] brimgate (logFmiCall): fmi2FreeInstance");
}

TEST_F(Runner, AnErrorStatusEndsTheRunWithTheInstanceFreedButNotTerminated) {
    const Outcome outcome = run({"--stop-time", "1", "--step-size", "0", "--log", "logFmiCall", "--log",
                                 "logError", BRIMGATE_FMU});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    const std::vector<std::string> log = lines(outcome.err);
    EXPECT_THAT(log, ::testing::Contains("[fmi2Error] brimgate (logError): fmi2DoStep: communication step "
                                         "size must be > 0. Fount 0."));
    // After fmi2Error the instance is freed without fmi2Terminate. The order is checked too:
    // freeing is the FMU's last message, and the runner's own error line follows it.
    EXPECT_THAT(log, Not(::testing::Contains(HasSubstr("fmi2Terminate"))));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "[fmi2OK] brimgate (logFmiCall): fmi2FreeInstance");
    EXPECT_EQ(log.back(), "brimgate-run: error: fmi2DoStep returned fmi2Error at t = 0 with the step size 0");
}

// A run that must fail: what it is given, and the cause its one error line names.
struct Failure {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* label;
    // A plain function pointer, which a lambda without captures converts to. It is called inside
    // the test, not when the table is built, because the files it writes need that test's scratch
    // directory.
    std::vector<std::string> (*arguments)(Runner& test);
    const char* cause;  // a regular expression for the rest of the line
};

// Joins the fixture with a row of the table: GetParam() gives the Failure, and the test itself is
// passed to its `arguments` function.
class RunnerFailure : public Runner, public ::testing::WithParamInterface<Failure> {};

// Puts the shipped FMU after the options, for failures that lie in the options or the input file
// and not in the FMU.
std::vector<std::string> shipped(std::vector<std::string> arguments) {
    arguments.push_back(BRIMGATE_FMU);
    return arguments;
}

// The shipped FMU with one more entry, which must never be unpacked.
std::vector<std::string> withEntry(Runner& t, const std::string& name) {
    Entries files = fmuWith(shippedDescription());
    files.emplace_back(name, "out\n");
    return {t.fmu("hostile.fmu", files)};
}

// The causes are regular expressions, so parentheses and braces meant literally are escaped, and
// '.*' stands for the scratch path, which differs from run to run.
const Failure failures[] = {
    {"MissingFmu", [](Runner&) { return std::vector<std::string>{"/nonexistent/brimgate.fmu"}; },
     "cannot open '/nonexistent/brimgate.fmu': No such file or directory"},
    {"NotAZipArchive",
     [](Runner& t) { return std::vector<std::string>{t.file("text.fmu", "hello\n")}; },
     "'.*/text.fmu' is not a zip archive"},
    {"EntryOutsideTheArchive", [](Runner& t) { return withEntry(t, "resources/../../escaped.txt"); },
     "'.*/hostile.fmu' holds the entry 'resources/../../escaped.txt', which points outside the archive"},
    {"AbsoluteEntry", [](Runner& t) { return withEntry(t, "/tmp/brimgate-absolute.txt"); },
     "'.*/hostile.fmu' holds the entry '/tmp/brimgate-absolute.txt', which points outside the archive"},
    {"NoModelDescription",
     [](Runner& t) {
         Entries files = fmuWith(shippedDescription());
         files.erase(files.begin());
         return std::vector<std::string>{t.fmu("bare.fmu", files)};
     },
     "the FMU has no modelDescription.xml"},
    {"MalformedModelDescription",
     [](Runner& t) {
         // Half of the text leaves elements open, so the parser must fail. The line number and the
         // parser's own words are left open in the pattern.
         const std::string& text = shippedDescription();
         return std::vector<std::string>{
             t.fmu("malformed.fmu", fmuWith(text.substr(0, text.size() / 2)))};
     },
     "modelDescription.xml: not well-formed XML at line [0-9]+: .+"},
    {"NoBinary",
     [](Runner& t) {
         return std::vector<std::string>{t.fmu(
             "nobinary.fmu", {{"modelDescription.xml", shippedDescription()}})};
     },
     "the FMU has no binaries/linux64/brimgate.so"},
    {"WrongGuid",
     [](Runner& t) {
         // Only the description's GUID changes and the library stays the shipped one, so the
         // refusal comes from the binary's own comparison.
         const std::string text = replaced(shippedDescription(), "guid=\"[^\"]*\"",
                                           "guid=\"{00000000-0000-0000-0000-000000000000}\"");
         return std::vector<std::string>{t.fmu("guid.fmu", fmuWith(text))};
     },
     "fmi2Instantiate refused to create an instance for the GUID "
     "\\{00000000-0000-0000-0000-000000000000\\} of modelDescription.xml"},
    {"UnknownStartValueName", [](Runner&) { return shipped({"--start-value", "nosuch=1"}); },
     "--start-value nosuch=1: the FMU has no variable 'nosuch'"},
    {"NonNumericStartValue", [](Runner&) { return shipped({"--start-value", "level=high"}); },
     "--start-value level=high: 'high' is not a number"},
    {"UnknownColumn",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,nosuch\n0,1\n")});
     },
     ".*/in.csv: the column 'nosuch' names no variable of the FMU"},
    {"OutputColumn",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,switchOutput\n0,1\n")});
     },
     ".*/in.csv: the column 'switchOutput' is neither an input nor a tunable parameter"},
    {"NonNumericCell",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,level\n0,1\n0.5,1.5x\n")});
     },
     ".*/in.csv line 3, column 'level': '1.5x' is not a number"},
    {"MissingInputFile", [](Runner&) { return shipped({"--input", "/nonexistent/in.csv"}); },
     "cannot open '/nonexistent/in.csv': No such file or directory"},
    {"UnknownLogCategory", [](Runner&) { return shipped({"--log", "logNothing"}); },
     "--log logNothing: the FMU declares no such category \\(it has logAll, logError, logFmiCall, logEvent\\)"},
    {"ZeroStepSize", [](Runner&) { return shipped({"--step-size", "0"}); },
     "fmi2DoStep returned fmi2Error at t = 0 with the step size 0"},
    {"ErrorStatusDuringTheRun",
     [](Runner& t) {
         // A description that declares an input the binary does not have.
         const std::string text = replaced(
             shippedDescription(), "</ModelVariables>",
             R"(<ScalarVariable name="ghost" valueReference="9" causality="input"><Real start="0"/></ScalarVariable></ModelVariables>)");
         // The only row is at 0.5, the third point with steps of 0.25, so the error comes after
         // two steps, when results may already have been produced.
         return std::vector<std::string>{"--step-size", "0.25", "--input",
                                         t.file("in.csv", "time,ghost\n0.5,1\n"),
                                         t.fmu("ghost.fmu", fmuWith(text))};
     },
     "fmi2SetReal\\(ghost\\) returned fmi2Error at t = 0.5"},
    {"UnknownOption", [](Runner&) { return shipped({"--frobnicate"}); },
     "unknown option '--frobnicate' \\(see brimgate-run --help\\)"},
};

TEST_P(RunnerFailure, NamesTheCauseInOneLineAndLeavesNoResultBehind) {
    const Failure& failure = GetParam();
    std::vector<std::string> arguments = failure.arguments(*this);
    // The options go in front, so the FMU stays the last argument. Both outputs are requested so
    // that a partly written one would be found in out().
    arguments.insert(arguments.begin(), {"--output", (out() / "result.csv").string(), "--plot",
                                         (out() / "result.svg").string()});
    const Outcome outcome = run(arguments);

    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    // Standard error also carries messages forwarded from the FMU, so only lines that begin with
    // the program's name are counted. There must be exactly one, and it must be the last line of
    // all.
    std::vector<std::string> own;
    for (const std::string& line : lines(outcome.err))
        if (line.rfind("brimgate-run", 0) == 0)
            own.push_back(line);
    ASSERT_THAT(own, ::testing::SizeIs(1)) << outcome.err;
    // MatchesRegex has to match the whole line, so extra text before or after the cause fails too.
    EXPECT_THAT(lines(outcome.err).back(), ::testing::MatchesRegex(std::string("brimgate-run: error: ") + failure.cause));
    EXPECT_THAT(entries(out()), IsEmpty());
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

// ValuesIn makes one test for each row of the table, and the lambda names it by its label instead
// of its index, so a new failure needs only a new row.
INSTANTIATE_TEST_SUITE_P(Runner, RunnerFailure, ::testing::ValuesIn(failures),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(Runner, WrongGuidForwardsTheFmusOwnRefusal) {
    const std::string text = replaced(shippedDescription(), "guid=\"[^\"]*\"", "guid=\"{0}\"");
    const Outcome outcome = run({fmu("guid.fmu", fmuWith(text))});
    // No --log option is given: the FMU's own reason for the refusal has to appear without being
    // asked for. Only the start of the message is compared, and what follows it is left open.
    EXPECT_THAT(lines(outcome.err), ::testing::Contains(::testing::StartsWith(
                                        "[fmi2Error] brimgate (error): fmi2Instantiate: Wrong GUID {0}.")));
}

}  // namespace
