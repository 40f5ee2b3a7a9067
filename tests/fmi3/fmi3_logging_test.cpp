// The log switches and the messages: loggingOn, fmi3SetDebugLogging and its
// refusals, the categories each message goes under, and how a message is
// formatted (bounded, '#' escaped).
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::Field;
using ::testing::IsEmpty;

namespace {

const char* const categories[] = {"logEvents", "logStatusWarning", "logStatusError",
                                  "logFmiCall"};

class Logging : public Fmi3Test {
protected:
    // A run that sends under every category the library uses when all are
    // on: calls (logFmiCall), a switching step (logEvents) and a refusal
    // (logStatusError).
    void run(fmi3Instance instance) {
        driveTo(instance, State::stepMode);
        setFloat64(instance, vr::level, 1.0);
        doStep(instance, 0.0, 1.0);
        bool output = false;
        getBoolean(instance, vr::switchOutput, output);
        getBoolean(instance, vr::level, output);  // refused
    }

    std::vector<std::string> categoriesSent() const {
        std::vector<std::string> sent;
        for (const Message& m : host.log)
            if (std::find(sent.begin(), sent.end(), m.category) == sent.end())
                sent.push_back(m.category);
        std::sort(sent.begin(), sent.end());
        return sent;
    }
};

TEST_F(Logging, LoggingOnSwitchesEveryCategoryOn) {
    run(instantiate(true));
    EXPECT_THAT(categoriesSent(), ElementsAre("logEvents", "logFmiCall", "logStatusError"));
    EXPECT_THAT(host.log, Each(Field(&Message::environment, &host)));
}

// "the logMessage callback function must not be called by the FMU":
// refusals included.
TEST_F(Logging, LoggingOffNeverCallsTheLogger) {
    fmi3Instance instance = instantiate(false);
    run(instance);
    EXPECT_EQ(fmi.fmi3SetDebugLogging(instance, true, 1, nullptr), fmi3Error);
    EXPECT_THAT(host.log, IsEmpty());
}

TEST_F(Logging, EachMessageHasItsCategoryAndStatus) {
    run(instantiate(true));
    for (const Message& m : host.log) {
        if (m.category == "logStatusError")
            EXPECT_EQ(m.status, fmi3Error) << m;
        else
            EXPECT_EQ(m.status, fmi3OK) << m;
    }
    EXPECT_THAT(host.textsOf("logEvents"),
                ElementsAre("fmi3DoStep: switchOutput turned on at t = 1"));
    EXPECT_THAT(host.textsOf("logStatusError"),
                ElementsAre("fmi3GetBoolean: Illegal value reference 4: level is a Float64 "
                            "variable."));
}

// With no categories, loggingOn applies to all of them.
TEST_F(Logging, NoCategoriesSwitchesThemAll) {
    fmi3Instance instance = instantiate(true);
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, false, 0, nullptr), fmi3OK);
    host.clear();
    run(instance);
    EXPECT_THAT(host.log, IsEmpty());
    // The call is traced under the switches it finds.
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    EXPECT_THAT(host.log, IsEmpty());
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    EXPECT_THAT(host.texts(),
                ElementsAre("fmi3SetDebugLogging: loggingOn = true, nCategories = 0"));
}

// A list changes the listed categories only: the standard's example turns
// all off, then one on.
TEST_F(Logging, AListChangesTheListedCategoriesOnly) {
    fmi3Instance instance = instantiate(true);
    const fmi3String calls[] = {"logFmiCall"};
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, false, 1, calls), fmi3OK);
    host.clear();
    run(instance);
    EXPECT_THAT(categoriesSent(), ElementsAre("logEvents", "logStatusError"));

    fmi3Instance second = instantiate(true);
    ASSERT_EQ(fmi.fmi3SetDebugLogging(second, false, 0, nullptr), fmi3OK);
    const fmi3String errors[] = {"logStatusError"};
    ASSERT_EQ(fmi.fmi3SetDebugLogging(second, true, 1, errors), fmi3OK);
    host.clear();
    run(second);
    EXPECT_THAT(categoriesSent(), ElementsAre("logStatusError"));
}

TEST_F(Logging, EveryDeclaredCategoryIsAccepted) {
    fmi3Instance instance = instantiate(true);
    EXPECT_EQ(fmi.fmi3SetDebugLogging(instance, true, 4, categories), fmi3OK);
    for (const char* category : categories) {
        const fmi3String one[] = {category};
        EXPECT_EQ(fmi.fmi3SetDebugLogging(instance, false, 1, one), fmi3OK) << category;
    }
    host.clear();
    run(instance);
    EXPECT_THAT(host.log, IsEmpty());
}

struct BadList {
    const char* label;
    size_t count;
    std::vector<fmi3String> names;  // empty: a null list
    std::string message;
};

void PrintTo(const BadList& list, std::ostream* os) { *os << list.label; }

std::vector<BadList> badLists() {
    return {
        {"Undeclared", 2, {"logFmiCall", "logAll"},
         "fmi3SetDebugLogging: Invalid argument categories[1] = 'logAll': not a log category of "
         "this FMU."},
        {"FmiTwoName", 1, {"logError"},
         "fmi3SetDebugLogging: Invalid argument categories[0] = 'logError': not a log category "
         "of this FMU."},
        {"NotExactly", 1, {"logevents"},
         "fmi3SetDebugLogging: Invalid argument categories[0] = 'logevents': not a log category "
         "of this FMU."},
        {"NullName", 1, {nullptr},
         "fmi3SetDebugLogging: Invalid argument categories[0] = 'NULL': not a log category of "
         "this FMU."},
        {"NullList", 1, {}, "fmi3SetDebugLogging: Invalid argument categories = NULL."},
        {"ListWithNoCount", 0, {"logFmiCall"},
         "fmi3SetDebugLogging: Invalid argument categories: must be NULL when nCategories = 0."},
    };
}

class SetDebugLoggingRefusal : public Logging, public ::testing::WithParamInterface<BadList> {};

// An illegal argument: fmi3Error, after its message under the switches as
// they were; no switch changes, and the instance is in Terminated.
TEST_P(SetDebugLoggingRefusal, RefusesAndChangesNoSwitch) {
    fmi3Instance instance = instantiate(true);
    const BadList& list = GetParam();
    for (bool loggingOn : {false, true}) {
        host.clear();
        EXPECT_EQ(fmi.fmi3SetDebugLogging(instance, loggingOn, list.count,
                                          list.names.empty() ? nullptr : list.names.data()),
                  fmi3Error);
        EXPECT_THAT(host.log, ElementsAre(host.message(fmi3Error, "logStatusError",
                                                       list.message)));
    }
    host.clear();
    double time = -1.0;
    EXPECT_EQ(getFloat64(instance, vr::time, time), fmi3OK);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3GetFloat64: time = 0"));
    expectTerminated(instance);
}

INSTANTIATE_TEST_SUITE_P(Lists, SetDebugLoggingRefusal, ::testing::ValuesIn(badLists()),
                         [](const ::testing::TestParamInfo<BadList>& p) {
                             return std::string(p.param.label);
                         });

// The standard's escape: a '#' of the message's own is doubled, since a
// single one would begin a reference to a variable.
TEST_F(Logging, DoublesEveryHash) {
    fmi3Instance instance = instanceIn(State::initializationMode);
    const fmi3ValueReference text = vr::spareString;
    const fmi3String value = "#1# and ##";
    ASSERT_EQ(fmi.fmi3SetString(instance, &text, 1, &value, 1), fmi3OK);
    EXPECT_THAT(host.texts(), Contains("fmi3SetString: spareString = '##1## and ####'"));
}

// A message too long for its buffer is cut, and says so.
TEST_F(Logging, CutsAMessageTooLongAndSaysSo) {
    fmi3Instance instance = instanceIn(State::initializationMode);
    const fmi3ValueReference text = vr::spareString;
    for (char filler : {'x', '#'}) {
        host.clear();
        const std::string longText(5000, filler);
        const fmi3String value = longText.c_str();
        ASSERT_EQ(fmi.fmi3SetString(instance, &text, 1, &value, 1), fmi3OK);
        ASSERT_EQ(host.log.size(), 2u);
        const std::string& shown = host.log[1].text;
        EXPECT_LT(shown.size(), 1024u);
        EXPECT_GT(shown.size(), 900u);
        EXPECT_EQ(shown.substr(0, 32), "fmi3SetString: spareString = '" + std::string(2, filler));
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        // The variable holds all of it.
        fmi3String read = nullptr;
        ASSERT_EQ(fmi.fmi3GetString(instance, &text, 1, &read, 1), fmi3OK);
        EXPECT_EQ(read, longText);
    }
}

// The call trace of a run, under logFmiCall: one message per call, and one
// per value a get or set moves.
TEST_F(Logging, TracesEveryCall) {
    fmi3Instance instance = instantiate(true);
    host.clear();
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, true, 1e-6, 0.0, true, 2.0), fmi3OK);
    const fmi3ValueReference refs[] = {vr::upperThreshold, vr::level};
    const double values[] = {0.75, 0.5};
    ASSERT_EQ(fmi.fmi3SetFloat64(instance, refs, 2, values, 2), fmi3OK);
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
    ASSERT_EQ(doStep(instance, 0.0, 0.5), fmi3OK);
    const fmi3ValueReference flags[] = {vr::switchOutput, vr::spareBoolean0};
    bool read[2] = {};
    ASSERT_EQ(fmi.fmi3GetBoolean(instance, flags, 2, read, 2), fmi3OK);
    fmi3Int32 integer = -1;
    const fmi3ValueReference spareInteger = vr::spareInteger;
    ASSERT_EQ(fmi.fmi3GetInt32(instance, &spareInteger, 1, &integer, 1), fmi3OK);
    ASSERT_EQ(fmi.fmi3Terminate(instance), fmi3OK);
    ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
    EXPECT_THAT(host.textsOf("logFmiCall"),
                ElementsAre("fmi3EnterInitializationMode: toleranceDefined = true, tolerance = "
                            "1e-06, startTime = 0, stopTimeDefined = true, stopTime = 2",
                            "fmi3SetFloat64: nValueReferences = 2",
                            "fmi3SetFloat64: upperThreshold = 0.75", "fmi3SetFloat64: level = 0.5",
                            "fmi3ExitInitializationMode",
                            "fmi3DoStep: currentCommunicationPoint = 0, communicationStepSize = "
                            "0.5, noSetFMUStatePriorToCurrentPoint = false",
                            "fmi3GetBoolean: switchOutput = false",
                            "fmi3GetBoolean: spareBoolean0 = false", "fmi3GetInt32: spareInteger = 0",
                            "fmi3Terminate", "fmi3Reset"));
    EXPECT_THAT(host.textsOf("logStatusError"), IsEmpty());
}

}  // namespace
