// brimgate-run --sweep as a user meets it: the program run on a table of
// start values, judged by its exit status, its summary, the per-run files it
// leaves, and against single runs of the same settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/tests/program_test.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

// The runs ("run N: ..." lines) whose messages hold `part`, each once.
std::vector<int> runsWith(const std::vector<std::string>& log, const std::string& part) {
    std::vector<int> runs;
    for (const std::string& line : log) {
        if (line.rfind("run ", 0) != 0 || line.find(part) == std::string::npos)
            continue;
        const int run = std::stoi(line.substr(4));
        if (runs.empty() || runs.back() != run)
            runs.push_back(run);
    }
    return runs;
}

size_t count(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// The probe model of the library's tests as an FMU whose runs fail on
// request: the status its steps answer (stepStatus) and a request to
// terminate (terminate) are parameters, and lastPoint is the last
// communication point it stepped from.
std::string probeDescription(bool onlyOncePerProcess) {
    const std::string& shipped = shippedDescription();
    const size_t at = shipped.find("guid=\"") + 6;
    const std::string guid = shipped.substr(at, shipped.find('"', at) - at);
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="probe" guid=")" + guid + R"(" numberOfEventIndicators="0">
  <CoSimulation modelIdentifier="brimgate_probe" canHandleVariableCommunicationStepSize="true"
    canBeInstantiatedOnlyOncePerProcess=")" + (onlyOncePerProcess ? "true" : "false") + R"("/>
  <LogCategories>
    <Category name="logAll"/><Category name="logError"/><Category name="logFmiCall"/><Category name="logEvent"/>
  </LogCategories>
  <DefaultExperiment startTime="0" stopTime="1" stepSize="0.5"/>
  <ModelVariables>
    <ScalarVariable name="stepStatus" valueReference="0" causality="parameter" variability="tunable"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="terminate" valueReference="0" causality="parameter" variability="tunable"><Boolean start="false"/></ScalarVariable>
    <ScalarVariable name="lastPoint" valueReference="0" causality="output" variability="discrete"><Real/></ScalarVariable>
  </ModelVariables>
  <ModelStructure><Outputs><Unknown index="3"/></Outputs></ModelStructure>
</fmiModelDescription>
)";
}

class Sweep : public ProgramTest {
public:
    Sweep() : ProgramTest("brimgate-sweep-test") {}

    std::string probe(bool onlyOncePerProcess = false) {
        const fs::path path = in() / (onlyOncePerProcess ? "probe-once.fmu" : "probe.fmu");
        EXPECT_TRUE(writeZip(path, {{"modelDescription.xml", probeDescription(onlyOncePerProcess)},
                                    {BRIMGATE_FMI2_BINARIES "brimgate_probe.so", readText(BRIMGATE_PROBE_LIBRARY)}}));
        return path.string();
    }
    std::string fmuWithDescription(const std::string& name, const std::string& description) {
        EXPECT_TRUE(writeZip(in() / name, {{"modelDescription.xml", description},
                                           {BRIMGATE_FMI2_BINARIES "brimgate.so", readText(BRIMGATE_LIBRARY)}}));
        return (in() / name).string();
    }

    // A sweep of brimgate.fmu over `table` with the common options; asserts success.
    std::string summary(const std::string& table, std::vector<std::string> options) {
        options.insert(options.begin(), {"--sweep", table});
        options.push_back(BRIMGATE_FMU);
        const Outcome outcome = run(options);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_THAT(entries(temporary()), IsEmpty());
        return outcome.out;
    }
};

// A level ramp from 0 up to 2 and back down, every run's input.
const char* const ramp = "time,level\n0,0\n1,2\n2,0\n";

std::vector<std::string> rampOptions(Sweep& t) {
    return {"--stop-time", "2", "--step-size", "0.1", "--input", t.file("ramp.csv", ramp)};
}

TEST_F(Sweep, SummaryHasARowPerRunWithTheTableValuesAndEachOutputsLastMinAndMax) {
    const std::string table = file("table.csv",
                                   "upperThreshold,\"lowerThreshold\",spareString,spareBoolean0,spareInteger\n"
                                   "1.5,0.5,\"a, \"\"b\"\"\",true,7\n"
                                   "3, 5e-1 ,plain,0,-2\n"
                                   "\r\n"
                                   "0.25,0.25,\"\",1,0\r\n");
    EXPECT_EQ(summary(table, rampOptions(*this)),
              "\"run\",\"status\",\"message\",\"upperThreshold\",\"lowerThreshold\",\"spareString\","
              "\"spareBoolean0\",\"spareInteger\",\"switchOutput\",\"min(switchOutput)\",\"max(switchOutput)\"\n"
              "0,ok,,1.5,0.5,\"a, \"\"b\"\"\",1,7,0,0,1\n"
              "1,ok,,3,0.5,\"plain\",0,-2,0,0,0\n"
              "2,ok,,0.25,0.25,\"\",1,0,0,0,1\n");
}

// A table of thresholds that puts some runs on, some off and some switching.
std::string thresholdTable(size_t runs) {
    std::string text = "upperThreshold,lowerThreshold\n";
    for (size_t i = 0; i < runs; ++i) {
        const double upper = 0.25 + static_cast<double>(i % 17) * 0.125;
        const double lower = upper - 0.1 - static_cast<double>(i % 5) * 0.3;
        std::ostringstream row;
        row.precision(17);
        row << upper << ',' << lower << '\n';
        text += row.str();
    }
    return text;
}

// The run-<index>.csv files of a directory, by name.
std::map<std::string, std::string> runFiles(const fs::path& directory) {
    std::map<std::string, std::string> files;
    for (const std::string& name : entries(directory))
        files[name] = readText(directory / name);
    return files;
}

void expectSameFiles(const std::map<std::string, std::string>& files,
                     const std::map<std::string, std::string>& expected) {
    ASSERT_EQ(files.size(), expected.size());
    for (const auto& [name, text] : expected) {
        const auto found = files.find(name);
        ASSERT_NE(found, files.end()) << name;
        EXPECT_EQ(found->second, text) << name;
    }
}

TEST_F(Sweep, ResultsAreTheSameWhateverTheWorkersInstancesAndShards) {
    const size_t runs = 40;
    const std::string table = file("table.csv", thresholdTable(runs));
    const std::vector<std::string> common = rampOptions(*this);
    auto with = [&](std::vector<std::string> more, const std::string& directory) {
        more.insert(more.end(), {"--output-dir", (out() / directory).string()});
        more.insert(more.end(), common.begin(), common.end());
        return more;
    };
    const std::string reference = summary(table, with({"--jobs", "1"}, "reference"));
    ASSERT_THAT(lines(reference), SizeIs(runs + 1));
    const auto referenceFiles = runFiles(out() / "reference");
    ASSERT_THAT(referenceFiles, SizeIs(runs));

    const std::vector<std::pair<const char*, std::vector<std::string>>> ways = {
        {"four-workers", {"--jobs", "4"}},
        {"every-core", {}},
        {"fresh-instances", {"--jobs", "1", "--fresh-instances"}},
        {"fresh-instances-on-three-workers", {"--jobs", "3", "--fresh-instances"}},
    };
    for (const auto& [label, options] : ways) {
        SCOPED_TRACE(label);
        EXPECT_EQ(summary(table, with(options, label)), reference);
        expectSameFiles(runFiles(out() / label), referenceFiles);
    }

    // Shards, concatenated with the headers after the first dropped and sorted by run.
    std::vector<std::pair<int, std::string>> rows;
    std::string header;
    for (int i = 0; i < 3; ++i) {
        const std::string part =
            summary(table, with({"--shard", std::to_string(i) + "/3", "--jobs", "2"}, "shards"));
        std::vector<std::string> partLines = lines(part);
        ASSERT_FALSE(partLines.empty());
        header = partLines[0];
        for (size_t k = 1; k < partLines.size(); ++k) {
            const int index = std::stoi(partLines[k]);
            EXPECT_EQ(index % 3, i);
            rows.emplace_back(index, partLines[k]);
        }
    }
    std::sort(rows.begin(), rows.end());
    std::string merged = header + "\n";
    for (const auto& row : rows)
        merged += row.second + "\n";
    EXPECT_EQ(merged, reference);
    expectSameFiles(runFiles(out() / "shards"), referenceFiles);

    // A sweep's run is a single run with the row's start values.
    for (const size_t index : {size_t{0}, size_t{7}, runs - 1}) {
        const std::vector<std::string> cells = [&] {
            std::vector<std::string> result;
            std::istringstream row(lines(readText(table))[index + 1]);
            for (std::string cell; std::getline(row, cell, ',');)
                result.push_back(cell);
            return result;
        }();
        std::vector<std::string> single = {"--start-value", "upperThreshold=" + cells[0], "--start-value",
                                           "lowerThreshold=" + cells[1]};
        single.insert(single.end(), common.begin(), common.end());
        single.push_back(BRIMGATE_FMU);
        const Outcome outcome = run(single);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, referenceFiles.at("run-" + std::to_string(index) + ".csv")) << "run " << index;
    }
}

TEST_F(Sweep, AFailedRunKeepsItsRowAndTheWorkerTakesANewInstance) {
    const std::string table = file("table.csv",
                                   "stepStatus,terminate\n"
                                   "0,false\n"   // ok
                                   "3,false\n"   // fmi2Error at the first step
                                   "0,false\n"   // ok, on a new instance
                                   "0,true\n"    // the FMU ends the run early
                                   "0,false\n");  // ok, on the instance reset
    const Outcome outcome = run({"--sweep", table, "--jobs", "1", "--log", "logFmiCall", "--output-dir",
                                 (out() / "runs").string(), probe()});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::vector<std::string> rows = lines(outcome.out);
    ASSERT_THAT(rows, SizeIs(6)) << outcome.out;
    EXPECT_EQ(rows[0], "\"run\",\"status\",\"message\",\"stepStatus\",\"terminate\",\"lastPoint\","
                       "\"min(lastPoint)\",\"max(lastPoint)\"");
    EXPECT_EQ(rows[1], "0,ok,,0,0,0.5,0,0.5");
    // Its one row, at the start time, is the output it reached.
    EXPECT_THAT(rows[2], MatchesRegex("1,error,\"[^\"]*fmi2DoStep[^\"]*fmi2Error[^\"]*\",3,0,[0-9.]+,[0-9.]+,[0-9.]+"));
    EXPECT_EQ(rows[3], "2,ok,,0,0,0.5,0,0.5");
    EXPECT_THAT(rows[4], StartsWith("3,terminated,\""));
    EXPECT_EQ(rows[5], "4,ok,,0,0,0.5,0,0.5");
    // The failed run left no results file.
    EXPECT_THAT(entries(out() / "runs"), ElementsAre("run-0.csv", "run-2.csv", "run-3.csv", "run-4.csv"));

    // Run 1's instance is freed after its error; run 2 gets a new one, which
    // the runs after it share.
    const std::vector<std::string> log = lines(outcome.err);
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2Reset"), ElementsAre(1, 3, 4)) << outcome.err;
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2FreeInstance"), ElementsAre(1, 4)) << outcome.err;
}

// On one worker each run's last, least and greatest values are its own: the
// run always on and the run always off after one that switched.
TEST_F(Sweep, EachRunOfAWorkerHasExtremesOfItsOwn) {
    const std::string table = file("table.csv",
                                   "upperThreshold,lowerThreshold,switchOutput\n"
                                   "1.5,0.5,false\n"  // on and off again
                                   "-0.5,-1,true\n"   // on throughout
                                   "3,1,false\n");    // off throughout
    std::vector<std::string> options = rampOptions(*this);
    options.insert(options.end(), {"--jobs", "1"});
    EXPECT_THAT(lines(summary(table, options)),
                ElementsAre(StartsWith("\"run\""), "0,ok,,1.5,0.5,0,0,0,1", "1,ok,,-0.5,-1,1,1,1,1",
                            "2,ok,,3,1,0,0,0,0"));
}

// The tests' FMU (runner/tests/test_fmu.cpp): z is NaN before numbersFrom and 1
// from it on, y the time; failInitialization makes its initialization fail.
std::string testFmuDescription() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="misbehaving" guid="{test}">
  <CoSimulation modelIdentifier="brimgate" canHandleVariableCommunicationStepSize="true"/>
  <DefaultExperiment startTime="0" stopTime="1" stepSize="0.5"/>
  <ModelVariables>
    <ScalarVariable name="numbersFrom" valueReference="2" causality="parameter" variability="fixed"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="failInitialization" valueReference="2" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="y" valueReference="0" causality="output"><Real/></ScalarVariable>
    <ScalarVariable name="z" valueReference="3" causality="output"><Real/></ScalarVariable>
  </ModelVariables>
</fmiModelDescription>
)";
}

// A NaN counts only where every point is NaN; a run that fails before its
// first point, on a worker that ran before, has no output values at all.
TEST_F(Sweep, ExtremesSkipNaNAndARunWithoutPointsHasEmptyCells) {
    const fs::path path = in() / "test.fmu";
    ASSERT_TRUE(writeZip(path, {{"modelDescription.xml", testFmuDescription()},
                                {BRIMGATE_FMI2_BINARIES "brimgate.so", readText(BRIMGATE_TEST_FMU_LIBRARY)}}));
    const std::string table = file("table.csv",
                                   "numbersFrom,failInitialization\n"
                                   "0.5,0\n"  // NaN at the start, 1 at 0.5 and 1
                                   "2,0\n"    // NaN at every point
                                   "0.5,1\n");
    const Outcome outcome = run({"--sweep", table, "--jobs", "1", path.string()});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_THAT(lines(outcome.out),
                ElementsAre("\"run\",\"status\",\"message\",\"numbersFrom\",\"failInitialization\",\"y\",\"min(y)\","
                            "\"max(y)\",\"z\",\"min(z)\",\"max(z)\"",
                            "0,ok,,0.5,0,1,0,1,1,1,1", "1,ok,,2,0,1,0,1,nan,nan,nan",
                            "2,error,\"fmi2ExitInitializationMode returned fmi2Error at t = 0\",0.5,1,,,,,,"));
}

// The tests' FMU with one Real input, u, and one Boolean output, high (u
// above 0.5): the shape of a sweep whose steps take the runner's own loop of
// usual steps. troubleCall answers troubleStatus from troubleTime on, and
// each step logs a message (messageLength), so that a step made twice shows.
std::string usualShapeDescription() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<fmiModelDescription fmiVersion="2.0" modelName="troubled" guid="{test}">
  <CoSimulation modelIdentifier="brimgate" canHandleVariableCommunicationStepSize="true"/>
  <LogCategories><Category name="logEvents"/></LogCategories>
  <DefaultExperiment startTime="0" stopTime="1" stepSize="0.125"/>
  <ModelVariables>
    <ScalarVariable name="troubleCall" valueReference="3" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="troubleStatus" valueReference="4" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="troubleTime" valueReference="4" causality="parameter" variability="fixed"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="messageLength" valueReference="1" causality="parameter" variability="fixed"><Integer start="0"/></ScalarVariable>
    <ScalarVariable name="u" valueReference="1" causality="input"><Real start="0"/></ScalarVariable>
    <ScalarVariable name="high" valueReference="0" causality="output"><Boolean/></ScalarVariable>
  </ModelVariables>
</fmiModelDescription>
)";
}

// Whatever an FMU answers part-way through the usual steps of a sweep's run
// (a warning, which the run goes on after, or a failure of the inputs' set,
// the step or the outputs' get), the run ends as the general loop ends it,
// which a sweep that writes its runs' files takes: the same summary, with
// the values of the rows before a failure, and the same messages, each step
// made once.
TEST_F(Sweep, AnswersPartWayThroughTheUsualStepsAreTakenAsTheGeneralLoopTakesThem) {
    const fs::path path = in() / "troubled.fmu";
    ASSERT_TRUE(writeZip(path, {{"modelDescription.xml", usualShapeDescription()},
                                {BRIMGATE_FMI2_BINARIES "brimgate.so", readText(BRIMGATE_TEST_FMU_LIBRARY)}}));
    const std::string table = file("table.csv",
                                   "troubleCall,troubleStatus,troubleTime\n"
                                   "0,0,0\n"      // no trouble
                                   "1,1,0.7\n"    // fmi2SetReal warns from 0.75 on
                                   "2,1,0.7\n"    // fmi2DoStep warns
                                   "3,1,0.7\n"    // fmi2GetBoolean warns
                                   "1,3,0.7\n"    // fmi2SetReal fails
                                   "2,3,0.7\n"    // fmi2DoStep fails
                                   "3,3,0.7\n"    // fmi2GetBoolean fails
                                   "2,2,0.7\n"    // fmi2DoStep discards
                                   "2,4,0.7\n"    // fmi2DoStep answers fmi2Fatal: a new instance
                                   "0,0,0\n");
    std::vector<std::string> arguments = {"--sweep", table, "--jobs", "1", "--input",
                                          file("u.csv", "time,u\n0,0\n1,1\n"), "--log", "logEvents",
                                          "--start-value", "messageLength=4"};
    // fmi2Fatal's instance is left to the process's end, unfreed.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::vector<std::string> environment = {"ASAN_OPTIONS=" + std::string(asan ? asan : "") +
                                                  ":detect_leaks=0"};
    arguments.push_back(path.string());
    const Outcome usual = run(arguments, environment);
    arguments.insert(arguments.end() - 1, {"--output-dir", (out() / "runs").string()});
    const Outcome general = run(arguments, environment);

    EXPECT_EQ(usual.status, 1) << usual.err;
    EXPECT_THAT(lines(usual.out),
                ElementsAre("\"run\",\"status\",\"message\",\"troubleCall\",\"troubleStatus\",\"troubleTime\","
                            "\"high\",\"min(high)\",\"max(high)\"",
                            "0,ok,,0,0,0,1,0,1", "1,ok,,1,1,0.7,1,0,1", "2,ok,,2,1,0.7,1,0,1",
                            "3,ok,,3,1,0.7,1,0,1",
                            "4,error,\"fmi2SetReal(u) returned fmi2Error at t = 0.75\",1,3,0.7,1,0,1",
                            "5,error,\"fmi2DoStep returned fmi2Error at t = 0.75 with the step size 0.125\","
                            "2,3,0.7,1,0,1",
                            // Its row at 0.75 is not made: the last is 0.625's.
                            "6,error,\"fmi2GetBoolean(high) returned fmi2Error at t = 0.75\",3,3,0.7,0,0,0",
                            "7,error,\"fmi2DoStep returned fmi2Discard at t = 0.75 with the step size 0.125, and "
                            "the FMU does not ask to terminate\",2,2,0.7,1,0,1",
                            "8,error,\"fmi2DoStep returned fmi2Fatal at t = 0.75 with the step size 0.125\","
                            "2,4,0.7,1,0,1",
                            "9,ok,,0,0,0,1,0,1"));
    const std::vector<std::string> log = lines(usual.err);
    for (const char* function : {"fmi2SetReal", "fmi2DoStep", "fmi2GetBoolean"})
        EXPECT_EQ(count(log, std::string(function) + " answered fmi2Warning"), 1u) << function << "\n" << usual.err;
    // A step's message for each of the 8 steps, none made twice.
    for (const int run : {0, 1, 2, 3, 9})
        EXPECT_EQ(count(log, "run " + std::to_string(run) + ": [fmi2OK] brimgate (logEvents): <xx>"), 8u)
            << "run " << run << "\n" << usual.err;

    EXPECT_EQ(general.status, usual.status);
    EXPECT_EQ(general.out, usual.out);
    EXPECT_EQ(general.err, usual.err);
    EXPECT_THAT(entries(out() / "runs"), ElementsAre("run-0.csv", "run-1.csv", "run-2.csv", "run-3.csv", "run-9.csv"));
}

// With --fresh-instances no instance is reset: each run frees its own.
TEST_F(Sweep, FreshInstancesAreFreedAfterEachRunAndNeverReset) {
    const Outcome outcome = run({"--sweep", file("table.csv", "stepStatus\n0\n0\n0\n"), "--jobs", "1",
                                 "--fresh-instances", "--log", "logFmiCall", probe()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out), SizeIs(4));
    const std::vector<std::string> log = lines(outcome.err);
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2Reset"), IsEmpty()) << outcome.err;
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2FreeInstance"), ElementsAre(0, 1, 2)) << outcome.err;
    EXPECT_EQ(count(log, "(logFmiCall): fmi2FreeInstance"), 3u) << outcome.err;
}

TEST_F(Sweep, AfterFmi2FatalTheInstanceIsLeftAloneAndANewOneTakesTheNextRun) {
    const std::string table = file("table.csv", "stepStatus\n4\n0\n");
    // The standard forbids any call after fmi2Fatal, freeing included: the
    // instance's memory is left to the process's end.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const Outcome outcome = run({"--sweep", table, "--jobs", "1", "--log", "logFmiCall", probe()},
                                {"ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::vector<std::string> rows = lines(outcome.out);
    ASSERT_THAT(rows, SizeIs(3)) << outcome.out;
    EXPECT_THAT(rows[1], MatchesRegex("0,error,\"[^\"]*fmi2Fatal[^\"]*\",4,0,0,0"));
    EXPECT_EQ(rows[2], "1,ok,,0,0.5,0,0.5");
    const std::vector<std::string> log = lines(outcome.err);
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2Reset"), IsEmpty()) << outcome.err;
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2FreeInstance"), ElementsAre(1)) << outcome.err;
}

TEST_F(Sweep, AnFmuInstantiatedOnlyOncePerProcessGetsOneWorkerAndOneInstance) {
    const std::string ok = file("ok.csv", "stepStatus\n0\n0\n0\n");
    const Outcome outcome = run({"--sweep", ok, "--jobs", "4", "--log", "logFmiCall", probe(true)});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out), SizeIs(4));
    const std::vector<std::string> log = lines(outcome.err);
    EXPECT_EQ(count(log, "instantiated only once per process"), 1u) << outcome.err;
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2Reset"), ElementsAre(1, 2)) << outcome.err;
    EXPECT_THAT(runsWith(log, "(logFmiCall): fmi2FreeInstance"), ElementsAre(2)) << outcome.err;

    // When its one instance fails, the runs left are not run, and say why.
    const std::string failing = file("failing.csv", "stepStatus\n0\n3\n0\n0\n");
    const Outcome failed = run({"--sweep", failing, probe(true)});
    EXPECT_EQ(failed.status, 1) << failed.err;
    const std::vector<std::string> rows = lines(failed.out);
    ASSERT_THAT(rows, SizeIs(5)) << failed.out;
    EXPECT_THAT(rows[1], StartsWith("0,ok,,"));
    EXPECT_THAT(rows[2], StartsWith("1,error,"));
    for (const size_t i : {3u, 4u})
        EXPECT_THAT(rows[i], MatchesRegex(std::to_string(i - 1) +
                                          ",error,\"not run: [^\"]*only once per process[^\"]*run 1[^\"]*\",0,,,"));
}

TEST_F(Sweep, InterruptsEndTheRunsInProgressAndWriteTheSummaryOfWhatFinished) {
    const std::string table = file("table.csv", thresholdTable(20000));
    const fs::path summaryFile = out() / "summary.csv";
    // The rows written so far: on standard output, or in the temporary file
    // beside the summary's name.
    const auto written = [&](bool toFile) {
        if (!toFile)
            return lines(readText(stdoutFile())).size();
        size_t most = 0;
        for (const std::string& name : entries(out()))
            most = std::max(most, lines(readText(out() / name)).size());
        return most;
    };
    for (const bool toFile : {false, true}) {
        for (const int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(toFile ? "--summary FILE, " : "standard output, ") + std::to_string(signal));
            std::vector<std::string> arguments = {"--sweep", table, "--jobs", "2", "--stop-time", "10", "--step-size",
                                                  "0.001"};
            if (toFile)
                arguments.insert(arguments.end(), {"--summary", summaryFile.string()});
            arguments.push_back(BRIMGATE_FMU);
            fs::remove(summaryFile);
            const pid_t pid = start(arguments);
            // Waits, without a deadline, for the first summary rows.
            int status = 0;
            while (written(toFile) < 2) {
                ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the runner ended early: " << readText(stderrFile());
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            kill(pid, signal);
            const Outcome outcome = finish(pid);
            EXPECT_EQ(outcome.status, 128 + signal) << outcome.err;
            if (toFile) {
                EXPECT_EQ(outcome.out, "");
                // The summary under its name, and no temporary file beside it.
                EXPECT_THAT(entries(out()), ElementsAre("summary.csv"));
            }
            const std::vector<std::string> rows = lines(toFile ? readText(summaryFile) : outcome.out);
            ASSERT_GE(rows.size(), 2u);
            EXPECT_THAT(rows[0], StartsWith("\"run\",\"status\",\"message\",\"upperThreshold\""));
            EXPECT_LT(rows.size(), 20001u) << "the sweep ended before the signal came";
            // Every run handed out has finished: the rows are the first runs, in order, all done.
            for (size_t i = 1; i < rows.size(); ++i)
                EXPECT_THAT(rows[i], StartsWith(std::to_string(i - 1) + ",ok,,")) << "row " << i;
            EXPECT_THAT(lines(outcome.err), Contains(StartsWith("brimgate-run: interrupted")));
            EXPECT_THAT(entries(temporary()), IsEmpty());
        }
    }
}

// A sweep that must be refused before any run: what it is given, and the
// cause its one error line names.
struct Refusal {
    const char* label;
    const char* table;  // the table's text, or null for the default one
    std::vector<std::string> options;
    const char* cause;  // a regular expression for the rest of the line
};

const char* const goodTable = "upperThreshold,lowerThreshold\n2,1\n3,1\n";

const Refusal refusals[] = {
    {"UnknownName", "upperThreshold,nosuch\n2,1\n", {},
     ".*table.csv line 1, column 'nosuch': .*no variable 'nosuch'.*"},
    {"Constant", "limit\n2\n", {}, ".*table.csv line 1, column 'limit': .*'limit'.*"},
    {"OutputWithoutStartValue", "derived\n2\n", {}, ".*table.csv line 1, column 'derived': .*'derived'.*"},
    {"DuplicateColumn", "upperThreshold,lowerThreshold,\"upperThreshold\"\n1,2,3\n", {},
     ".*table.csv line 1: the column 'upperThreshold' appears twice"},
    {"NotANumber", "upperThreshold,lowerThreshold\n2,1\n\n3,high\n", {},
     ".*table.csv line 4 \\(run 1\\), column 'lowerThreshold': 'high' is not a number"},
    {"NotAnInteger", "spareInteger\n1.5\n", {},
     ".*table.csv line 2 \\(run 0\\), column 'spareInteger': '1.5' .*integer.*"},
    {"NotABoolean", "spareBoolean0\n2\n", {}, ".*table.csv line 2 \\(run 0\\), column 'spareBoolean0': '2' .*"},
    {"WrongWidth", "upperThreshold,lowerThreshold\n2,1\n3\n", {},
     ".*table.csv line 3 \\(run 1\\): 1 cells where the header has 2"},
    {"UnclosedQuote", "spareString\n\"open\n", {}, ".*table.csv line 2: cell 1 has no closing quote"},
    {"StrayCarriageReturn", "upperThreshold\n1\r2\n", {}, ".*table.csv line 2: a carriage return inside the line.*"},
    {"ControlByteInAName", "upper\x01Threshold\n1\n", {},
     ".*table.csv line 1: the name of column 1, 'upper\\\\x01Threshold', holds a control character"},
    {"Empty", "\n \n", {}, ".*table.csv: the table is empty.*"},
    {"HeaderOnly", "upperThreshold,lowerThreshold\n", {}, ".*table.csv: the table has no runs.*"},
    {"ShardNotANumber", nullptr, {"--shard", "one/2"}, "--shard 'one/2' is not I/N .*"},
    {"ShardOfZero", nullptr, {"--shard", "0/0"}, "--shard '0/0': N must be at least 1.*"},
    {"ShardPastTheCount", nullptr, {"--shard", "2/2"}, "--shard '2/2': I must be less than N.*"},
    {"NegativeShard", nullptr, {"--shard", "-1/2"}, "--shard '-1/2' is not I/N .*"},
    {"NoJobs", nullptr, {"--jobs", "0"}, "--jobs '0' .*"},
    {"JobsNotANumber", nullptr, {"--jobs", "many"}, "--jobs 'many' .*"},
    {"OutputFile", nullptr, {"--output", "x.csv"}, "--output .*--sweep.*--output-dir.*"},
    {"Plot", nullptr, {"--plot", "x.svg"}, "--plot .*--sweep.*"},
    {"SummaryOverTheTable", nullptr, {"--summary", "@table"}, "--summary '.*table.csv' is the file .*"},
    {"StartValueAlsoInTheTable", nullptr, {"--start-value", "upperThreshold=2"},
     "--start-value upperThreshold=2: .*column of the sweep table.*"},
};

class SweepRefusal : public Sweep, public ::testing::WithParamInterface<Refusal> {};

TEST_P(SweepRefusal, ExitsWith2BeforeAnyRunNamingTheCause) {
    const Refusal& refusal = GetParam();
    // brimgate.fmu, with a constant and an output that takes no start value.
    const std::string description = replaced(
        shippedDescription(), "</ModelVariables>",
        R"(<ScalarVariable name="limit" valueReference="2" causality="local" variability="constant"><Real start="1"/></ScalarVariable>)"
        R"(<ScalarVariable name="derived" valueReference="2" causality="output" variability="discrete" initial="calculated"><Real/></ScalarVariable></ModelVariables>)");
    std::vector<std::string> arguments = {"--sweep", file("table.csv", refusal.table ? refusal.table : goodTable),
                                          "--summary", (out() / "summary.csv").string(), "--output-dir",
                                          (out() / "runs").string(), "--log", "logFmiCall"};
    for (const std::string& option : refusal.options)
        arguments.push_back(option == "@table" ? (in() / "table.csv").string() : option);
    arguments.push_back(fmuWithDescription("extra.fmu", description));
    const Outcome outcome = run(arguments);

    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    ASSERT_THAT(lines(outcome.err), SizeIs(1)) << outcome.err;
    EXPECT_THAT(outcome.err, MatchesRegex(std::string("brimgate-run: error: ") + refusal.cause + "\n"));
    EXPECT_THAT(entries(out()), IsEmpty());
    EXPECT_THAT(entries(temporary()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Sweep, SweepRefusal, ::testing::ValuesIn(refusals), ByLabel());

TEST_F(Sweep, FreshInstancesAreRefusedForAnFmuInstantiatedOnlyOncePerProcess) {
    const Outcome outcome = run({"--sweep", file("table.csv", "stepStatus\n0\n"), "--fresh-instances", probe(true)});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, MatchesRegex("brimgate-run: error: --fresh-instances: .*only once per process.*\n"));
}

TEST_F(Sweep, SweepOptionsWithoutASweepAreRefused) {
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--jobs", "2"}, {"--fresh-instances"}, {"--summary", "s.csv"},
          {"--output-dir", "runs"}, {"--shard", "0/2"}}) {
        std::vector<std::string> arguments = options;
        arguments.push_back(BRIMGATE_FMU);
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.status, 2) << options[0];
        EXPECT_THAT(outcome.err, MatchesRegex("brimgate-run: error: " + options[0] + " .*--sweep.*\n"));
    }
}

}  // namespace
