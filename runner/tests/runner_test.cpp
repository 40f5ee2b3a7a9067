// brimgate-run as a user meets it: the program run on brimgate.fmu, on FMUs
// made from it with one thing changed, and on the probe model's library
// (tests/probe_model.cpp), judged by its exit status, its standard output and
// error, and the files it leaves. The FMU's call log (--log logFmiCall)
// shows what the runner set, in which state, and the steps it took.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "runner/tests/program_test.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// An FMU of `description` and, as this machine's brimgate.so, `library`.
Entries fmuWith(const std::string& description, const char* library = BRIMGATE_LIBRARY) {
    return {{"modelDescription.xml", description}, {BRIMGATE_FMI2_BINARIES "brimgate.so", readText(library)}};
}

// The shipped description as an FMU that takes no step of another size.
std::string fixedStepDescription() {
    return replaced(shippedDescription(), "canHandleVariableCommunicationStepSize=\"true\"",
                    "canHandleVariableCommunicationStepSize=\"false\"");
}

class Runner : public ProgramTest {
public:
    Runner() : ProgramTest("brimgate-run-test") {}

    std::string fmu(const std::string& name, const Entries& files) {
        EXPECT_TRUE(writeZip(in() / name, files)) << name;
        return (in() / name).string();
    }

    // The rows of a run that writes its CSV to standard output, without the
    // header.
    std::vector<std::string> csvRows(std::vector<std::string> arguments, const std::string& fmuPath = BRIMGATE_FMU) {
        arguments.push_back(fmuPath);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        std::vector<std::string> rows = lines(outcome.out);
        EXPECT_THAT(rows, Not(IsEmpty()));
        if (!rows.empty())
            rows.erase(rows.begin());
        return rows;
    }
};

// The options of brimgate_ref.opt, as the runner takes them.
std::vector<std::string> referenceOptions() {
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
    EXPECT_THAT(entries(out()), ElementsAre("brimgate_out.csv", "brimgate_out.svg"));
    EXPECT_THAT(entries(temporary()), IsEmpty());
    if (std::string(XMLLINT).empty())
        GTEST_SKIP() << "xmllint not found: the plot's well-formedness is unchecked";
    EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout '" + svg.string() + "'").c_str()), 0);
}

TEST_F(Runner, FirstRowIsReadAfterInitializationThenOneRowPerStep) {
    // Initialization leaves the output as set; the first step switches it.
    EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.5", "--start-value", "switchOutput=true"}),
                ElementsAre("0,1", "0.5,0", "1,0"));
    EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.5", "--start-value", "upperThreshold=2",
                         "--start-value", "lowerThreshold=1", "--start-value", "level=2"}),
                ElementsAre("0,0", "0.5,1", "1,1"));
}

TEST_F(Runner, TimesDefaultToTheDefaultExperiment) {
    const std::string description = replaced(
        shippedDescription(), "<DefaultExperiment[^>]*/>",
        R"(<DefaultExperiment startTime="1" stopTime="2" stepSize="0.5"/>)");
    const Outcome outcome = run({fmu("defaults.fmu", fmuWith(description))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "\"time\",\"switchOutput\"\n1,0\n1.5,0\n2,0\n");
    // A value the run does not use may be anything the schema allows.
    const std::string unused = replaced(shippedDescription(), "<DefaultExperiment[^>]*/>",
                                        R"(<DefaultExperiment stopTime="NaN" stepSize="INF"/>)");
    EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.5"}, fmu("unused.fmu", fmuWith(unused))),
                ElementsAre("0,0", "0.5,0", "1,0"));
}

// The help, which the build takes from runner/README.md, names only options
// that the program takes.
TEST_F(Runner, TheHelpNamesOnlyOptionsTheProgramTakes) {
    const Outcome help = run({"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: brimgate-run [OPTION]... FMU\n", 0), 0u) << help.out;
    std::set<std::string> named;
    static const std::regex option(R"((^|[\s,(])(--[a-z][a-z-]*))");
    for (std::sregex_iterator i(help.out.begin(), help.out.end(), option), end; i != end; ++i)
        named.insert((*i)[2]);
    EXPECT_GE(named.size(), 20u) << help.out;
    for (const std::string& name : named)
        EXPECT_THAT(run({name}).err, Not(HasSubstr("unknown option"))) << name;
}

// A run and the rows it must give (header left out). The shipped FMU
// switches on at a step that starts with the level at or above the upper
// threshold and off at one that starts with it at or below the lower one.
struct RowsCase {
    const char* label;
    const char* input;  // the input file, or null
    std::vector<std::string> options;
    std::vector<std::string> rows;
    bool fixedStep = false;  // the FMU does not declare canHandleVariableCommunicationStepSize
};

// A run from 1e7 to 10000007.800000023 in steps of 0.3, the switch on from
// the first step: 26 steps, the last of which ends at the stop time.
const std::vector<std::string> tenMillionRows = {
    "1e+07,0", "10000000.3,1", "10000000.6,1", "10000000.9,1", "10000001.2,1", "10000001.5,1", "10000001.8,1",
    "10000002.1,1", "10000002.4,1", "10000002.7,1", "10000003,1", "10000003.3,1", "10000003.6,1",
    "10000003.9,1", "10000004.2,1", "10000004.5,1", "10000004.8,1", "10000005.1,1", "10000005.4,1",
    "10000005.7,1", "10000006,1", "10000006.3,1", "10000006.6,1", "10000006.9,1", "10000007.2,1",
    "10000007.5,1", "10000007.800000023,1"};

const RowsCase rowsCases[] = {
    {"PointsAreStartPlusWholeStepsAndTheStopExactly", nullptr,
     {"--stop-time", "0.9", "--step-size", "0.3"},
     {"0,0", "0.3,0", "0.6,0", "0.9,0"}},
    {"AStopOffTheGridEndsWithAShorterStep", nullptr,
     {"--start-time", "1", "--stop-time", "1.6", "--step-size", "0.25"},
     {"1,0", "1.25,0", "1.5,0", "1.6,0"}},
    // Whatever the sizes, the run ends at the stop time.
    {"AnIntervalFarBelowOneStepIsOneShortStep", nullptr,
     {"--stop-time", "1e-12", "--step-size", "1"},
     {"0,0", "1e-12,0"}},
    {"AStepFarLargerThanTheIntervalIsOneShortStep", nullptr,
     {"--start-time", "3", "--stop-time", "3.5", "--step-size", "1e6"},
     {"3,0", "3.5,0"}},
    {"ARunOfNoLengthHasTheStartRowOnly", nullptr,
     {"--start-time", "2", "--stop-time", "2", "--step-size", "1"},
     {"2,0"}},
    // The level is 2.4 t: it reaches the upper threshold at 0.8333, so the
    // step from 0.875 switches; held from row to row it would stay at 0.
    {"AContinuousColumnIsInterpolatedBetweenRows",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,0\n1.25,2,1,3\n",
     {"--stop-time", "1.25", "--step-size", "0.125"},
     {"0,0", "0.125,0", "0.25,0", "0.375,0", "0.5,0", "0.625,0", "0.75,0", "0.875,0", "1,1", "1.125,1",
      "1.25,1"}},
    // FMPy's arithmetic: at 0.1 the level is w * 0.1 + (1 - w) * 1.9 = 1
    // exactly, the upper threshold (v0 + (v1 - v0) * (t - t0) / (t1 - t0)
    // would give 0.9999999999999999).
    {"AnInterpolatedLevelThatRoundsOntoTheThresholdSwitches", "time,level\n0,0.1\n0.2,1.9\n0.4,0.1\n",
     {"--stop-time", "0.5", "--step-size", "0.1", "--start-value", "upperThreshold=1", "--start-value",
      "lowerThreshold=0.2"},
     {"0,0", "0.1,0", "0.2,1", "0.30000000000000004,1", "0.4,1", "0.5,0"}},
    {"AJumpOnTheGridGivesTheStepFromItTheLastRow",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,0\n0.5,2,1,0\n0.5,2,1,3\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,0", "0.5,0", "0.75,1", "1,1"}},
    {"AJumpBetweenPointsGetsAPointOfItsOwn",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,0\n0.3,2,1,0\n0.3,2,1,3\n0.7,2,1,3\n0.7,2,1,0.5\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,0", "0.3,0", "0.5,1", "0.7,1", "0.75,0", "1,0"}},
    {"AHeldColumnThatChangesBetweenPointsGetsAPoint",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.6,1.4,1,1.5\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,0", "0.5,0", "0.6,0", "0.75,1", "1,1"}},
    {"AHeldColumnThatChangesOnTheGridGetsNoExtraPoint",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.5,1.4,1,1.5\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,0", "0.5,0", "0.75,1", "1,1"}},
    // The row before the change is before the start.
    {"AHeldColumnThatChangesAfterAStartBetweenRowsGetsAPoint",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.6,1.4,1,1.5\n",
     {"--start-time", "0.5", "--stop-time", "1", "--step-size", "0.25"},
     {"0.5,0", "0.6,0", "0.75,1", "1,1"}},
    // The change at 0.6 reaches the FMU with the step from 0.75.
    {"AnFmuOfFixedStepsGetsNoPointsAtEvents",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.6,1.4,1,1.5\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,0", "0.5,0", "0.75,0", "1,1"},
     true},
    {"BeforeTheFirstRowAndAfterTheLastTheirValuesHold",
     "time,upperThreshold,lowerThreshold,level\n0.25,2,1,3\n0.5,2,1,0\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"0,0", "0.25,1", "0.5,1", "0.75,0", "1,0"}},
    {"AStartTimeOtherThanZero",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,0\n1.5,2,1,3\n",
     {"--start-time", "0.5", "--stop-time", "1.5", "--step-size", "0.25"},
     {"0.5,0", "0.75,0", "1,0", "1.25,1", "1.5,1"}},
    // The point placed at 0.6 for the event gets no row.
    {"AnOutputIntervalGivesRowsAtItsMultiplesAndAtTheStop",
     "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.6,1.4,1,1.5\n",
     {"--stop-time", "1.6", "--step-size", "0.25", "--output-interval", "0.5"},
     {"0,0", "0.5,0", "1,1", "1.5,1", "1.6,1"}},
    // Times that are the same within rounding (times.h) are one time for the
    // grid, the stop time and the input file alike; the rows are FMPy's.
    // 0.5 and 0.5000000000000001 are one time, so the level jumps there.
    {"AnInterpolatedColumnJumpsAtTwoRowsOfTheSameTimeWithinRounding",
     "time,level\n0,0\n0.5,0\n0.5000000000000001,3\n1,3\n",
     {"--stop-time", "1", "--step-size", "0.25", "--start-value", "upperThreshold=2", "--start-value",
      "lowerThreshold=0.5"},
     {"0,0", "0.25,0", "0.5,0", "0.75,1", "1,1"}},
    // (stop - start) / step is 1.0000000038: one step, not a second of size 0.
    {"AStopTimeWithinRoundingOfTheGridFarFromZeroIsOnIt", nullptr,
     {"--start-time", "100000", "--stop-time", "100000.001", "--step-size", "0.001", "--start-value", "level=3",
      "--start-value", "upperThreshold=2"},
     {"1e+05,0", "100000.001,1"}},
    {"AStopTimeWithinRoundingOfTheGridFarFromZeroIsOnItForAnFmuOfFixedSteps", nullptr,
     {"--start-time", "100000", "--stop-time", "100000.001", "--step-size", "0.001", "--start-value", "level=3",
      "--start-value", "upperThreshold=2"},
     {"1e+05,0", "100000.001,1"},
     true},
    // 26 steps and 2.3e-8: no tiny last step and no row for it.
    {"AStopTimeWithinRoundingOfTheGridAtTenMillionIsOnIt", nullptr,
     {"--start-time", "1e7", "--stop-time", "10000007.800000023", "--step-size", "0.3", "--start-value", "level=3",
      "--start-value", "upperThreshold=2"},
     tenMillionRows},
    {"AStopTimeWithinRoundingOfTheGridAtTenMillionIsOnItForAnFmuOfFixedSteps", nullptr,
     {"--start-time", "1e7", "--stop-time", "10000007.800000023", "--step-size", "0.3", "--start-value", "level=3",
      "--start-value", "upperThreshold=2"},
     tenMillionRows,
     true},
    // Far from 0 the test holds to a thousandth of the step: times 1.5e-5
    // apart at 1e7 are two (FMPy, to a billionth of 1e7, takes this whole
    // run for no time at all and runs no step).
    {"FarFromZeroPointsAStepApartStayApart",
     "time,upperThreshold,lowerThreshold,level\n1e7,2,1,1.5\n10000000.00015,1.4,1,1.5\n",
     {"--start-time", "1e7", "--stop-time", "10000000.0003", "--step-size", "0.0001"},
     {"1e+07,0", "10000000.0001,0", "10000000.00015,0", "10000000.0002,1", "10000000.0003,1"}},
    // The stop time is the point 29 * 0.1 = 2.9000000000000004, and so is the
    // jump at 2.9: no point of its own, and the run ends before it acts.
    {"AJumpAtTheSameTimeAsAStopOnTheGridGetsNoPointOfItsOwn", "time,level\n0,0\n2.9,0\n2.9,3\n",
     {"--stop-time", "2.900000001", "--step-size", "0.1", "--start-value", "upperThreshold=2"},
     {"0,0", "0.1,0", "0.2,0", "0.30000000000000004,0", "0.4,0", "0.5,0", "0.6000000000000001,0",
      "0.7000000000000001,0", "0.8,0", "0.9,0", "1,0", "1.1,0", "1.2000000000000002,0", "1.3,0",
      "1.4000000000000001,0", "1.5,0", "1.6,0", "1.7000000000000002,0", "1.8,0", "1.9000000000000001,0", "2,0",
      "2.1,0", "2.2,0", "2.3000000000000003,0", "2.4000000000000004,0", "2.5,0", "2.6,0", "2.7,0",
      "2.8000000000000003,0", "2.900000001,0"}},
};

class RunnerRows : public Runner, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(RunnerRows, GivesTheRowsOfTheRules) {
    const RowsCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    if (c.input)
        arguments.insert(arguments.end(), {"--input", file("in.csv", c.input)});
    const std::string fmuPath = c.fixedStep ? fmu("fixed.fmu", fmuWith(fixedStepDescription())) : BRIMGATE_FMU;
    EXPECT_THAT(csvRows(arguments, fmuPath), ::testing::ElementsAreArray(c.rows));
}

// A sweep's run takes its inputs sampled once for all the runs; its
// results are the single run's, rule for rule.
TEST_P(RunnerRows, GivesTheRowsOfTheRulesInASweep) {
    const RowsCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    if (c.input)
        arguments.insert(arguments.end(), {"--input", file("in.csv", c.input)});
    const std::string fmuPath = c.fixedStep ? fmu("fixed.fmu", fmuWith(fixedStepDescription())) : BRIMGATE_FMU;
    arguments.insert(arguments.end(), {"--sweep", file("table.csv", "spareReal\n0\n1\n"), "--output-dir",
                                       (out() / "runs").string(), "--summary", (out() / "summary.csv").string(),
                                       fmuPath});
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"run-0.csv", "run-1.csv"}) {
        std::vector<std::string> rows = lines(readText(out() / "runs" / name));
        ASSERT_THAT(rows, Not(IsEmpty())) << name;
        rows.erase(rows.begin());
        EXPECT_THAT(rows, ::testing::ElementsAreArray(c.rows)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerRows, ::testing::ValuesIn(rowsCases), ByLabel());

// The FMU's call log in short: "enter" and "exit" of Initialization Mode,
// "step T+H" for each fmi2DoStep, and "name=value" for each value set of the
// watched variables.
std::vector<std::string> callTrace(const std::string& log, const std::vector<std::string>& watched) {
    static const std::regex call(R"(\[fmi2OK\] brimgate \(logFmiCall\): (.*))");
    static const std::regex set(R"(fmi2Set(Real|Integer|Boolean): (\w+) = (.*))");
    static const std::regex step(R"(fmi2DoStep: currentCommunicationPoint = (\S+), communicationStepSize = (\S+),.*)");
    std::vector<std::string> trace;
    for (const std::string& line : lines(log)) {
        std::smatch m;
        if (!std::regex_match(line, m, call))
            continue;
        const std::string what = m[1];
        if (what == "fmi2EnterInitializationMode")
            trace.emplace_back("enter");
        else if (what == "fmi2ExitInitializationMode")
            trace.emplace_back("exit");
        else if (std::regex_match(what, m, step))
            trace.push_back("step " + m[1].str() + "+" + m[2].str());
        else if (std::regex_match(what, m, set) &&
                 std::find(watched.begin(), watched.end(), m[2].str()) != watched.end())
            trace.push_back(m[2].str() + "=" + m[3].str());
    }
    return trace;
}

struct TraceCase {
    const char* label;
    const char* input;  // the input file, or null
    std::vector<std::string> options;
    std::vector<std::string> watched;
    std::vector<std::string> trace;
};

const TraceCase traceCases[] = {
    // The standard allows inputs to be set from Initialization Mode on only.
    {"StartValuesOfParametersBeforeInitializationOfInputsInIt", nullptr,
     {"--stop-time", "0.5", "--step-size", "0.5", "--start-value", "level=0.25", "--start-value",
      "lowerThreshold=1.5", "--start-value", "switchOutput=true"},
     {"level", "lowerThreshold", "switchOutput"},
     {"lowerThreshold=1.5", "switchOutput=true", "enter", "level=0.25", "exit", "step 0+0.5"}},
    // A jump at the start time: Initialization Mode gets its first row, the
    // first step its last, for interpolated and held columns alike.
    {"InitializationGetsTheValuesJustBeforeTheStart",
     "time,level,spareInteger\n0,0,1\n1,2,1\n1,4,2\n2,4,2\n",
     {"--start-time", "1", "--stop-time", "1.5", "--step-size", "0.5"},
     {"level", "spareInteger"},
     {"enter", "level=2", "spareInteger=1", "exit", "level=4", "spareInteger=2", "step 1+0.5"}},
    {"InputStartValuesComeBeforeTheFileInInitialization", "time,level\n0,1.5\n",
     {"--stop-time", "0.5", "--step-size", "0.5", "--start-value", "level=0.25"},
     {"level"},
     {"enter", "level=0.25", "level=1.5", "exit", "level=1.5", "step 0+0.5"}},
    // Up to a jump the level approaches the jump's first row (0.5 + 0.25 * 2).
    {"EveryColumnIsSetBeforeEveryStep",
     "time,upperThreshold,level,spareBoolean0\n0,2,0.5,0\n0.5,2,1,0\n0.5,3,0,1\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {"upperThreshold", "level", "spareBoolean0"},
     {"enter", "upperThreshold=2", "level=0.5", "spareBoolean0=false", "exit",
      "upperThreshold=2", "level=0.5", "spareBoolean0=false", "step 0+0.25",
      "upperThreshold=2", "level=0.75", "spareBoolean0=false", "step 0.25+0.25",
      "upperThreshold=3", "level=0", "spareBoolean0=true", "step 0.5+0.25",
      "upperThreshold=3", "level=0", "spareBoolean0=true", "step 0.75+0.25"}},
    {"APointAtAnEventShortensTheStepsAroundIt", "time,upperThreshold\n0,2\n0.6,1.4\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     {},
     {"enter", "exit", "step 0+0.25", "step 0.25+0.25", "step 0.5+0.1", "step 0.6+0.15", "step 0.75+0.25"}},
    // 0.3 / 0.1 is 2.9999999999999996, yet the change at 0.3 is at the point
    // 3 * 0.1 = 0.30000000000000004: no point of its own, and no step of
    // 5.6e-17 to the regular one.
    {"AHeldChangeAtAPointThatIsNotExactInBinaryGetsNoPointOfItsOwn", "time,upperThreshold\n0,2\n0.3,1.4\n",
     {"--stop-time", "0.5", "--step-size", "0.1"},
     {"upperThreshold"},
     {"enter", "upperThreshold=2", "exit", "upperThreshold=2", "step 0+0.1", "upperThreshold=2", "step 0.1+0.1",
      "upperThreshold=2", "step 0.2+0.1", "upperThreshold=1.4", "step 0.3+0.1", "upperThreshold=1.4",
      "step 0.4+0.1"}},
};

class RunnerTrace : public Runner, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(RunnerTrace, SetsEachValueInTheStateTheStandardAllows) {
    const TraceCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    if (c.input)
        arguments.insert(arguments.end(), {"--input", file("in.csv", c.input)});
    arguments.insert(arguments.end(), {"--log", "logFmiCall", BRIMGATE_FMU});
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(callTrace(outcome.err, c.watched), ::testing::ElementsAreArray(c.trace)) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerTrace, ::testing::ValuesIn(traceCases), ByLabel());

// The probe model (tests/probe_model.cpp) under the shipped description:
// from the step that starts with spareBoolean0 set it asks to terminate, and
// each step answers the status held in spareInteger.
struct ProbeCase {
    const char* label;
    const char* input;
    std::vector<std::string> options;
    int status;
    std::vector<std::string> rows;  // on standard output, header left out
    const char* lastLine;           // of standard error, a regular expression
    bool terminated;                // fmi2Terminate was called
    bool freed;                     // fmi2FreeInstance was called
};

const ProbeCase probeCases[] = {
    {"ATerminationEndsTheRunNormallyAtTheLastStepThatSucceeded", "time,spareBoolean0\n0,0\n0.5,1\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     0,
     {"0,1", "0.25,1", "0.5,1"},
     "brimgate-run: the FMU asked to end the run at t = 0.5 \\(fmi2DoStep returned fmi2Discard at t = 0.5 "
     "with the step size 0.25\\)",
     true,
     true},
    // The row of the last step that succeeded is written though it is not
    // on the output interval.
    {"ATerminationOffTheOutputIntervalStillGetsItsRow", "time,spareBoolean0\n0,0\n0.75,1\n",
     {"--stop-time", "2", "--step-size", "0.25", "--output-interval", "0.5"},
     0,
     {"0,1", "0.5,1", "0.75,1"},
     "brimgate-run: the FMU asked to end the run at t = 0.75 .*",
     true,
     true},
    {"ADiscardWithoutTerminationIsAnError", "time,spareInteger\n0,0\n0.5,2\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     1,
     {"0,1", "0.25,1", "0.5,1"},
     "brimgate-run: error: fmi2DoStep returned fmi2Discard at t = 0.5 with the step size 0.25, and the FMU "
     "does not ask to terminate",
     true,
     true},
    // After fmi2Error the standard allows only freeing; standard output
    // keeps the rows written before, as a filter's would.
    {"AnErrorFreesTheInstanceWithoutTerminatingIt", "time,spareInteger\n0,0\n0.5,3\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     1,
     {"0,1", "0.25,1", "0.5,1"},
     "brimgate-run: error: fmi2DoStep returned fmi2Error at t = 0.5 with the step size 0.25",
     false,
     true},
    {"AFatalStatusEndsAllCalls", "time,spareInteger\n0,0\n0.5,4\n",
     {"--stop-time", "1", "--step-size", "0.25"},
     1,
     {"0,1", "0.25,1", "0.5,1"},
     "brimgate-run: error: fmi2DoStep returned fmi2Fatal at t = 0.5 with the step size 0.25",
     false,
     false},
};

class RunnerProbe : public Runner, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(RunnerProbe, FollowsTheStatusOfEachStep) {
    const ProbeCase& c = GetParam();
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--input", file("in.csv", c.input), "--log", "logFmiCall",
                                       fmu("probe.fmu", fmuWith(shippedDescription(), BRIMGATE_PROBE_LIBRARY))});
    // After fmi2Fatal the instance is never freed, as the standard asks: its
    // memory is lost on purpose.
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment{
        c.freed ? std::string() : "ASAN_OPTIONS=" + std::string(options ? options : "") + ":detect_leaks=0"};
    const Outcome outcome = run(arguments, c.freed ? std::vector<std::string>() : environment);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    std::vector<std::string> rows = lines(outcome.out);
    ASSERT_THAT(rows, Not(IsEmpty()));
    rows.erase(rows.begin());
    EXPECT_THAT(rows, ::testing::ElementsAreArray(c.rows));
    const std::vector<std::string> log = lines(outcome.err);
    ASSERT_THAT(log, Not(IsEmpty()));
    EXPECT_THAT(log.back(), ::testing::MatchesRegex(c.lastLine));
    const auto called = [&](const char* function) {
        return std::find(log.begin(), log.end(), std::string("[fmi2OK] brimgate (logFmiCall): ") + function) !=
               log.end();
    };
    EXPECT_EQ(called("fmi2Terminate"), c.terminated);
    EXPECT_EQ(called("fmi2FreeInstance"), c.freed);
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerProbe, ::testing::ValuesIn(probeCases), ByLabel());

TEST_F(Runner, ATerminatedRunWritesItsFiles) {
    const fs::path csv = out() / "result.csv";
    const Outcome outcome =
        run({"--stop-time", "1", "--step-size", "0.25", "--input", file("in.csv", "time,spareBoolean0\n0,0\n0.5,1\n"),
             "--output", csv.string(), "--plot", (out() / "result.svg").string(),
             fmu("probe.fmu", fmuWith(shippedDescription(), BRIMGATE_PROBE_LIBRARY))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readText(csv), "\"time\",\"switchOutput\"\n0,1\n0.25,1\n0.5,1\n");
    EXPECT_THAT(entries(out()), ElementsAre("result.csv", "result.svg"));
}

// Which of the FMU's messages reach standard error. The ghost input is
// declared by the description but unknown to the library, which refuses it
// with fmi2Error under logError.
struct LoggingCase {
    const char* label;
    bool declaresCategories;
    std::vector<std::string> options;
    bool showsTheRefusal;
    bool showsCallLog;
};

const LoggingCase loggingCases[] = {
    {"ErrorsAreAskedForByDefault", true, {}, true, false},
    // Every category on, and only messages of fmi2Error or worse shown.
    {"AnFmuWithoutCategoriesShowsOnlyItsErrors", false, {}, true, false},
    {"QuietAsksForNone", true, {"--quiet"}, false, false},
    {"LogAddsToTheDefault", true, {"--log", "logFmiCall"}, true, true},
    {"LogWithQuietAsksForThatCategoryOnly", true, {"--quiet", "--log", "logFmiCall"}, false, true},
    {"LogAllAsksForEveryCategory", true, {"--log-all"}, true, true},
    // The FMU's own category for all of them, asked for by name.
    {"TheFmusLogAllCategoryShowsItsCallLog", true, {"--log", "logAll"}, true, true},
};

class RunnerLogging : public Runner, public ::testing::WithParamInterface<LoggingCase> {};

TEST_P(RunnerLogging, ShowsTheMessagesAskedFor) {
    const LoggingCase& c = GetParam();
    std::string description = replaced(
        shippedDescription(), "</ModelVariables>",
        R"(<ScalarVariable name="ghost" valueReference="9" causality="input"><Real start="0"/></ScalarVariable></ModelVariables>)");
    if (!c.declaresCategories)
        description = replaced(description, R"(<LogCategories>[\s\S]*</LogCategories>)", "");
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--stop-time", "1", "--step-size", "0.5", "--input",
                                       file("in.csv", "time,level,ghost\n0,0,0\n"),
                                       fmu("ghost.fmu", fmuWith(description))});
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 1);
    const std::vector<std::string> log = lines(outcome.err);
    const std::string refusal = "[fmi2Error] brimgate (logError): fmi2SetReal: Illegal value reference 9.";
    EXPECT_EQ(std::count(log.begin(), log.end(), refusal), c.showsTheRefusal ? 1 : 0) << outcome.err;
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("[fmi2OK]", 0) == 0; }) > 0,
              c.showsCallLog)
        << outcome.err;
    ASSERT_THAT(log, Not(IsEmpty()));
    EXPECT_EQ(log.back(), "brimgate-run: error: fmi2SetReal(level, ghost) returned fmi2Error in Initialization "
                          "Mode at t = 0");
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerLogging, ::testing::ValuesIn(loggingCases), ByLabel());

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
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "[fmi2OK] brimgate (logFmiCall): fmi2Terminate");
    EXPECT_EQ(log.back(), "[fmi2OK] brimgate (logFmiCall): fmi2FreeInstance");
}

// A signal ends the run at the next step with 128 + its number, the unpacked
// FMU and the temporary result file removed; standard output keeps the rows
// written so far.
class RunnerInterrupt : public Runner, public ::testing::WithParamInterface<int> {};

TEST_P(RunnerInterrupt, EndsTheRunAndCleansUp) {
    const int signal = GetParam();
    const fs::path csv = out() / "result.csv";
    for (const bool toFile : {false, true}) {
        std::vector<std::string> arguments{"--stop-time", "1e9", "--step-size", "1"};
        if (toFile)
            arguments.insert(arguments.end(), {"--output", csv.string()});
        arguments.push_back(BRIMGATE_FMU);
        const pid_t pid = start(arguments);
        // Signalled once it is stepping: its progress line or its rows show it.
        const fs::path shows = toFile ? stderrFile() : stdoutFile();
        for (int i = 0; i < 6000 && readText(shows).find('\n') == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_NE(readText(shows).find('\n'), std::string::npos) << "the runner never got going";
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_THAT(lines(readText(stderrFile())).back(), ::testing::StartsWith("brimgate-run: interrupted at t = "));
        EXPECT_THAT(entries(temporary()), IsEmpty());
        EXPECT_THAT(entries(out()), IsEmpty());
        if (!toFile) {
            EXPECT_THAT(readText(stdoutFile()), ::testing::StartsWith("\"time\",\"switchOutput\"\n0,0\n1,0\n"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerInterrupt, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& test) {
                             return std::string(test.param == SIGINT ? "SIGINT" : test.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST_F(Runner, APlotOfAMillionStepsIsAsSmallAsOneOfAFew) {
    // The level rises and falls every 20 steps, crossing both thresholds.
    std::string input = "time,upperThreshold,lowerThreshold,level\n";
    for (int i = 0; i <= 100000; ++i)
        input += std::to_string(i * 10) + ",2,1," + (i % 2 ? "3" : "0") + "\n";
    const fs::path svg = out() / "plot.svg";
    const Outcome outcome = run({"--stop-time", "1e6", "--step-size", "1", "--input", file("in.csv", input), "--output",
                                 (out() / "out.csv").string(), "--plot", svg.string(), BRIMGATE_FMU});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_LT(fs::file_size(svg), 100000u);
    EXPECT_THAT(readText(svg), HasSubstr("<path"));
}

// The arguments and then the shipped FMU.
std::vector<std::string> shipped(std::vector<std::string> arguments) {
    arguments.push_back(BRIMGATE_FMU);
    return arguments;
}

// ---------------------------------------------------------------------------
// Hostile and careless input: special result files, extreme values, a long
// unpack, and an FMU that answers what brimgate.so never does.

// brimgate.so's description with `output` as the name of its output.
std::string withOutputName(const std::string& xmlName) {
    return replaced(shippedDescription(), "name=\"switchOutput\"", "name=\"" + xmlName + "\"");
}

TEST_F(Runner, NamesAreQuotedInTheCsvAndEscapedInThePlot) {
    const fs::path svg = out() / "plot.svg";
    const Outcome outcome = run({"--stop-time", "0.5", "--step-size", "0.5", "--plot", svg.string(),
                                 fmu("names.fmu", fmuWith(withOutputName("a&amp;b&lt;c&quot;d")))});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out), ElementsAre("\"time\",\"a&b<c\"\"d\"", "0,0", "0.5,0"));
    EXPECT_THAT(readText(svg), HasSubstr(">a&amp;b&lt;c&quot;d</text>"));
    EXPECT_THAT(readText(svg), Not(HasSubstr("a&b")));
}

// The numbers' axis carries the unit that every number plotted declares, by
// its own unit or its declared type's, and otherwise says only "value".
TEST_F(Runner, ThePlotLabelsTheNumbersWithTheUnitTheyShare) {
    const std::string types = R"(<UnitDefinitions><Unit name="m"/><Unit name="cm"/><Unit name="&lt;m&gt;"/></UnitDefinitions>
  <TypeDefinitions><SimpleType name="Length"><Real unit="cm"/></SimpleType></TypeDefinitions>
  <LogCategories>)";
    const struct {
        const char* kind;
        const char* level;       // attributes of level's Real
        const char* thresholds;  // and of both thresholds'
        const char* input;
        const char* label;
    } cases[] = {
        {"none", "", "", "time,level,upperThreshold@0,0,2@1,3,2@", "value"},
        {"one", R"( unit="m")", R"( unit="m")", "time,level,upperThreshold@0,0,2@1,3,2@", "value [m]"},
        {"of the declared type", R"( declaredType="Length")", R"( declaredType="Length")",
         "time,level,lowerThreshold@0,0,2@1,3,2@", "value [cm]"},
        {"its own over its type's", R"( declaredType="Length" unit="m")", R"( unit="m")",
         "time,level,upperThreshold@0,0,2@1,3,2@", "value [m]"},
        {"two", R"( unit="m")", R"( declaredType="Length")", "time,level,upperThreshold@0,0,2@1,3,2@", "value"},
        {"one and none", R"( unit="m")", "", "time,level,upperThreshold@0,0,2@1,3,2@", "value"},
        {"of the numbers plotted only", R"( unit="m")", "", "time,level@0,0@1,3@", "value [m]"},
        {"with markup", R"( unit="&lt;m&gt;")", R"( unit="&lt;m&gt;")", "time,level,upperThreshold@0,0,2@1,3,2@",
         "value [&lt;m&gt;]"},
    };
    const fs::path svg = out() / "plot.svg";
    for (const auto& c : cases) {
        std::string description = replaced(shippedDescription(), "<LogCategories>", types);
        description = replaced(description, R"((name="level"[^>]*>\s*<Real))", std::string("$1") + c.level);
        description = replaced(description, R"((name="(upper|lower)Threshold"[^>]*>\s*<Real))",
                               std::string("$1") + c.thresholds);
        const Outcome outcome = run({"--stop-time", "1", "--step-size", "0.5", "--input",
                                     file("in.csv", replaced(c.input, "@", "\n")), "--plot", svg.string(),
                                     fmu("units.fmu", fmuWith(description))});
        ASSERT_EQ(outcome.status, 0) << c.kind << ": " << outcome.err;
        const std::string text = readText(svg);
        const size_t upright = text.find("rotate(-90");  // the one text turned upright
        ASSERT_NE(upright, std::string::npos) << c.kind;
        const size_t begin = text.find('>', upright) + 1;
        EXPECT_EQ(text.substr(begin, text.find("</text>", begin) - begin), c.label) << c.kind;
    }
}

TEST_F(Runner, AValidDenormalStepSizeOfTheDescriptionIsUsed) {
    const std::string text = replaced(shippedDescription(), "<DefaultExperiment[^>]*/>",
                                      R"(<DefaultExperiment stopTime="1e-323" stepSize=" 4.9e-324 "/>)");
    EXPECT_THAT(csvRows({}, fmu("denormal.fmu", fmuWith(text))), ElementsAre("0,0", "5e-324,0", "1e-323,0"));
}

// Line ends and a byte order mark as editors on any system write them.
TEST_F(Runner, InputFilesTakeAByteOrderMarkAndAnyLineEnd) {
    for (const char* end : {"\n", "\r\n", "\r"}) {
        std::string input = "\xEF\xBB\xBFtime,upperThreshold,lowerThreshold,level@0,2,1,0@0.5,2,1,0@0.5,2,1,3@";
        input = replaced(input, "@", end);
        EXPECT_THAT(csvRows({"--stop-time", "1", "--step-size", "0.25", "--input", file("in.csv", input)}),
                    ElementsAre("0,0", "0.25,0", "0.5,0", "0.75,1", "1,1"))
            << "line end " << (end[0] == '\n' ? "LF" : end[1] ? "CRLF" : "CR");
    }
}

TEST_F(Runner, ResultFilesGetThePermissionsOfAnyNewFileAndReplacedOnesKeepTheirs) {
    const fs::path csv = out() / "result.csv";
    const fs::path svg = out() / "result.svg";
    const auto permissions = [](const fs::path& path) { return fs::status(path).permissions(); };
    for (const mode_t mask : {022, 077, 002}) {
        fs::remove(csv);
        fs::remove(svg);
        const mode_t previous = umask(mask);
        const Outcome outcome = run(shipped({"--stop-time", "0.5", "--step-size", "0.5", "--output", csv.string(),
                                             "--plot", svg.string()}));
        umask(previous);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(permissions(csv), static_cast<fs::perms>(0666 & ~mask)) << "umask " << mask;
        EXPECT_EQ(permissions(svg), static_cast<fs::perms>(0666 & ~mask)) << "umask " << mask;
    }
    fs::permissions(csv, static_cast<fs::perms>(0640));
    ASSERT_EQ(run(shipped({"--stop-time", "0.5", "--step-size", "0.5", "--output", csv.string()})).status, 0);
    EXPECT_EQ(permissions(csv), static_cast<fs::perms>(0640));
    EXPECT_THAT(readText(csv), ::testing::StartsWith("\"time\""));
}

TEST_F(Runner, ALongValidOutputNameIsWritten) {
    const fs::path csv = out() / (std::string(250, 'n') + ".csv");  // 254 bytes, NAME_MAX is 255
    const Outcome outcome = run(shipped({"--stop-time", "0.5", "--step-size", "0.5", "--output", csv.string()}));
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(entries(out()), ElementsAre(csv.filename().string()));
}

// A symbolic link counts as its target; a FIFO and a character device are
// written in place; a regular file or a new name is replaced whole.
TEST_F(Runner, ResultsGoThroughLinksPipesAndDevicesAndLeaveThemAsTheyWere) {
    const std::vector<std::string> options{"--stop-time", "1", "--step-size", "0.5"};
    const std::string expected = run(shipped(options)).out;
    ASSERT_THAT(expected, HasSubstr("\n1,0\n"));
    const auto runTo = [&](const fs::path& destination) {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--output", destination.string(), BRIMGATE_FMU});
        return run(arguments);
    };

    // A link to a regular file: the link stays, the file is replaced.
    const fs::path target = out() / "target.csv";
    writeText(target, "old\n");
    fs::create_symlink("target.csv", out() / "link.csv");
    ASSERT_EQ(runTo(out() / "link.csv").status, 0);
    EXPECT_TRUE(fs::is_symlink(out() / "link.csv"));
    EXPECT_EQ(readText(target), expected);

    // A chain of links to a name that does not exist yet: the file appears there.
    fs::create_symlink("second.lnk", out() / "first.lnk");
    fs::create_symlink("created.csv", out() / "second.lnk");
    ASSERT_EQ(runTo(out() / "first.lnk").status, 0);
    EXPECT_EQ(readText(out() / "created.csv"), expected);

    // A FIFO, directly and through a link, read as the rows come.
    const fs::path fifo = out() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", out() / "fifo.lnk");
    for (const fs::path& name : {fifo, out() / "fifo.lnk"}) {
        std::string read;
        std::thread reader([&read, &fifo] { read = readText(fifo); });
        const Outcome outcome = runTo(name);
        reader.join();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(read, expected) << name;
        EXPECT_TRUE(fs::is_fifo(fifo));
    }

    // Standard output through a link of our own to what /dev/stdout names.
    fs::create_symlink("/proc/self/fd/1", out() / "stdout");
    const Outcome toStdout = runTo(out() / "stdout");
    EXPECT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, expected);
    EXPECT_TRUE(fs::is_symlink(out() / "stdout"));

    EXPECT_THAT(entries(out()), ElementsAre("created.csv", "fifo", "fifo.lnk", "first.lnk", "link.csv",
                                            "second.lnk", "stdout", "target.csv"));
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

// Device nodes made here, as /dev's null, full and loop0 are made: the
// character devices are written in place, the block device is refused.
TEST_F(Runner, ResultsGoToCharacterDevicesInPlaceAndNeverToABlockDevice) {
    const fs::path null = out() / "null";
    const fs::path full = out() / "full";
    const fs::path block = out() / "block";
    if (mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        if (std::getenv("CI") && std::string(std::getenv("CI")) == "true")
            FAIL() << "cannot make device nodes (CI runs as root): " << std::strerror(errno);
        GTEST_SKIP() << "device nodes need root: " << std::strerror(errno);
    }
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    ASSERT_EQ(mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)), 0);
    Outcome outcome = run(shipped({"--stop-time", "1", "--step-size", "0.5", "--output", null.string()}));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    outcome = run(shipped({"--stop-time", "1", "--step-size", "0.5", "--output", full.string()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(lines(outcome.err).back(), ::testing::EndsWith("No space left on device"));
    outcome = run(shipped({"--stop-time", "1", "--step-size", "0.5", "--plot", block.string()}));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(lines(outcome.err).back(), "brimgate-run: error: cannot write '" + block.string() + "': it is a block device");

    struct stat info;
    ASSERT_EQ(stat(null.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(stat(block.c_str(), &info), 0);
    EXPECT_TRUE(S_ISBLK(info.st_mode));
    EXPECT_THAT(entries(out()), ElementsAre("block", "full", "null"));
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

// Axes a few units in the last place wide, values near the largest double,
// infinities and NaN: the plot finishes, is well-formed, and draws no
// coordinate that is not a number.
TEST_F(Runner, APlotOfExtremeValuesIsFinishedAndWellFormed) {
    const char* const inputs[] = {
        "time,level\n0,1e15\n1,1000000000000000.125\n",
        ("time,upperThreshold,level\n0,1.7976931348623157e308,-1.7976931348623157e308\n1,inf,nan\n"
         "1.5,-inf,1.7e308\n2,nan,-1.7e308\n"),
        "time,level\n0,4.9e-324\n2,1e-323\n",
    };
    for (const char* input : inputs) {
        const fs::path svg = out() / "plot.svg";
        const Outcome outcome = run(shipped({"--stop-time", "2", "--step-size", "0.5", "--input",
                                             file("in.csv", input), "--output", (out() / "out.csv").string(),
                                             "--plot", svg.string()}));
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        const std::string text = readText(svg);
        EXPECT_THAT(text, ::testing::EndsWith("</svg>\n")) << input;
        EXPECT_THAT(text, Not(::testing::ContainsRegex("nan|inf"))) << input;
        if (!std::string(XMLLINT).empty()) {
            EXPECT_EQ(std::system((std::string(XMLLINT) + " --noout '" + svg.string() + "'").c_str()), 0) << input;
        }
    }
}

// A zip of one entry of `size` zero bytes, made as it is written, so that a
// test has a long unpack from a small archive.
class ZeroEntry {
public:
    static bool write(const fs::path& zipPath, const std::string& name, zip_uint64_t size) {
        ZeroEntry entry{size};
        int error = 0;
        zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!archive)
            return false;
        zip_source_t* source = zip_source_function(archive, callback, &entry);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, 0);
        if (index < 0 || zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1) != 0) {
            zip_discard(archive);
            return false;
        }
        return zip_close(archive) == 0;
    }

private:
    explicit ZeroEntry(zip_uint64_t size) : size_(size) {}

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto& entry = *static_cast<ZeroEntry*>(state);
        switch (command) {
        case ZIP_SOURCE_OPEN: entry.left_ = entry.size_; return 0;
        case ZIP_SOURCE_READ: {
            const zip_uint64_t count = std::min(length, entry.left_);
            std::memset(data, 0, count);
            entry.left_ -= count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_FREE: return 0;  // without it libzip keeps the source's own block
        case ZIP_SOURCE_STAT: {
            auto* info = static_cast<zip_stat_t*>(data);
            zip_stat_init(info);
            info->size = entry.size_;
            info->valid |= ZIP_STAT_SIZE;
            return sizeof *info;
        }
        case ZIP_SOURCE_ERROR: return 2 * sizeof(int);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: return -1;
        }
    }

    zip_uint64_t size_;
    zip_uint64_t left_ = 0;
};

// The file `name` somewhere below `directory`, once it exists.
bool appearsBelow(const fs::path& directory, const std::string& name) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(directory, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        if (it->path().filename() == name)
            return true;
    return false;
}

// A signal during the unpacking of a large entry (half a GiB of zeros, a
// small archive) ends it at once: 128 + the signal, nothing left behind.
TEST_F(Runner, ASignalStopsALongUnpackAndLeavesNothingBehind) {
    const fs::path archive = in() / "large.fmu";
    ASSERT_TRUE(ZeroEntry::write(archive, "resources/large.bin", zip_uint64_t(1) << 29));
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t pid = start({"--max-unpacked-size", "4294967296", "--output", (out() / "out.csv").string(),
                                 archive.string()});
        for (int i = 0; i < 12000 && !appearsBelow(temporary(), "large.bin"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(appearsBelow(temporary(), "large.bin")) << "the unpacking never began";
        kill(pid, signal);
        // A generous bound, only so that a runner that ignores the signal
        // fails the test instead of hanging it.
        int status = 0;
        for (int i = 0; i < 1200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the runner went on unpacking after the signal";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(lines(readText(stderrFile())).back(),
                  "brimgate-run: interrupted while unpacking 'resources/large.bin' from '" + archive.string() + "'");
        EXPECT_THAT(entries(temporary()), IsEmpty());
        EXPECT_THAT(entries(out()), IsEmpty());
    }
}

// The tests' FMU library (runner/tests/test_fmu.cpp) under a description of its
// variables.
std::string testFmuDescription() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="misbehaving" guid="{test}">
  <CoSimulation modelIdentifier="brimgate" canHandleVariableCommunicationStepSize="true"/>
  <LogCategories><Category name="logEvents"/></LogCategories>
  <DefaultExperiment startTime="0" stopTime="1" stepSize="0.5"/>
  <ModelVariables>
    <ScalarVariable name="warn" valueReference="0" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="messageLength" valueReference="1" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="y" valueReference="0" causality="output"><Real/></ScalarVariable>
  </ModelVariables>
</fmiModelDescription>
)";
}

TEST_F(Runner, AWarningIsToldOncePerFunctionAndTheRunGoesOn) {
    const std::string path = fmu("warns.fmu", fmuWith(testFmuDescription(), BRIMGATE_TEST_FMU_LIBRARY));
    const Outcome outcome = run({"--start-value", "warn=1", path});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out), ElementsAre("\"time\",\"y\"", "0,0", "0.5,0.5", "1,1"));
    EXPECT_THAT(lines(outcome.err),
                ::testing::UnorderedElementsAre(
                    "brimgate-run: warning: fmi2GetReal answered fmi2Warning; the run goes on (told once per function)",
                    "brimgate-run: warning: fmi2DoStep answered fmi2Warning; the run goes on (told once per function)"));
    const Outcome quiet = run({path});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");
}

// The logger formats into a buffer of 512 bytes first: messages of 511, 512
// and 513 characters and longer all arrive whole.
TEST_F(Runner, AnFmuMessageOfAnyLengthArrivesWhole) {
    const std::string path = fmu("talks.fmu", fmuWith(testFmuDescription(), BRIMGATE_TEST_FMU_LIBRARY));
    for (const int length : {2, 511, 512, 513, 5000}) {
        const Outcome outcome = run({"--stop-time", "0.5", "--log", "logEvents", "--start-value",
                                     "messageLength=" + std::to_string(length), path});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_THAT(lines(outcome.err),
                    ElementsAre("[fmi2OK] brimgate (logEvents): <" + std::string(length - 2, 'x') + ">"))
            << length;
    }
}

// What fmi2SetDebugLogging asks of an FMU that declares `categories`, as
// the tests' FMU reports it in its output debugLogging.
struct DebugLoggingCase {
    const char* label;
    const char* categories;  // the description's Category elements, or null for no LogCategories
    std::vector<std::string> options;
    const char* asked;
};

const DebugLoggingCase debugLoggingCases[] = {
    {"TheErrorCategoriesTheFmuDeclaresByDefault", R"(<Category name="logEvents"/><Category name="logError"/>)", {},
     "on: logError"},
    {"EveryErrorCategoryOfTheStandardAndLogError",
     R"(<Category name="logError"/><Category name="logStatusFatal"/><Category name="logEvents"/>)"
     R"(<Category name="logStatusError"/>)",
     {}, "on: logStatusError, logStatusFatal, logError"},
    // Every category on, and the runner shows only errors.
    {"AnFmuWithoutErrorCategoriesGetsThemAll", R"(<Category name="logEvents"/>)", {}, "on:"},
    {"AnFmuWithoutCategoriesGetsThemAll", nullptr, {}, "on:"},
    {"LogAddsToTheDefault", R"(<Category name="logEvents"/><Category name="logError"/>)", {"--log", "logEvents"},
     "on: logError, logEvents"},
    {"QuietAsksForNone", R"(<Category name="logEvents"/><Category name="logError"/>)", {"--quiet"}, "off:"},
    {"QuietWithLogAsksForThatCategoryOnly", R"(<Category name="logEvents"/><Category name="logError"/>)",
     {"--quiet", "--log", "logEvents"}, "on: logEvents"},
    {"LogAllAsksForEveryCategory", R"(<Category name="logEvents"/><Category name="logError"/>)", {"--log-all"},
     "on:"},
};

class RunnerDebugLogging : public Runner, public ::testing::WithParamInterface<DebugLoggingCase> {};

TEST_P(RunnerDebugLogging, AsksTheFmuForTheCategoriesOfTheRule) {
    const DebugLoggingCase& c = GetParam();
    const std::string categories =
        c.categories ? std::string("<LogCategories>") + c.categories + "</LogCategories>" : std::string();
    const std::string description = replaced(
        replaced(testFmuDescription(), R"(<LogCategories>[\s\S]*</LogCategories>)", categories),
        R"(<ScalarVariable name="y")",
        R"(<ScalarVariable name="debugLogging" valueReference="0" causality="output"><String/></ScalarVariable>)"
        R"(<ScalarVariable name="y")");
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--stop-time", "0.5", fmu("logging.fmu", fmuWith(description, BRIMGATE_TEST_FMU_LIBRARY))});
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out), ElementsAre("\"time\",\"debugLogging\",\"y\"",
                                                "0,\"" + std::string(c.asked) + "\",0",
                                                "0.5,\"" + std::string(c.asked) + "\",0.5"));
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerDebugLogging, ::testing::ValuesIn(debugLoggingCases),
                         [](const auto& test) { return std::string(test.param.label); });

// A run unpacks only what it reads: sources, documentation and another
// platform's binary, a megabyte each, do not count against a limit that the
// wanted entries fill exactly.
TEST_F(Runner, ARunUnpacksOnlyTheDescriptionItsPlatformsBinaryAndTheResources) {
    Entries files = fmuWith(shippedDescription());
    files.emplace_back("resources/data.txt", "resource\n");
    std::uint64_t wanted = 0;
    for (const auto& [name, content] : files)
        wanted += content.size();
    for (const char* unread : {"sources/model.cpp", "documentation/index.html", "binaries/win64/brimgate.dll"})
        files.emplace_back(unread, std::string(1 << 20, '\0'));
    const Outcome outcome =
        run({"--stop-time", "0", "--max-unpacked-size", std::to_string(wanted), fmu("sources.fmu", files)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

// A run that must fail: what it is given, the cause its one error line names,
// and its exit status: 2 for what the user asked wrongly (options, start
// values, input columns), 1 for a failure of the FMU or of a file.
struct Failure {
    const char* label;
    std::vector<std::string> (*arguments)(Runner& test);
    const char* cause;  // a regular expression for the rest of the line
    int status = 1;
    rlim_t fileSizeLimit = RLIM_INFINITY;  // the largest file the runner may write, as on a disk that is full
};

class RunnerFailure : public Runner, public ::testing::WithParamInterface<Failure> {};

// An FMU whose description has this DefaultExperiment.
std::vector<std::string> withDefaults(Runner& t, const std::string& experiment, std::vector<std::string> arguments) {
    const std::string text = replaced(shippedDescription(), "<DefaultExperiment[^>]*/>", experiment);
    arguments.push_back(t.fmu("defaults.fmu", fmuWith(text)));
    return arguments;
}

// The shipped FMU with a modelIdentifier of `identifier` and no binary.
std::vector<std::string> identifiedAs(Runner& t, const std::string& identifier) {
    const std::string text =
        replaced(shippedDescription(), "modelIdentifier=\"brimgate\"", "modelIdentifier=\"" + identifier + "\"");
    return {t.fmu("identifier.fmu", {{"modelDescription.xml", text}})};
}

// The shipped FMU with a first entry of a megabyte of zeros.
std::vector<std::string> withLargeEntry(Runner& t, std::vector<std::string> arguments) {
    Entries files = fmuWith(shippedDescription());
    files.insert(files.begin(), {"resources/large.bin", std::string(1 << 20, '\0')});
    arguments.push_back(t.fmu("large.fmu", files));
    return arguments;
}

// An input file of `text` for the shipped FMU.
std::vector<std::string> withInput(Runner& t, const std::string& text) {
    return shipped({"--input", t.file("in.csv", text)});
}

// The shipped FMU with one more entry, last, which must never be unpacked.
std::vector<std::string> withEntry(Runner& t, const std::string& name) {
    Entries files = fmuWith(shippedDescription());
    files.emplace_back(name, "out\n");
    return {t.fmu("hostile.fmu", files)};
}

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
    // Entries a run never unpacks are checked all the same.
    {"EntryOutsideTheArchiveAmongTheSources", [](Runner& t) { return withEntry(t, "sources/../../escaped.c"); },
     "'.*/hostile.fmu' holds the entry 'sources/../../escaped.c', which points outside the archive"},
    {"AbsoluteEntryInTheDocumentation", [](Runner& t) { return withEntry(t, "/tmp/documentation/index.html"); },
     "'.*/hostile.fmu' holds the entry '/tmp/documentation/index.html', which points outside the archive"},
    {"NoModelDescription",
     [](Runner& t) {
         Entries files = fmuWith(shippedDescription());
         files.erase(files.begin());
         return std::vector<std::string>{t.fmu("bare.fmu", files)};
     },
     "the FMU has no modelDescription.xml"},
    {"MalformedModelDescription",
     [](Runner& t) {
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
     "the FMU has no " BRIMGATE_FMI2_BINARIES "brimgate.so"},
    {"WrongGuid",
     [](Runner& t) {
         const std::string text = replaced(shippedDescription(), "guid=\"[^\"]*\"",
                                           "guid=\"{00000000-0000-0000-0000-000000000000}\"");
         return std::vector<std::string>{t.fmu("guid.fmu", fmuWith(text))};
     },
     "fmi2Instantiate refused to create an instance for the GUID "
     "\\{00000000-0000-0000-0000-000000000000\\} of modelDescription.xml"},
    {"UnknownStartValueName", [](Runner&) { return shipped({"--start-value", "nosuch=1"}); },
     "--start-value nosuch=1: the FMU has no variable 'nosuch'", 2},
    {"NonNumericStartValue", [](Runner&) { return shipped({"--start-value", "level=high"}); },
     "--start-value level=high: 'high' is not a number", 2},
    {"UnknownColumn",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,nosuch\n0,1\n")});
     },
     ".*/in.csv: the column 'nosuch' names no variable of the FMU", 2},
    {"OutputColumn",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,switchOutput\n0,1\n")});
     },
     ".*/in.csv: the column 'switchOutput' is neither an input nor a tunable parameter", 2},
    {"NonNumericCell",
     [](Runner& t) {
         return shipped({"--input", t.file("in.csv", "time,level\n0,1\n0.5,1.5x\n")});
     },
     ".*/in.csv line 3, column 'level': '1.5x' is not a number"},
    {"MissingInputFile", [](Runner&) { return shipped({"--input", "/nonexistent/in.csv"}); },
     "cannot open '/nonexistent/in.csv': No such file or directory"},
    {"UnknownLogCategory", [](Runner&) { return shipped({"--log", "logNothing"}); },
     "--log logNothing: the FMU declares no such category \\(it has logAll, logError, logFmiCall, logEvent\\)", 2},
    {"ZeroStepSize", [](Runner&) { return shipped({"--step-size", "0"}); }, "--step-size 0 is not positive", 2},
    {"NegativeStepSize", [](Runner&) { return shipped({"--step-size", "-0.5"}); },
     "--step-size -0.5 is not positive", 2},
    {"NanStepSize", [](Runner&) { return shipped({"--step-size", "nan"}); },
     "--step-size nan is not a finite number", 2},
    {"InfiniteStartTime", [](Runner&) { return shipped({"--start-time", "-inf"}); },
     "--start-time -inf is not a finite number", 2},
    {"InfiniteStopTime", [](Runner&) { return shipped({"--stop-time", "inf"}); },
     "--stop-time inf is not a finite number", 2},
    {"StopBeforeStart", [](Runner&) { return shipped({"--start-time", "2", "--stop-time", "1"}); },
     "--stop-time 1 is before the start time 2", 2},
    {"DefaultStepSizeNotPositive",
     [](Runner& t) { return withDefaults(t, R"(<DefaultExperiment stopTime="1" stepSize="0"/>)", {}); },
     "the DefaultExperiment's stepSize 0 is not positive; pass --step-size", 2},
    {"DefaultStopTimeNotFinite",
     [](Runner& t) { return withDefaults(t, R"(<DefaultExperiment stopTime="NaN" stepSize="0.5"/>)", {}); },
     "the DefaultExperiment's stopTime nan is not a finite number; pass --stop-time", 2},
    {"DefaultStopTimeBeforeTheStart",
     [](Runner& t) { return withDefaults(t, R"(<DefaultExperiment stopTime="1" stepSize="0.5"/>)", {"--start-time", "3"}); },
     "the DefaultExperiment's stopTime 1 is before the start time 3; pass --stop-time", 2},
    {"NoStopTime", [](Runner& t) { return withDefaults(t, R"(<DefaultExperiment stepSize="0.5"/>)", {}); },
     "no stop time: the FMU's DefaultExperiment gives none, so pass --stop-time", 2},
    {"StepTooSmallForTheTimes",
     [](Runner&) { return shipped({"--start-time", "1e9", "--stop-time", "1000000000.001", "--step-size", "1e-6"}); },
     "the step size 1e-06 is too small to advance a time of 1000000000.001", 2},
    {"StopOffTheGridOfAnFmuOfFixedSteps",
     [](Runner& t) {
         return std::vector<std::string>{"--stop-time", "1.1", "--step-size", "0.25",
                                         t.fmu("fixed.fmu", fmuWith(fixedStepDescription()))};
     },
     "the stop time 1.1 is not on the grid of the step size 0.25 from the start time 0, and the FMU takes no "
     "step of another size \\(it does not declare canHandleVariableCommunicationStepSize\\)",
     2},
    {"OutputIntervalNotAMultipleOfTheStep",
     [](Runner&) { return shipped({"--step-size", "0.25", "--output-interval", "0.3"}); },
     "the output interval 0.3 is not a whole multiple of the step size 0.25", 2},
    {"OutputIntervalNotPositive", [](Runner&) { return shipped({"--output-interval", "0"}); },
     "--output-interval 0 is not a positive finite number \\(see brimgate-run --help\\)", 2},
    {"IntegerColumnWithAFraction",
     [](Runner& t) { return shipped({"--input", t.file("in.csv", "time,spareInteger\n0,1.5\n")}); },
     ".*/in.csv line 2, column 'spareInteger': '1.5' is not an integer", 2},
    {"StringColumn",
     [](Runner& t) { return shipped({"--input", t.file("in.csv", "time,spareString\n0,1\n")}); },
     ".*/in.csv: the column 'spareString' is a String variable; the file holds numbers", 2},
    {"InputFileWithoutRows", [](Runner& t) { return shipped({"--input", t.file("in.csv", "time,level\n")}); },
     ".*/in.csv: no rows after the header"},
    {"ErrorStatusDuringTheRun",
     [](Runner& t) {
         // A description that declares an input the binary does not have.
         const std::string text = replaced(
             shippedDescription(), "</ModelVariables>",
             R"(<ScalarVariable name="ghost" valueReference="9" causality="input"><Real start="0"/></ScalarVariable></ModelVariables>)");
         return std::vector<std::string>{"--step-size", "0.25", "--input",
                                         t.file("in.csv", "time,ghost\n0.5,1\n"),
                                         t.fmu("ghost.fmu", fmuWith(text))};
     },
     "fmi2SetReal\\(ghost\\) returned fmi2Error in Initialization Mode at t = 0"},
    {"UnknownOption", [](Runner&) { return shipped({"--frobnicate"}); },
     "unknown option '--frobnicate' \\(see brimgate-run --help\\)", 2},
    // The model identifier is joined into the binary's path: only a C
    // identifier is taken, so no library outside the FMU is ever loaded.
    {"ModelIdentifierWithAParentComponent", [](Runner& t) { return identifiedAs(t, "../../../tmp/brimgate"); },
     "modelDescription.xml: the modelIdentifier \"../../../tmp/brimgate\" is not a C identifier \\(letters, "
     "digits and underscores\\)"},
    {"ModelIdentifierNamingALibraryOutsideTheFmu",
     [](Runner& t) {
         std::string library = BRIMGATE_LIBRARY;
         return identifiedAs(t, library.substr(0, library.size() - 3));
     },
     "modelDescription.xml: the modelIdentifier \"/.*/brimgate\" is not a C identifier \\(letters, digits and "
     "underscores\\)"},
    {"ModelIdentifierStartingWithADigit", [](Runner& t) { return identifiedAs(t, "2brimgate"); },
     "modelDescription.xml: the modelIdentifier \"2brimgate\" is not a C identifier \\(letters, digits and "
     "underscores\\)"},
    {"FmiVersionNeither20Nor3",
     [](Runner& t) {
         const std::string text = replaced(shippedDescription(), "fmiVersion=\"2.0\"", "fmiVersion=\"2.1\"");
         return std::vector<std::string>{t.fmu("version.fmu", fmuWith(text))};
     },
     "modelDescription.xml: fmiVersion \"2.1\" is neither 2.0 nor an FMI 3.0 version \\(3.0, 3.1, 3.0-alpha.2, "
     "...\\)"},
    {"TwoVariablesOfOneName",
     [](Runner& t) {
         return std::vector<std::string>{t.fmu("twice.fmu", fmuWith(withOutputName("level")))};
     },
     "modelDescription.xml: two variables are named 'level'"},
    {"InfiniteDefaultStepSize",
     [](Runner& t) { return withDefaults(t, R"(<DefaultExperiment stopTime="1" stepSize="INF"/>)", {}); },
     "the DefaultExperiment's stepSize inf is not a finite number; pass --step-size", 2},
    {"UnpackedSizeOverTheLimit", [](Runner& t) { return withLargeEntry(t, {"--max-unpacked-size", "100000"}); },
     "cannot unpack 'resources/large.bin' from '.*/large.fmu': the archive unpacks to more than 100000 bytes "
     "\\(see --max-unpacked-size\\)"},
    {"MaxUnpackedSizeNotABytesCount", [](Runner&) { return shipped({"--max-unpacked-size", "1e9"}); },
     "--max-unpacked-size: '1e9' is not a positive whole number of bytes \\(see brimgate-run --help\\)", 2},
    // A write that a full disk cuts short names the cause of the failure
    // that follows, not an errno of before.
    {"ShortWriteWhileUnpacking", [](Runner& t) { return withLargeEntry(t, {}); },
     "cannot unpack 'resources/large.bin' from '.*/large.fmu': File too large", 1, 100000},
    {"FirstColumnNotTime", [](Runner& t) { return withInput(t, "t,level\n0,1\n"); },
     ".*/in.csv line 1: the first column must be \"time\", not 't'"},
    {"TimeNotTheFirstColumn", [](Runner& t) { return withInput(t, "level,time\n1,0\n"); },
     ".*/in.csv line 1: the first column must be \"time\", not 'level'"},
    {"ColumnNamedTwice", [](Runner& t) { return withInput(t, "time,level,\"level\"\n0,1,2\n"); },
     ".*/in.csv line 1: the column 'level' appears twice"},
    {"RowWithFewerCellsThanTheHeader", [](Runner& t) { return withInput(t, "time,level,upperThreshold\n0,1,2\n1,1\n"); },
     ".*/in.csv line 3: 2 cells where the header has 3"},
    {"TimeNotFinite", [](Runner& t) { return withInput(t, "time,level\n0,1\ninf,2\n"); },
     ".*/in.csv line 3: the time inf is not finite"},
    {"TimeGoingBack", [](Runner& t) { return withInput(t, "time,level\n0,1\n1,1\n0.5,2\n"); },
     ".*/in.csv line 4: the time 0.5 is before the time of the row above"},
    {"CarriageReturnInsideALine", [](Runner& t) { return withInput(t, "time,level\n0,1\n0.5,2\r,3\n"); },
     ".*/in.csv line 3, column 'level': a carriage return inside the line \\(lines end in LF, CRLF or CR\\)"},
    {"NulInACell", [](Runner& t) { return withInput(t, std::string("time,level\n0,1\n0.5,2\0x\n", 24)); },
     ".*/in.csv line 3, column 'level': '2\\\\x00x' is not a number"},
    {"ControlCharacterInAColumnName", [](Runner& t) { return withInput(t, "time,lev\x1b[2Jel\n0,1\n"); },
     ".*/in.csv line 1: the name of column 2, 'lev\\\\x1b\\[2Jel', holds a control character"},
    {"OutputIsADirectory", [](Runner& t) { return shipped({"--output", t.in().string()}); },
     "cannot write '.*/in': it is a directory"},
    {"PlotIsASocket",
     [](Runner& t) {
         const std::string path = (t.in() / "socket").string();
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof address.sun_path - 1);
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
         close(fd);
         return shipped({"--plot", path});
     },
     "cannot write '.*/in/socket': it is a socket"},
    {"OutputAndPlotNameTheSameFile",
     [](Runner& t) { return shipped({"--output", (t.out() / "same").string(), "--plot", (t.out() / "./same").string()}); },
     "--output .*/out/same and --plot .*/out/./same name the same file", 2},
    {"OutputAndPlotNameOneFileThroughALink",
     [](Runner& t) {
         writeText(t.in() / "same", "");
         fs::create_symlink(t.in() / "same", t.in() / "link");
         return shipped({"--output", (t.in() / "same").string(), "--plot", (t.in() / "link").string()});
     },
     "--output .*/in/same and --plot .*/in/link name the same file", 2},
    {"TinyIntervalOfAnFmuOfFixedSteps",
     [](Runner& t) {
         return std::vector<std::string>{"--stop-time", "1e-12", "--step-size", "1",
                                         t.fmu("fixed.fmu", fmuWith(fixedStepDescription()))};
     },
     "the stop time 1e-12 is not on the grid of the step size 1 from the start time 0, and the FMU takes no "
     "step of another size \\(it does not declare canHandleVariableCommunicationStepSize\\)",
     2},
};

TEST_P(RunnerFailure, NamesTheCauseInOneLineAndLeavesNoResultBehind) {
    const Failure& failure = GetParam();
    std::vector<std::string> arguments = failure.arguments(*this);
    arguments.insert(arguments.begin(), {"--output", (out() / "result.csv").string(), "--plot",
                                         (out() / "result.svg").string()});
    // The limit and an ignored SIGXFSZ pass to the runner as it starts; a
    // write past the limit then fails with EFBIG after a short write.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    struct sigaction ignore = {}, kept = {};
    ignore.sa_handler = SIG_IGN;
    if (failure.fileSizeLimit != RLIM_INFINITY) {
        rlimit limited = previous;
        limited.rlim_cur = failure.fileSizeLimit;
        sigaction(SIGXFSZ, &ignore, &kept);
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    const Outcome outcome = run(arguments);
    if (failure.fileSizeLimit != RLIM_INFINITY) {
        setrlimit(RLIMIT_FSIZE, &previous);
        sigaction(SIGXFSZ, &kept, nullptr);
    }

    EXPECT_EQ(outcome.status, failure.status);
    EXPECT_EQ(outcome.out, "");
    std::vector<std::string> own;
    for (const std::string& line : lines(outcome.err))
        if (line.rfind("brimgate-run", 0) == 0)
            own.push_back(line);
    ASSERT_THAT(own, ::testing::SizeIs(1)) << outcome.err;
    EXPECT_THAT(lines(outcome.err).back(), ::testing::MatchesRegex(std::string("brimgate-run: error: ") + failure.cause));
    EXPECT_THAT(entries(out()), IsEmpty());
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Runner, RunnerFailure, ::testing::ValuesIn(failures), ByLabel());

TEST_F(Runner, WrongGuidForwardsTheFmusOwnRefusal) {
    const std::string text = replaced(shippedDescription(), "guid=\"[^\"]*\"", "guid=\"{0}\"");
    const Outcome outcome = run({fmu("guid.fmu", fmuWith(text))});
    EXPECT_THAT(lines(outcome.err), ::testing::Contains(::testing::StartsWith(
                                        "[fmi2Error] brimgate (error): fmi2Instantiate: Wrong GUID {0}.")));
}

}  // namespace
