// brimgate-run on FMI 3.0 FMUs, as a user meets it: the tests' FMI 3.0 FMU
// (runner/tests/test_fmu3.cpp), whose variants and scripted parameters make
// every path of a run happen and which refuses, with fmi3Error, what the
// standard does not allow a host; and brimgate's FMI 3.0 archive, whose rows
// are the FMI 2.0 archive's. Judged by the exit status, the rows and
// standard error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "runner/fmu/platform.h"
#include "runner/tests/program_test.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The cells of a CSV line as the runner writes them: texts in double
// quotes, a doubled quote standing for one.
std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> result(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            result.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            result.emplace_back();
        } else {
            result.back() += c;
        }
    }
    return result;
}

// Of each row of `csv`, the named columns joined by spaces.
std::vector<std::string> picked(const std::string& csv, const std::vector<std::string>& names) {
    const std::vector<std::string> rows = lines(csv);
    std::vector<std::string> result;
    if (rows.empty())
        return result;
    const std::vector<std::string> header = cells(rows[0]);
    std::vector<size_t> columns;
    for (const std::string& name : names) {
        const auto found = std::find(header.begin(), header.end(), name);
        EXPECT_NE(found, header.end()) << name << " in " << rows[0];
        columns.push_back(found == header.end() ? 0 : static_cast<size_t>(found - header.begin()));
    }
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> row = cells(rows[i]);
        std::string text;
        for (const size_t j : columns)
            text += (text.empty() ? "" : " ") + (j < row.size() ? row[j] : "?");
        result.push_back(text);
    }
    return result;
}

size_t count(const std::vector<std::string>& log, const std::string& part) {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// The lines of standard error that are the runner's own.
std::vector<std::string> ownLines(const std::string& err) {
    std::vector<std::string> own;
    for (const std::string& line : lines(err))
        if (line.rfind("brimgate-run", 0) == 0)
            own.push_back(line);
    return own;
}

const std::string binaryEntry =
    std::string("binaries/") + fmi3PlatformFolder(thisPlatform) + "/brimgate_test_fmu3" + librarySuffix(thisPlatform.os);

std::string variantDescription(const std::string& variant) {
    return readText(fs::path(BRIMGATE_TEST_FMU3_DESCRIPTIONS) / (variant + ".xml"));
}

class Fmi3Runner : public ProgramTest {
public:
    Fmi3Runner() : ProgramTest("brimgate-run-fmi3-test") {}

    // The tests' FMI 3.0 FMU of `description`, with a resources folder
    // unless `resources` is false, and `library` (if any) as its binary.
    std::string fmu(const std::string& name, const std::string& description, bool resources = true,
                    const char* library = BRIMGATE_TEST_FMU3_LIBRARY) {
        Entries files = {{"modelDescription.xml", description}};
        if (library)
            files.emplace_back(binaryEntry, readText(library));
        if (resources)
            files.emplace_back("resources/readme.txt", "The FMU looks only whether this folder is there.\n");
        EXPECT_TRUE(writeZip(in() / name, files)) << name;
        return (in() / name).string();
    }
    std::string variant(const std::string& name) { return fmu(name + ".fmu", variantDescription(name)); }
};

// ---------------------------------------------------------------------------
// The paths of a run, each made by a variant and its scripted parameters.
// The rows are time, events and lastEvent (none 0, input 1, state 2, time 3,
// other 4), and the echo of the input where there is one.

struct PathCase {
    const char* label;
    const char* variant;
    std::vector<std::string> arguments;
    const char* input;  // the input file, or none
    std::vector<std::string> rows;
    const char* ending = nullptr;  // the runner's line on standard error, where it has one
};

class Fmi3Paths : public Fmi3Runner, public ::testing::WithParamInterface<PathCase> {
protected:
    // The case's arguments, with its input file where it has one, and the
    // columns its rows pick: the events', then the input's echo.
    std::vector<std::string> argumentsOf(const PathCase& path, std::vector<std::string>& columns) {
        std::vector<std::string> arguments = path.arguments;
        columns = {"time", "events", "lastEvent"};
        if (path.input) {
            const std::string text = path.input;
            const std::string name = text.substr(5, text.find('\n') - 5);  // after "time,"
            columns.push_back(name.substr(0, name.size() - 2) + "Out");
            arguments.insert(arguments.end(), {"--input", file("in.csv", text)});
        }
        return arguments;
    }
};

TEST_P(Fmi3Paths, GiveTheRowsOfTheStandardsRules) {
    const PathCase& path = GetParam();
    std::vector<std::string> columns;
    std::vector<std::string> arguments = argumentsOf(path, columns);
    arguments.push_back(variant(path.variant));
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(picked(outcome.out, columns), ElementsAreArray(path.rows));
    std::vector<std::string> own = ownLines(outcome.err);
    own.erase(std::remove_if(own.begin(), own.end(),
                             [](const std::string& line) { return line.find("leave out") != std::string::npos; }),
              own.end());
    if (path.ending)
        EXPECT_THAT(own, ElementsAre(std::string("brimgate-run: ") + path.ending)) << outcome.err;
    else
        EXPECT_THAT(own, IsEmpty()) << outcome.err;
}

std::vector<std::string> starts(std::initializer_list<const char*> values) {
    std::vector<std::string> arguments;
    for (const char* value : values)
        arguments.insert(arguments.end(), {"--start-value", value});
    return arguments;
}

const PathCase pathCases[] = {
    {"AnEventInsideAStepWithoutEventModeOrEarlyReturn", "basic", starts({"eventTime=0.3"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 1 2", "0.75 1 2", "1 1 2"}},
    // lastSuccessfulTime is a communication point with a row, and the run
    // goes on from there to the grid.
    {"AnEarlyReturnAtAnEventHandledInside", "no-event-mode", starts({"eventTime=0.3"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.3 1 2", "0.5 1 2", "0.75 1 2", "1 1 2"}},
    // The row before the event and the row after it, at one time; Event
    // Mode updates the discrete states until none is left to update.
    {"AnEarlyReturnIntoEventModeWithThreeRounds", "full", starts({"eventTime=0.3", "rounds=3"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.3 0 0", "0.3 1 2", "0.5 1 2", "0.75 1 2", "1 1 2"}},
    {"EventHandlingNeededAtTheEndOfAStep", "no-early-return", starts({"eventTime=0.3"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.5 1 2", "0.75 1 2", "1 1 2"}},
    // After terminateSimulation the step's row, at lastSuccessfulTime, ends
    // the results, and the run ends well.
    {"TerminateSimulationFromAnEarlyReturn", "no-event-mode", starts({"terminateTime=0.6"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.6 0 0"},
     "the FMU asked to end the run at t = 0.6 (fmi3DoStep set terminateSimulation)"},
    {"TerminateSimulationAtTheEndOfAStep", "no-early-return", starts({"terminateTime=0.6"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.75 0 0"},
     "the FMU asked to end the run at t = 0.75 (fmi3DoStep set terminateSimulation)"},
    {"TerminateSimulationFromUpdateDiscreteStates", "full", starts({"eventTime=0.3", "terminateAtEvent=1"}),
     nullptr, {"0 0 0", "0.25 0 0", "0.3 0 0", "0.3 1 2"},
     "the FMU asked to end the run at t = 0.3 (fmi3UpdateDiscreteStates set terminateSimulation)"},
    // Early returns without progress are points too, as long as they end.
    {"EarlyReturnsWithoutProgressThatEnd", "no-event-mode", starts({"stallTime=0.5", "stallCount=2"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.5 0 0", "0.5 0 0", "0.75 0 0", "1 0 0"}},
    // A time event that fmi3UpdateDiscreteStates announces gets a
    // communication point and Event Mode there.
    {"ATimeEventBetweenPointsGetsAPointOfItsOwn", "full", starts({"timeEventTime=0.6"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.6 0 0", "0.6 1 3", "0.75 1 3", "1 1 3"}},
    {"ATimeEventOnTheGridOfFixedSteps", "fixed-step", starts({"timeEventTime=0.5"}), nullptr,
     {"0 0 0", "0.25 0 0", "0.5 0 0", "0.5 1 3", "0.75 1 3", "1 1 3"}},
    // Input events, jumps and changes of held columns, go in Event Mode.
    {"AnInputEventBetweenPointsGetsAPointAndEventMode", "full", {},
     "time,int32In\n0,-5\n0.6,-5\n0.6,7\n1,7\n",
     {"0 0 0 -5", "0.25 0 0 -5", "0.5 0 0 -5", "0.6 0 0 -5", "0.6 1 1 7", "0.75 1 1 7", "1 1 1 7"}},
    // Where steps do not vary, at the next point, still in Event Mode.
    {"AnInputEventBetweenPointsOfFixedStepsAtTheNextPoint", "fixed-step", {}, "time,int8In\n0,-5\n0.6,7\n1,7\n",
     {"0 0 0 -5", "0.25 0 0 -5", "0.5 0 0 -5", "0.75 0 0 -5", "0.75 1 1 7", "1 1 1 7"}},
    {"AJumpOfAContinuousInputInEventMode", "full", {}, "time,float32In\n0,0.5\n0.5,0.5\n0.5,1.5\n1,1.5\n",
     {"0 0 0 0.5", "0.25 0 0 0.5", "0.5 0 0 0.5", "0.5 1 4 1.5", "0.75 1 4 1.5", "1 1 4 1.5"}},
    // The Event Mode that initialisation ends in takes a jump at the start.
    {"AJumpAtTheStartInTheEventModeOfInitialisation", "full", {}, "time,int32In\n0,-5\n0,7\n1,7\n",
     {"0 1 1 7", "0.25 1 1 7", "0.5 1 1 7", "0.75 1 1 7", "1 1 1 7"}},
    // Without Event Mode the FMU takes the change inside the next step.
    {"AnInputChangeWithoutEventMode", "basic", {}, "time,booleanIn\n0,1\n0.6,0\n1,0\n",
     {"0 0 0 1", "0.25 0 0 1", "0.5 0 0 1", "0.6 0 0 1", "0.75 1 1 0", "1 1 1 0"}},
    // An interpolated input from the point an early return reached, and
    // from a time event's point, in Event Mode there; a sweep's sampled
    // values do not hold for these points, which its runs sample themselves.
    {"AnInputFromThePointOfAnEarlyReturn", "no-event-mode", starts({"eventTime=0.3"}), "time,float64In\n0,0\n1,1\n",
     {"0 0 0 0", "0.25 0 0 0", "0.3 1 2 0.25", "0.5 1 2 0.30000000000000004", "0.75 1 2 0.5", "1 1 2 0.75"}},
    {"AnInputAtATimeEventsPointInEventMode", "full", starts({"timeEventTime=0.6"}), "time,float64In\n0,0\n1,1\n",
     {"0 0 0 0", "0.25 0 0 0", "0.5 0 0 0.25", "0.6 0 0 0.5", "0.6 1 3 0.6", "0.75 1 3 0.6", "1 1 3 0.75"}},
    // With an output interval, no rows at the points of events.
    {"AnOutputIntervalLeavesOutThePointsOfEvents", "full",
     {"--output-interval", "0.5", "--start-value", "eventTime=0.3", "--start-value", "timeEventTime=0.6"}, nullptr,
     {"0 0 0", "0.5 1 2", "1 2 3"}},
};

// A sweep's runs take the input file's values sampled once for all of them;
// a run that leaves the sweep's course (an early return, a time event, Event
// Mode) samples the rest itself. The results are the single run's.
TEST_P(Fmi3Paths, GiveTheRowsOfTheStandardsRulesInASweep) {
    const PathCase& path = GetParam();
    std::vector<std::string> columns;
    std::vector<std::string> arguments = argumentsOf(path, columns);
    arguments.insert(arguments.end(), {"--sweep", file("table.csv", "discardTime\n-1\n-1\n"), "--jobs", "1",
                                       "--output-dir", (out() / "runs").string(), "--summary",
                                       (out() / "summary.csv").string(), variant(path.variant)});
    const Outcome outcome = run(arguments);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (const char* name : {"run-0.csv", "run-1.csv"})
        EXPECT_THAT(picked(readText(out() / "runs" / name), columns), ElementsAreArray(path.rows)) << name;
}

INSTANTIATE_TEST_SUITE_P(Fmi3Runner, Fmi3Paths, ::testing::ValuesIn(pathCases), ByLabel());

// ---------------------------------------------------------------------------
// Values of every type, set and written exactly.

TEST_F(Fmi3Runner, EveryTypeIsSetAndWrittenToItsEnds) {
    const Outcome outcome =
        run({"--stop-time", "0", "--start-value", "uint64In=18446744073709551615", "--start-value",
             "int64In=-9223372036854775808", "--start-value", "enumIn=-1", "--start-value", "float32In=0.1",
             "--start-value", "int8In=127", "--start-value", "uint8In=0", "--start-value", "stringIn=x,\"y\"",
             "--start-value", "booleanIn=false", "--start-value", "offsets=1", variant("basic")});
    EXPECT_EQ(outcome.status, 2) << "an array takes no start value";
    EXPECT_THAT(outcome.err, HasSubstr("'offsets' is an array, which brimgate-run does not set"));

    const Outcome set = run({"--stop-time", "0", "--start-value", "uint64In=18446744073709551615", "--start-value",
                             "int64In=-9223372036854775808", "--start-value", "enumIn=-1", "--start-value",
                             "float32In=0.1", "--start-value", "int8In=127", "--start-value", "uint8In=0",
                             "--start-value", "stringIn=x,\"y\"", "--start-value", "booleanIn=false",
                             variant("basic")});
    ASSERT_EQ(set.status, 0) << set.err;
    const std::vector<std::string> rows = lines(set.out);
    ASSERT_THAT(rows, ::testing::SizeIs(2));
    EXPECT_EQ(rows[0],
              "\"time\",\"float64Out\",\"float32Out\",\"int8Out\",\"uint8Out\",\"int16Out\",\"uint16Out\","
              "\"int32Out\",\"uint32Out\",\"int64Out\",\"uint64Out\",\"booleanOut\",\"stringOut\",\"enumOut\","
              "\"events\",\"lastEvent\",\"fmuTime\",\"matrix[1]\",\"matrix[2]\",\"matrix[3]\",\"matrix[4]\","
              "\"resourcesGiven\",\"resets\"");
    // A Float32 as the double it is; the other starts as the description
    // gives them.
    EXPECT_EQ(rows[1],
              "0,0,0.10000000149011612,127,0,-32768,65535,-2147483648,4294967295,-9223372036854775808,"
              "18446744073709551615,0,\"x,\"\"y\"\"\",-1,0,0,0,11,12,21,22,1,0");

    // From an input file, whose integers stay below 2^53.
    const std::string input = file("typed.csv",
                                   "time,float64In,int16In,uint32In,int64In,enumIn,booleanIn\n"
                                   "0,-0.5,-32768,4294967295,-9007199254740991,5000000000,0\n");
    const Outcome fromFile = run({"--stop-time", "0", "--input", input, variant("basic")});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_THAT(picked(fromFile.out, {"float64Out", "int16Out", "uint32Out", "int64Out", "enumOut", "booleanOut"}),
                ElementsAre("-0.5 -32768 4294967295 -9007199254740991 5000000000 0"));
}

// The matrix's four values, row-major, and with every event 100 more.
TEST_F(Fmi3Runner, AnArrayOutputIsAColumnPerValueInRowMajorOrder) {
    const Outcome outcome = run({"--start-value", "eventTime=0.3", variant("basic")});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(picked(outcome.out, {"time", "matrix[1]", "matrix[2]", "matrix[3]", "matrix[4]"}),
                ElementsAre("0 11 12 21 22", "0.25 11 12 21 22", "0.5 111 112 121 122", "0.75 111 112 121 122",
                            "1 111 112 121 122"));
}

// Binary and Clock outputs are no columns, and one note says so.
TEST_F(Fmi3Runner, BinaryAndClockOutputsAreLeftOutWithOneNote) {
    const Outcome outcome = run({variant("full")});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_THAT(lines(outcome.out)[0], Not(HasSubstr("binaryOut")));
    EXPECT_THAT(lines(outcome.out)[0], Not(HasSubstr("tick")));
    EXPECT_THAT(ownLines(outcome.err),
                ElementsAre("brimgate-run: the results leave out the outputs binaryOut (Binary) and tick (Clock), "
                            "which are neither numbers nor texts"));
}

// The resource path where the archive has resources/, NULL where it has
// none; the FMU refuses a path to no folder, as FMPy passes one.
TEST_F(Fmi3Runner, TheResourcePathIsGivenOnlyWhereTheArchiveHasResources) {
    const Outcome with = run({"--stop-time", "0", fmu("with.fmu", variantDescription("basic"))});
    ASSERT_EQ(with.status, 0) << with.err;
    EXPECT_THAT(picked(with.out, {"resourcesGiven"}), ElementsAre("1"));
    const Outcome without = run({"--stop-time", "0", fmu("without.fmu", variantDescription("basic"), false)});
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_THAT(picked(without.out, {"resourcesGiven"}), ElementsAre("0"));
}

// ---------------------------------------------------------------------------
// Which of the FMU's messages reach standard error: by default those of
// logStatusError, which the tests' FMU declares; a discarded step's reason
// is logged under logStatusDiscard.

struct MessageCase {
    const char* label;
    std::vector<std::string> arguments;
    bool refusalShown;  // the FMU's fmi3Error message
    bool eventsShown;   // its logEvents messages
};

class Fmi3Messages : public Fmi3Runner, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(Fmi3Messages, AreThoseOfTheCategoriesAskedFor) {
    // A time event off the grid of an FMU that cannot vary its steps: the
    // step over it is refused with fmi3Error.
    std::vector<std::string> arguments = GetParam().arguments;
    arguments.insert(arguments.end(), {"--start-value", "timeEventTime=0.6", variant("fixed-step")});
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::string refusal = "[fmi3Error] brimgate_test_fmu3 (logStatusError): fmi3DoStep: the step from 0.5 to "
                                "0.75 passes the time event at 0.6 that fmi3UpdateDiscreteStates announced";
    const std::vector<std::string> err = lines(outcome.err);
    EXPECT_EQ(std::count(err.begin(), err.end(), refusal), GetParam().refusalShown ? 1 : 0) << outcome.err;
    EXPECT_EQ(outcome.err.find("(logEvents): announces a time event at 0.6") != std::string::npos,
              GetParam().eventsShown)
        << outcome.err;
    EXPECT_EQ(lines(outcome.err).back(), "brimgate-run: error: fmi3DoStep returned fmi3Error at t = 0.5 with the step "
                                         "size 0.25");
}

const MessageCase messageCases[] = {
    {"ByDefaultTheErrors", {}, true, false},
    {"WithACategoryAskedFor", {"--log", "logEvents"}, true, true},
    {"QuietWithoutThem", {"--quiet"}, false, false},
    {"QuietWithACategoryAskedFor", {"--quiet", "--log", "logEvents"}, false, true},
    {"Everything", {"--log-all"}, true, true},
};

INSTANTIATE_TEST_SUITE_P(Fmi3Runner, Fmi3Messages, ::testing::ValuesIn(messageCases), ByLabel());

// ---------------------------------------------------------------------------
// Runs that must fail: one line of the runner's own, last, and the exit
// status by the runner's rule (2 for what the user asked wrongly).

struct Fmi3Failure {
    const char* label;
    std::vector<std::string> (*arguments)(Fmi3Runner& test);
    const char* cause;  // a regular expression for the rest of the line
    int status = 1;
};

class Fmi3Failures : public Fmi3Runner, public ::testing::WithParamInterface<Fmi3Failure> {};

TEST_P(Fmi3Failures, NameTheCauseInOneLineAndLeaveNoResultBehind) {
    std::vector<std::string> arguments = GetParam().arguments(*this);
    arguments.insert(arguments.begin(), {"--output", (out() / "result.csv").string()});
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
    std::vector<std::string> own = ownLines(outcome.err);
    own.erase(std::remove_if(own.begin(), own.end(),
                             [](const std::string& line) { return line.find("leave out") != std::string::npos; }),
              own.end());
    EXPECT_THAT(own, ::testing::SizeIs(1)) << outcome.err;
    EXPECT_THAT(lines(outcome.err).back(),
                ::testing::MatchesRegex(std::string("brimgate-run: error: ") + GetParam().cause));
    EXPECT_THAT(entries(out()), IsEmpty());
}

// The basic variant's description with one text replaced.
std::vector<std::string> changed(Fmi3Runner& t, const std::string& pattern, const std::string& by) {
    return {t.fmu("changed.fmu", replaced(variantDescription("basic"), pattern, by))};
}

std::vector<std::string> withVariant(Fmi3Runner& t, const char* variant, std::vector<std::string> arguments) {
    arguments.push_back(t.variant(variant));
    return arguments;
}

const Fmi3Failure failureCases[] = {
    {"EarlyReturnsWithoutProgressAndWithoutEnd",
     [](Fmi3Runner& t) { return withVariant(t, "no-event-mode", {"--start-value", "stallCount=-1"}); },
     "fmi3DoStep returned early 101 times in a row at t = 0 without getting further"},
    {"EventModeRoundsWithoutEnd",
     [](Fmi3Runner& t) { return withVariant(t, "full", {"--start-value", "rounds=2000000000"}); },
     "fmi3UpdateDiscreteStates still asks for another round after 1000 rounds in Event Mode at t = 0"},
    // The standard: a host that does not retry a step treats fmi3Discard as
    // fmi3Error.
    {"ADiscardedStep", [](Fmi3Runner& t) { return withVariant(t, "basic", {"--start-value", "discardTime=0.6"}); },
     "fmi3DoStep returned fmi3Discard at t = 0.5 with the step size 0.25: the FMU is as it was before the step, and "
     "as brimgate-run tries no step again, the run ends as after fmi3Error"},
    {"AnInputClock", [](Fmi3Runner& t) { return withVariant(t, "input-clock", {}); },
     "the FMU has the input clock 'trigger': brimgate-run sets no clocks, and an FMU is not run with its input "
     "clocks ignored"},
    {"AWrongInstantiationToken",
     [](Fmi3Runner& t) { return changed(t, "\\{brimgate-test-fmu3-basic\\}", "{brimgate-test-fmu3-none}"); },
     "fmi3InstantiateCoSimulation refused to create an instance for the instantiation token "
     "\\{brimgate-test-fmu3-none\\} of modelDescription.xml"},
    {"AMissingExport",
     [](Fmi3Runner& t) {
         return std::vector<std::string>{
             t.fmu("fmi2.fmu", variantDescription("basic"), true, BRIMGATE_TEST_FMU_LIBRARY)};
     },
     "binaries/[a-z0-9_]+-[a-z]+/brimgate_test_fmu3.so does not export fmi3GetVersion"},
    {"NoBinaryUnderTheFmi3Folder",
     [](Fmi3Runner& t) {
         return std::vector<std::string>{t.fmu("folder.fmu", variantDescription("basic"), false, nullptr)};
     },
     "the FMU has no binaries/[a-z0-9_]+-[a-z]+/brimgate_test_fmu3.so"},
    {"NoIndependentVariable",
     [](Fmi3Runner& t) { return changed(t, "causality=\"independent\"", "causality=\"local\""); },
     "modelDescription.xml: no variable is independent \\(causality=\"independent\"\\), and FMI 3.0 requires "
     "exactly one"},
    {"TwoIndependentVariables",
     [](Fmi3Runner& t) {
         return changed(t, "name=\"fmuTime\" valueReference=\"52\" causality=\"output\"",
                        "name=\"fmuTime\" valueReference=\"52\" causality=\"independent\"");
     },
     "modelDescription.xml: two variables, 'time' and 'fmuTime', are independent, and FMI 3.0 allows exactly one"},
    {"SharedValueReferences",
     [](Fmi3Runner& t) { return changed(t, "valueReference=\"52\"", "valueReference=\"51\""); },
     "modelDescription.xml: the variables 'lastEvent' and 'fmuTime' share the value reference 51"},
    {"AStartValueOutOfItsTypesRange",
     [](Fmi3Runner& t) { return withVariant(t, "basic", {"--start-value", "int8In=128"}); },
     "--start-value int8In=128: '128' is outside the range of Int8, -128 to 127", 2},
    {"ABinaryStartValue",
     [](Fmi3Runner& t) { return withVariant(t, "basic", {"--start-value", "binaryIn=00"}); },
     "--start-value binaryIn=00: 'binaryIn' is a Binary variable, which brimgate-run does not set", 2},
    {"ABinaryInputColumn",
     [](Fmi3Runner& t) { return withVariant(t, "basic", {"--input", t.file("in.csv", "time,binaryIn\n0,1\n")}); },
     ".*/in.csv: the column 'binaryIn' is a Binary variable, which brimgate-run does not set", 2},
    {"AnIntegerInputOfMoreThan53Bits",
     [](Fmi3Runner& t) {
         return withVariant(t, "basic", {"--input", t.file("in.csv", "time,int64In\n0,9007199254740993\n")});
     },
     ".*/in.csv line 2, column 'int64In': '9007199254740992' is 2\\^53 or more in size, past which an input "
     "file's numbers are not exact integers",
     2},
};

INSTANTIATE_TEST_SUITE_P(Fmi3Runner, Fmi3Failures, ::testing::ValuesIn(failureCases), ByLabel());

// ---------------------------------------------------------------------------
// Sweeps: one instance per worker, reset between its runs, after fmi3Error
// too, as FMI 3.0 allows.

TEST_F(Fmi3Runner, ASweepResetsItsInstanceBetweenRunsAlsoAfterAnError) {
    // Run 1 steps over a time event that the FMU cannot take at a point of
    // its fixed steps, and answers fmi3Error.
    const std::string table = file("table.csv", "timeEventTime\n0.5\n0.6\n0.75\n");
    const Outcome outcome = run({"--sweep", table, "--jobs", "1", variant("fixed-step")});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    const std::vector<std::string> rows = lines(outcome.out);
    ASSERT_THAT(rows, ::testing::SizeIs(4)) << outcome.out;
    const std::vector<std::string> header = cells(rows[0]);
    const size_t resets = static_cast<size_t>(std::find(header.begin(), header.end(), "resets") - header.begin());
    const size_t events = static_cast<size_t>(std::find(header.begin(), header.end(), "events") - header.begin());
    ASSERT_LT(resets, header.size());
    const auto cell = [&](size_t row, size_t column) { return cells(rows[row])[column]; };
    EXPECT_EQ(cell(1, 1), "ok");
    EXPECT_EQ(cell(2, 1), "error");
    EXPECT_EQ(cell(3, 1), "ok");
    // The one instance: reset once before run 1, and again after its error.
    EXPECT_EQ(cell(1, resets), "0");
    EXPECT_EQ(cell(2, resets), "1");
    EXPECT_EQ(cell(3, resets), "2");
    EXPECT_EQ(cell(3, events), "1");
    EXPECT_EQ(cell(3, events + 2), "1") << "max(events) of run 2 is its own";
    // The summary keeps a UInt64's last, least and greatest value exactly.
    const size_t natural = static_cast<size_t>(std::find(header.begin(), header.end(), "uint64Out") - header.begin());
    ASSERT_LT(natural + 2, header.size());
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(cell(3, natural + k), "18446744073709551615");
}

// The no-event-mode variant with one Float64 input and one Boolean output
// alone: the shape of a sweep whose steps take the runner's own loop of
// usual steps.
std::string usualShapeDescription() {
    const std::string full = variantDescription("no-event-mode");
    return full.substr(0, full.find("  <ModelVariables>")) + R"(  <ModelVariables>
    <Float64 name="time" valueReference="0" causality="independent" variability="continuous"/>
    <Float64 name="eventTime" valueReference="1" causality="parameter" variability="fixed" start="-1"/>
    <Float64 name="terminateTime" valueReference="2" causality="parameter" variability="fixed" start="-1"/>
    <Float64 name="discardTime" valueReference="3" causality="parameter" variability="fixed" start="-1"/>
    <Float64 name="troubleTime" valueReference="58" causality="parameter" variability="fixed" start="-1"/>
    <Int32 name="troubleCall" valueReference="59" causality="parameter" variability="fixed" start="0"/>
    <Int32 name="troubleStatus" valueReference="60" causality="parameter" variability="fixed" start="0"/>
    <Float64 name="float64In" valueReference="10" causality="input" start="0"/>
    <Boolean name="booleanOut" valueReference="40" causality="output"/>
  </ModelVariables>
  <ModelStructure>
    <Output valueReference="40"/>
    <InitialUnknown valueReference="40"/>
  </ModelStructure>
</fmiModelDescription>
)";
}

// Whatever the FMU answers part-way through the usual steps of a sweep's run
// (a warning, which the run goes on after, a failure, or a step that returns
// early, asks to terminate or sets eventHandlingNeeded, which this FMU may
// not), the run ends as the general loop ends it, which a sweep that writes
// its runs' files takes: the same summary and the same messages.
TEST_F(Fmi3Runner, AnswersPartWayThroughTheUsualStepsAreTakenAsTheGeneralLoopTakesThem) {
    const std::string table = file("table.csv",
                                   "eventTime,terminateTime,discardTime,troubleCall,troubleStatus,troubleTime\n"
                                   "-1,-1,-1,0,0,-1\n"    // no trouble
                                   "0.7,-1,-1,0,0,-1\n"   // an early return at 0.7
                                   "-1,0.7,-1,0,0,-1\n"   // asks to terminate at 0.7
                                   "-1,-1,0.7,0,0,-1\n"   // discards the step over 0.7
                                   "-1,-1,-1,1,1,0.7\n"   // fmi3SetFloat64 warns from 0.75 on
                                   "-1,-1,-1,2,1,0.7\n"   // fmi3DoStep warns
                                   "-1,-1,-1,3,1,0.7\n"   // fmi3GetBoolean warns
                                   "-1,-1,-1,4,0,0.7\n"   // eventHandlingNeeded without Event Mode
                                   "-1,-1,-1,1,3,0.7\n"   // fmi3SetFloat64 fails
                                   "-1,-1,-1,3,3,0.7\n"   // fmi3GetBoolean fails
                                   "-1,-1,-1,0,0,-1\n");
    std::vector<std::string> arguments = {"--sweep", table, "--jobs", "1", "--step-size", "0.125", "--input",
                                          file("in.csv", "time,float64In\n0,0\n1,1\n"), "--log", "logEvents",
                                          fmu("usual.fmu", usualShapeDescription())};
    const Outcome usual = run(arguments);
    arguments.insert(arguments.end() - 1, {"--output-dir", (out() / "runs").string()});
    const Outcome general = run(arguments);

    EXPECT_EQ(usual.status, 1) << usual.err;
    const std::string values = ",1,1,1";  // booleanOut, its echo of booleanIn's start
    EXPECT_THAT(lines(usual.out),
                ElementsAre(::testing::StartsWith("\"run\""), "0,ok,,-1,-1,-1,0,0,-1" + values,
                            "1,ok,,0.7,-1,-1,0,0,-1" + values,
                            "2,terminated,\"the FMU asked to end the run at t = 0.7 (fmi3DoStep set "
                            "terminateSimulation)\",-1,0.7,-1,0,0,-1" + values,
                            "3,error,\"fmi3DoStep returned fmi3Discard at t = 0.625 with the step size 0.125: the "
                            "FMU is as it was before the step, and as brimgate-run tries no step again, the run "
                            "ends as after fmi3Error\",-1,-1,0.7,0,0,-1" + values,
                            "4,ok,,-1,-1,-1,1,1,0.7" + values, "5,ok,,-1,-1,-1,2,1,0.7" + values,
                            "6,ok,,-1,-1,-1,3,1,0.7" + values,
                            "7,error,\"fmi3DoStep set eventHandlingNeeded at t = 0.875, but the FMU does not "
                            "declare hasEventMode, so the run does not use Event Mode\",-1,-1,-1,4,0,0.7" + values,
                            "8,error,\"fmi3SetFloat64(float64In) returned fmi3Error at t = 0.75\",-1,-1,-1,1,3,0.7" +
                                values,
                            "9,error,\"fmi3GetBoolean(booleanOut) returned fmi3Error at t = 0.75\",-1,-1,-1,3,3,0.7" +
                                values,
                            "10,ok,,-1,-1,-1,0,0,-1" + values));
    const std::vector<std::string> log = lines(usual.err);
    // Each step once: the early return's is not made again.
    EXPECT_EQ(count(log, "run 1: [fmi3OK] brimgate_test_fmu3 (logEvents): fmi3DoStep from 0.625 to 0.75 returns "
                         "early at 0.7"),
              1u)
        << usual.err;
    for (const char* function : {"fmi3SetFloat64", "fmi3DoStep", "fmi3GetBoolean"})
        EXPECT_EQ(count(log, std::string(function) + " answered fmi3Warning"), 1u) << function << "\n" << usual.err;

    EXPECT_EQ(general.status, usual.status);
    EXPECT_EQ(general.out, usual.out);
    EXPECT_EQ(general.err, usual.err);
    EXPECT_THAT(entries(out() / "runs"),
                ElementsAre("run-0.csv", "run-1.csv", "run-10.csv", "run-2.csv", "run-4.csv", "run-5.csv",
                            "run-6.csv"));
    // The early return's point has its row.
    EXPECT_THAT(readText(out() / "runs" / "run-1.csv"), HasSubstr("\n0.7,"));
}

// ---------------------------------------------------------------------------
// brimgate's FMI 3.0 archive: the rows of the FMI 2.0 archive, and the calls
// in the states FMI 3.0 allows them in.

class Fmi3Archive : public Fmi3Runner {};

TEST_F(Fmi3Archive, GivesTheRowsOfTheFmi2ArchiveAndOfTheReference) {
    const std::string reference = BRIMGATE_PACKAGE_DIR "/brimgate_in.csv";
    const std::vector<std::vector<std::string>> scenarios = {
        {"--start-time", "0.0", "--stop-time", "10.0", "--step-size", "0.25", "--input", reference},
        {"--stop-time", "2", "--step-size", "0.25", "--start-value", "upperThreshold=2", "--start-value",
         "lowerThreshold=1", "--input",
         file("jumps.csv", "time,level\n0,0\n0.3,0\n0.3,3\n0.7,3\n0.7,0.5\n1.3,0.5\n1.3,2.5\n2,2.5\n")},
        {"--stop-time", "2", "--step-size", "0.25", "--output-interval", "0.5", "--input",
         file("held.csv", "time,upperThreshold,lowerThreshold,level\n0,2,1,1.5\n0.6,1.4,1.6,1.5\n1.1,1.2,1.6,1.5\n"
                          "1.5,1.2,1,0.8\n2,1.2,1,0.8\n")},
    };
    for (std::vector<std::string> arguments : scenarios) {
        arguments.push_back(BRIMGATE_FMU);
        const Outcome fmi2 = run(arguments);
        arguments.back() = BRIMGATE_FMI3_FMU;
        const Outcome fmi3 = run(arguments);
        ASSERT_EQ(fmi2.status, 0) << fmi2.err;
        ASSERT_EQ(fmi3.status, 0) << fmi3.err;
        EXPECT_EQ(fmi3.out, fmi2.out) << arguments[arguments.size() - 2];
        EXPECT_GT(lines(fmi3.out).size(), 2u);
    }
    const Outcome fmi3 = run({"--start-time", "0.0", "--stop-time", "10.0", "--step-size", "0.25", "--input",
                              reference, BRIMGATE_FMI3_FMU});
    EXPECT_EQ(fmi3.out, readText(BRIMGATE_PACKAGE_DIR "/brimgate_ref.csv"));
}

// The FMU's call log (logFmiCall): start values and the input's first value
// in Instantiated, before fmi3EnterInitializationMode; then per step the
// level, the step and the output, never a get after a set before the step.
TEST_F(Fmi3Archive, SetsAndGetsInTheStatesFmi3Allows) {
    const Outcome outcome = run({"--stop-time", "0.5", "--step-size", "0.25", "--start-value", "upperThreshold=2",
                                 "--input", file("in.csv", "time,level\n0,1\n1,3\n"), "--log", "logFmiCall",
                                 BRIMGATE_FMI3_FMU});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> calls;
    for (const std::string& line : lines(outcome.err)) {
        const size_t at = line.find("(logFmiCall): ");
        if (at == std::string::npos || line.find("nValueReferences") != std::string::npos)
            continue;
        const std::string call = line.substr(at + 14);
        calls.push_back(call.rfind("fmi3SetFloat64: ", 0) == 0 ? call : call.substr(0, call.find(':')));
    }
    EXPECT_THAT(calls, ElementsAre("fmi3SetFloat64: upperThreshold = 2", "fmi3SetFloat64: level = 1",
                                   "fmi3EnterInitializationMode", "fmi3ExitInitializationMode", "fmi3GetBoolean",
                                   "fmi3SetFloat64: level = 1", "fmi3DoStep", "fmi3GetBoolean",
                                   "fmi3SetFloat64: level = 1.5", "fmi3DoStep", "fmi3GetBoolean", "fmi3Terminate",
                                   "fmi3FreeInstance"))
        << outcome.err;
}

}  // namespace
