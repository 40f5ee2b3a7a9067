// Creating and freeing instances: what fmi3InstantiateCoSimulation accepts
// and refuses, the two interface types this FMU does not offer, and
// messages before an instance exists.
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The arguments of fmi3InstantiateCoSimulation, good by default.
struct Arguments {
    const char* name = "inst";
    // Defaults to the token of this build, so a case that changes one other field is judged on
    // that field alone.
    const char* token = fmi3Token;
    const char* resourcePath = nullptr;
    bool visible = false;
    bool loggingOn = true;
    bool eventModeUsed = false;
    bool earlyReturnAllowed = false;
    // Pointer and count are separate fields, so a case can pass a non-null list with a count of 0,
    // which is accepted, or a list of 1, which is refused.
    const fmi3ValueReference* required = nullptr;
    size_t nRequired = 0;
    // Chooses only between Host3::logger and a null pointer; the environment stays &host either
    // way.
    bool withLogger = true;
};

class Instantiate : public Fmi3Test {
protected:
    // Makes the call with the given arguments and hands back its answer, null included, so the
    // same helper serves tests of acceptance and of refusal.
    fmi3Instance create(const Arguments& a) {
        fmi3Instance instance = fmi.fmi3InstantiateCoSimulation(
            a.name, a.token, a.resourcePath, a.visible, a.loggingOn, a.eventModeUsed,
            a.earlyReturnAllowed, a.required, a.nRequired, &host,
            a.withLogger ? Host3::logger : nullptr, nullptr);
        // A refused call leaves nothing to free, so only real instances join the fixture's list. A
        // test that frees one itself must call forget() for it.
        if (instance)
            instances.push_back(instance);
        return instance;
    }

    // Has to be a member: freeing an instance is itself traced through its logger, which writes
    // into this object. A local in the test body would already be destroyed by then.
    Host3 otherHost;  // outlives the instances, which TearDown frees
};

TEST_F(Instantiate, GetVersionAnswers3_0) { EXPECT_STREQ(fmi.fmi3GetVersion(), "3.0"); }

TEST_F(Instantiate, AcceptsGoodArgumentsAndTracesTheCall) {
    ASSERT_NE(create({}), nullptr);
    // ElementsAre demands exactly one message, so anything further logged on creation fails here.
    EXPECT_THAT(host.log,
                ElementsAre(host.message(fmi3OK, "logFmiCall",
                                         std::string("fmi3InstantiateCoSimulation: "
                                                     "instantiationToken = ") +
                                             fmi3Token)));
}

// What a host may pass that changes nothing: a resource path or none (a
// host must pass NULL when the archive has no resources/), visible, early
// return allowed (the FMU never returns early), an empty list of
// intermediate variables, given as FMPy gives it.
TEST_F(Instantiate, AcceptsWhatChangesNothing) {
    // A valid pointer that goes with nRequired = 0: the element is there only because C++ has no
    // empty arrays.
    const fmi3ValueReference none[1] = {0};
    std::vector<Arguments> cases(5);
    cases[0].resourcePath = "/tmp/unpacked/resources/";
    cases[1].visible = true;
    cases[2].earlyReturnAllowed = true;
    cases[3].required = none;
    cases[4].loggingOn = false;
    // The five instances stay alive together until the test ends, so this also creates several in
    // one process.
    for (const Arguments& a : cases)
        EXPECT_NE(create(a), nullptr);
}

struct Refusal {
    const char* label;
    Arguments arguments;
    // The whole expected text, with the function-name prefix that refusals() puts in front.
    std::string message;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label as the
// parameter's value, instead of the raw bytes of the struct.
void PrintTo(const Refusal& refusal, std::ostream* os) { *os << refusal.label; }

std::vector<Refusal> refusals() {
    // Static because the cases keep only a pointer to it and are used after this function returns.
    // It also lets the lambda below name it without a capture. The 4 is vr::level.
    static const fmi3ValueReference level[] = {4};
    std::vector<Refusal> cases;
    // Starts from good arguments and applies one change, so each case has a single reason to be
    // refused. The label becomes part of a test name and must therefore be unique and hold only
    // letters, digits or underscores.
    auto add = [&](const char* label, std::string message, auto change) {
        Refusal r{label, {}, "fmi3InstantiateCoSimulation: " + message};
        change(r.arguments);
        cases.push_back(r);
    };
    add("NullName", "Missing instance name.", [](Arguments& a) { a.name = nullptr; });
    add("EmptyName", "Missing instance name.", [](Arguments& a) { a.name = ""; });
    // A name made only of white space gets the same answer as a missing one.
    add("BlankName", "Missing instance name.", [](Arguments& a) { a.name = " \t\n"; });
    add("NullToken", "Missing instantiationToken.", [](Arguments& a) { a.token = nullptr; });
    add("WrongToken",
        std::string("Wrong instantiationToken {ad87a002-eace-433b-ac13-eefb2e6036b4}. "
                    "Expected ") +
            fmi3Token + ".",
        [](Arguments& a) { a.token = "{ad87a002-eace-433b-ac13-eefb2e6036b4}"; });
    add("EmptyToken", std::string("Wrong instantiationToken . Expected ") + fmi3Token + ".",
        [](Arguments& a) { a.token = ""; });
    add("EventModeUsed",
        "Invalid argument eventModeUsed = true: Event Mode (hasEventMode=\"false\").",
        [](Arguments& a) { a.eventModeUsed = true; });
    add("IntermediateVariables",
        "Invalid argument nRequiredIntermediateVariables = 1: no variable can be exchanged in "
        "an intermediate update.",
        [](Arguments& a) {
            a.required = level;
            a.nRequired = 1;
        });
    return cases;
}

class InstantiateRefusal : public Instantiate, public ::testing::WithParamInterface<Refusal> {};

TEST_P(InstantiateRefusal, AnswersNullWithItsReason) {
    EXPECT_EQ(create(GetParam().arguments), nullptr);
    // One message and no more: a refused call leaves no logFmiCall trace, although loggingOn is
    // true.
    EXPECT_THAT(host.log,
                ElementsAre(host.message(fmi3Error, "logStatusError", GetParam().message)));
}

// loggingOn = false: the logger must not be called at all.
TEST_P(InstantiateRefusal, IsSilentWithLoggingOff) {
    // GetParam() gives a const reference shared by the tests, so the change is made on a copy.
    Arguments a = GetParam().arguments;
    a.loggingOn = false;
    EXPECT_EQ(create(a), nullptr);
    EXPECT_THAT(host.log, IsEmpty());
}

// Without a logger there is nobody to tell.
TEST_P(InstantiateRefusal, NeedsNoLogger) {
    // loggingOn stays true, so it is the null logger alone that must keep the library from
    // sending.
    Arguments a = GetParam().arguments;
    a.withLogger = false;
    EXPECT_EQ(create(a), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Arguments, InstantiateRefusal, ::testing::ValuesIn(refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& p) {
                             // The label ends the test's name, as in
                             // Arguments/InstantiateRefusal.NeedsNoLogger/NullName.
                             return std::string(p.param.label);
                         });

// An instance without a logger works and never sends: with loggingOn, and
// after fmi3SetDebugLogging asks for every category.
TEST_F(Instantiate, WorksWithoutALogger) {
    Arguments a;
    a.withLogger = false;
    fmi3Instance instance = create(a);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    driveTo(instance, State::stepMode);
    EXPECT_EQ(doStep(instance, 0.0, 1.0), fmi3OK);
    // Out of sequence in Step Mode, so this takes the error path, where a message would be due,
    // with no logger to call.
    EXPECT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3Error);
}

// Model Exchange and Scheduled Execution: NULL, with the reason where the
// host asked for messages.
TEST_F(Instantiate, RefusesModelExchangeAndScheduledExecution) {
    for (bool loggingOn : {true, false}) {
        host.clear();
        // Both calls share one log, so the order of the calls here is the order of the messages
        // expected below.
        EXPECT_EQ(fmi.fmi3InstantiateModelExchange("inst", fmi3Token, nullptr, false, loggingOn,
                                                   &host, Host3::logger),
                  nullptr);
        EXPECT_EQ(fmi.fmi3InstantiateScheduledExecution("inst", fmi3Token, nullptr, false,
                                                        loggingOn, &host, Host3::logger, nullptr,
                                                        nullptr, nullptr),
                  nullptr);
        if (!loggingOn) {
            EXPECT_THAT(host.log, IsEmpty());
            continue;
        }
        EXPECT_THAT(host.log,
                    ElementsAre(host.message(fmi3Error, "logStatusError",
                                             "fmi3InstantiateModelExchange: not supported: Model "
                                             "Exchange (the FMU is for Co-Simulation only)."),
                                host.message(fmi3Error, "logStatusError",
                                             "fmi3InstantiateScheduledExecution: not supported: "
                                             "Scheduled Execution (the FMU is for Co-Simulation "
                                             "only).")));
    }
    // Logging on but no logger: the refusal must still come back as null, without a call through
    // the null pointer.
    EXPECT_EQ(fmi.fmi3InstantiateModelExchange("inst", fmi3Token, nullptr, false, true, &host,
                                               nullptr),
              nullptr);
}

TEST_F(Instantiate, FreeInstanceOfNullDoesNothing) {
    fmi.fmi3FreeInstance(nullptr);
    EXPECT_THAT(host.log, IsEmpty());
}

TEST_F(Instantiate, FreeInstanceIsTraced) {
    fmi3Instance instance = create({});
    // Drops the trace of the creation, so that only the message of the free is left to compare.
    host.clear();
    fmi.fmi3FreeInstance(instance);
    // Takes the freed instance off the fixture's list; otherwise it would be freed a second time
    // at the end of the test.
    forget(instance);
    EXPECT_THAT(host.log, ElementsAre(host.message(fmi3OK, "logFmiCall", "fmi3FreeInstance")));
}

// Each instance has its own values, switches and environment.
TEST_F(Instantiate, InstancesAreIndependent) {
    Host3& other = otherHost;
    fmi3Instance first = instanceIn(State::stepMode);
    // Called directly because create() always passes &host as the environment; the instance must
    // then be added to the list by hand.
    fmi3Instance second = fmi.fmi3InstantiateCoSimulation(
        "second", fmi3Token, nullptr, false, true, false, false, nullptr, 0, &other,
        Host3::logger, nullptr);
    ASSERT_NE(second, nullptr);
    instances.push_back(second);
    driveTo(second, State::stepMode);
    other.clear();
    // Gives the first instance a level that the second would show if they shared values: the read
    // below must give 0, not 2.
    ASSERT_EQ(setFloat64(first, vr::level, 2.0), fmi3OK);
    // Turns off the first instance's categories only; the second must still log its read, which
    // the check on other proves.
    ASSERT_EQ(fmi.fmi3SetDebugLogging(first, false, 0, nullptr), fmi3OK);
    ASSERT_EQ(setFloat64(second, vr::upperThreshold, -1.0), fmi3OK);
    // Starts at a value the variable does not have, so the 0 checked below must have been written
    // by the call.
    double level = -1.0;
    ASSERT_EQ(doStep(second, 0.0, 1.0), fmi3OK);
    ASSERT_EQ(getFloat64(second, vr::level, level), fmi3OK);
    EXPECT_EQ(level, 0.0);
    EXPECT_TRUE(other.logged("fmi3GetFloat64: level = 0"));
    EXPECT_FALSE(host.logged("level = 0"));
}

}  // namespace
