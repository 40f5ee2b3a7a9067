// Creating and freeing instances, as a host sees it: refusals and their
// messages, the blocks requested and handed back, and running out of memory
// at every request.
#include <cstring>

#include "host.h"
#include "model_hooks.h"

using ::testing::ElementsAre;

namespace {

// Drives creation and release of instances through the loaded library and compares the host's
// records of messages, requests and frees with what is expected. A test creates through create()
// or the inherited instantiate(), which both leave the instance to be freed at teardown; a test
// that frees one itself then calls forget(), or it would be freed twice. The records grow for the
// whole test, so loops empty them before the next round.
class Instantiate : public FmuTest {
protected:
    fmi2Component create(const char* name, const char* guid,
                         const fmi2CallbackFunctions* functions, fmi2Boolean loggingOn = fmi2True) {
        fmi2Component c = fmi.fmi2Instantiate(name, fmi2CoSimulation, guid, nullptr, functions,
                                              fmi2False, loggingOn);
        if (c)
            instances.push_back(c);
        return c;
    }
    // Refusals at creation carry the category "error", where a refused call on a live instance
    // carries "logError".
    LogEntry refusal(const std::string& instance, const std::string& text) {
        return host.entry(fmi2Error, "error", text, instance);
    }
};

TEST_F(Instantiate, VersionAndTypesPlatformAreConstant) {
    EXPECT_STREQ(fmi.fmi2GetVersion(), "2.0");
    EXPECT_STREQ(fmi.fmi2GetTypesPlatform(), "default");
    // Compares the pointers, not the characters: both calls must return the same string.
    EXPECT_EQ(fmi.fmi2GetVersion(), fmi.fmi2GetVersion());
}

TEST_F(Instantiate, WithoutCallbacksOrLoggerReturnsNullSilently) {
    EXPECT_EQ(create("inst", modelGuid, nullptr), nullptr);
    fmi2CallbackFunctions noLogger = host.functions;
    // The allocator stays in place, so an empty request list shows that the check comes before any
    // allocation.
    noLogger.logger = nullptr;
    EXPECT_EQ(create("inst", modelGuid, &noLogger), nullptr);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.requests.empty());
}

// One refused creation: the arguments, the callbacks to remove, and the instance name and text of
// the message expected. The rows hold plain pointers, so a computed text has to live in a string
// that lasts as long as the tests, such as those at namespace scope below.
struct Refusal {
    const char* label;
    const char* name;
    const char* guid;
    bool dropAllocator;
    bool dropFree;
    const char* loggedAs;
    const char* text;
};

// GoogleTest finds this by argument type and prints the label in place of the raw bytes of the
// struct, whose pointers can differ between runs.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class InstantiateRefusal : public Instantiate, public ::testing::WithParamInterface<Refusal> {};

TEST_P(InstantiateRefusal, LogsOneUnfilteredMessageAndAllocatesNothing) {
    const Refusal& r = GetParam();
    fmi2CallbackFunctions functions = host.functions;
    if (r.dropAllocator)
        functions.allocateMemory = nullptr;
    if (r.dropFree)
        functions.freeMemory = nullptr;
    // loggingOn false: these messages are sent before any switch exists.
    EXPECT_EQ(create(r.name, r.guid, &functions, fmi2False), nullptr);
    EXPECT_THAT(host.log, ElementsAre(refusal(r.loggedAs, r.text)));
    EXPECT_TRUE(host.requests.empty());
}

// The model's GUID in upper case, for the row which shows that the comparison heeds case. toupper
// is undefined for negative values other than EOF, hence the cast to unsigned char.
const std::string wrongCase = [] {
    std::string guid = modelGuid;
    for (char& ch : guid)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    return guid;
}();
// A GUID in braces has 38 characters; starting at 1 and taking 36 leaves out both braces.
const std::string withoutBraces = std::string(modelGuid).substr(1, 36);
const std::string wrongCaseMessage =
    "fmi2Instantiate: Wrong GUID " + wrongCase + ". Expected " + modelGuid + ".";
const std::string withoutBracesMessage =
    "fmi2Instantiate: Wrong GUID " + withoutBraces + ". Expected " + modelGuid + ".";
// Used as a printf format, this GUID would make %n write through an argument that was never
// passed, so the text must come back unchanged.
const std::string conversionsMessage =
    std::string("fmi2Instantiate: Wrong GUID %s%n%d. Expected ") + modelGuid + ".";

// An empty name is logged as given by the callback check but as "?" by the name check, so the two
// rows with an empty name expect different instance names.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstantiateRefusal,
    ::testing::Values(
        Refusal{"NoAllocator", "inst", modelGuid, true, false, "inst",
                "fmi2Instantiate: Missing callback function."},
        Refusal{"NoFree", "inst", modelGuid, false, true, "inst",
                "fmi2Instantiate: Missing callback function."},
        // The callback check comes first, and names a missing name "?".
        Refusal{"NoFreeNoNameNoGuid", nullptr, nullptr, false, true, "?",
                "fmi2Instantiate: Missing callback function."},
        Refusal{"NoFreeEmptyName", "", "", false, true, "",
                "fmi2Instantiate: Missing callback function."},
        Refusal{"NullName", nullptr, modelGuid, false, false, "?",
                "fmi2Instantiate: Missing instance name."},
        Refusal{"EmptyName", "", modelGuid, false, false, "?",
                "fmi2Instantiate: Missing instance name."},
        Refusal{"NullGuid", "inst", nullptr, false, false, "inst",
                "fmi2Instantiate: Missing GUID."},
        Refusal{"EmptyGuid", "inst", "", false, false, "inst", "fmi2Instantiate: Missing GUID."},
        Refusal{"GuidInOtherCase", "inst", wrongCase.c_str(), false, false, "inst",
                wrongCaseMessage.c_str()},
        Refusal{"GuidWithoutBraces", "inst", withoutBraces.c_str(), false, false, "inst",
                withoutBracesMessage.c_str()},
        // A host string is shown as given, never read as a format.
        Refusal{"GuidWithConversions", "inst", "%s%n%d", false, false, "inst",
                conversionsMessage.c_str()}),
    ByLabel());

TEST_F(Instantiate, RequestsEightBlocksAndLogsTheGuid) {
    fmi2Component c = create("inst", modelGuid, &host.functions);
    ASSERT_NE(c, nullptr);
    std::vector<std::pair<size_t, size_t>> requested;
    for (const Request& r : host.requests)
        requested.emplace_back(r.count, r.size);
    const size_t guidBytes = strlen(modelGuid) + 1;
    // The record's size is taken from the request itself; only its count of 1 is tested. The fifth
    // pair is the string array, one pointer of 8 bytes, so the list holds for 64-bit builds. The
    // {5, 1} pair is as long as "inst" with its terminating zero.
    EXPECT_THAT(requested, ElementsAre(std::pair<size_t, size_t>{1, host.requests[0].size},
                                       std::pair<size_t, size_t>{4, 8},
                                       std::pair<size_t, size_t>{1, 4},
                                       std::pair<size_t, size_t>{5, 4},
                                       std::pair<size_t, size_t>{1, 8},
                                       std::pair<size_t, size_t>{0, 4},
                                       std::pair<size_t, size_t>{5, 1},
                                       std::pair<size_t, size_t>{guidBytes, 1}));
    // The handle given to the host is the address of the record, the first block requested.
    EXPECT_EQ(host.requests[0].block, c);
    EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2OK, "logFmiCall",
                                                 std::string("fmi2Instantiate: GUID=") + modelGuid)));
}

TEST_F(Instantiate, WithLoggingOffSendsNothing) {
    ASSERT_NE(create("inst", modelGuid, &host.functions, fmi2False), nullptr);
    EXPECT_TRUE(host.log.empty());
}

TEST_F(Instantiate, KeepsItsOwnCopiesOfNameAndGuid) {
    char name[] = "first";
    std::string guid = modelGuid;
    fmi2Component c = create(name, guid.c_str(), &host.functions);
    ASSERT_NE(c, nullptr);
    strcpy(name, "xxxxx");
    guid.assign(guid.size(), 'x');
    host.clear();
    // A reset sends one message, and its instance name shows which characters the library kept.
    fmi.fmi2Reset(c);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].instanceName, "first");
}

TEST_F(Instantiate, AcceptsAnyTypeAndIgnoresResourceLocationAndVisible) {
    for (int type : {0, 1, 7, -1}) {
        // Called directly because create() fixes the type, and freed at once, so there is nothing
        // to keep for teardown. The 5 for visible is neither fmi2True nor fmi2False.
        fmi2Component c = fmi.fmi2Instantiate("inst", static_cast<fmi2Type>(type), modelGuid,
                                              nullptr, &host.functions, 5, fmi2False);
        EXPECT_NE(c, nullptr) << type;
        fmi.fmi2FreeInstance(c);
    }
}

TEST_F(Instantiate, TwoInstancesOfOneNameAreIndependent) {
    fmi2Component a = instantiate();
    fmi2Component b = instantiate();
    ASSERT_NE(a, b);
    const fmi2ValueReference vr = 2;
    const fmi2Real value = 4.5;
    ASSERT_EQ(fmi.fmi2SetReal(a, &vr, 1, &value), fmi2OK);
    // Freeing a before reading b shows that b does not depend on a's blocks.
    fmi.fmi2FreeInstance(a);
    forget(a);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(b), fmi2OK);
    fmi2Real read = -1.0;
    ASSERT_EQ(fmi.fmi2GetReal(b, &vr, 1, &read), fmi2OK);
    EXPECT_EQ(read, 0.0);
}

// The request for the event indicator block, of zero elements.
constexpr size_t eventIndicatorRequest = 6;

// Every block obtained, in the order the instance hands them back, the
// record last.
std::vector<void*> expectedFrees(const Host& host) {
    std::vector<void*> blocks;
    // i % 8 runs 1, 2, ... 7, 0, which puts the record, request 0, at the end. At least eight
    // requests must be recorded. A null block is skipped because it is not handed back.
    for (size_t i = 1; i <= 8; ++i)
        if (void* block = host.requests[i % 8].block)
            blocks.push_back(block);
    return blocks;
}

TEST_F(Instantiate, FreeHandsBackEveryBlockInOrder) {
    for (const char* state : {"stateInstantiated", "stateTerminated", "stateError"}) {
        // expectedFrees() counts from the first request in the list, so requests of the round
        // before must be gone.
        host.requests.clear();
        host.frees.clear();
        fmi2Component c = instanceIn(state);
        fmi.fmi2FreeInstance(c);
        forget(c);
        EXPECT_EQ(host.frees, expectedFrees(host)) << state;
        EXPECT_THAT(host.log, ElementsAre(host.entry(fmi2OK, "logFmiCall", "fmi2FreeInstance")))
            << state;
        host.clear();
    }
}

TEST_F(Instantiate, FreeHandsBackTheStoredStringBeforeTheStringArray) {
    fmi2Component c = instantiate();
    const fmi2ValueReference vr = 0;
    const fmi2String text = "stored";
    ASSERT_EQ(fmi.fmi2SetString(c, &vr, 1, &text), fmi2OK);
    // Setting the string makes a ninth request, and its block is the last one recorded.
    void* stored = host.requests.back().block;
    fmi.fmi2FreeInstance(c);
    forget(c);
    const auto& r = host.requests;
    // The string goes before r[4], the array that holds the pointer to it; once that array is
    // freed the pointer could no longer be read.
    EXPECT_EQ(host.frees, (std::vector<void*>{r[1].block, r[2].block, r[3].block, stored,
                                              r[4].block, r[5].block, r[6].block, r[7].block,
                                              r[0].block}));
}

TEST_F(Instantiate, FreeOfNullDoesNothing) {
    fmi.fmi2FreeInstance(nullptr);
    EXPECT_TRUE(host.frees.empty());
    EXPECT_TRUE(host.log.empty());
}

// Running out of memory at each request in turn: the same refusal every
// time, and every block obtained is handed back.
TEST_F(Instantiate, OutOfMemoryAtEveryRequestLeaksNothing) {
    for (size_t failing = 1; failing <= 8; ++failing) {
        if (failing == eventIndicatorRequest)
            continue;  // null is a valid answer there
        host.requests.clear();
        host.frees.clear();
        host.clear();
        host.failRequest = failing;
        EXPECT_EQ(create("inst", modelGuid, &host.functions), nullptr) << failing;
        EXPECT_THAT(host.log, ElementsAre(refusal("inst", "fmi2Instantiate: Out of memory.")))
            << failing;
        // The record failing stops the requests; any other block failing
        // does not.
        EXPECT_EQ(host.requests.size(), failing == 1 ? 1u : 8u) << failing;
        // When request 4 fails, for example, the seven other blocks were obtained and all have to
        // be returned.
        EXPECT_EQ(host.liveBlocks(), 0u) << failing;
        EXPECT_TRUE(host.freeErrors.empty()) << failing;
    }
}

// calloc may answer a request for zero elements with null, and the
// standard's own example host passes calloc: such a host creates instances,
// and the null is never handed back.
TEST_F(Instantiate, AnAllocatorThatAnswersNullForZeroElementsCreates) {
    host.failZeroCount = true;
    fmi2Component c = create("inst", modelGuid, &host.functions);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(host.requests.size(), 8u);
    // The constant counts from 1, the vector from 0: request 6 is element 5.
    EXPECT_EQ(host.requests[eventIndicatorRequest - 1].count, 0u);
    EXPECT_EQ(host.requests[eventIndicatorRequest - 1].block, nullptr);
    ASSERT_EQ(fmi.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(fmi.fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(fmi.fmi2DoStep(c, 0.0, 1.0, fmi2False), fmi2OK);
    fmi.fmi2FreeInstance(c);
    forget(c);
    EXPECT_EQ(host.frees, expectedFrees(host));
    EXPECT_EQ(host.frees.size(), 7u);
    EXPECT_THAT(host.freeErrors, ::testing::IsEmpty());
}

}  // namespace
