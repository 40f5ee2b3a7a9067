// The String variable: the empty text until set, a copy of every text set,
// the instance's copy handed out, and texts that lie in that copy.
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::ElementsAre;

namespace {

class Strings : public Fmi3Test {
protected:
    void SetUp() override {
        Fmi3Test::SetUp();
        instance = instanceIn(State::initializationMode, false);
    }

    fmi3Status set(fmi3String text) { return fmi.fmi3SetString(instance, &ref, 1, &text, 1); }

    fmi3String get() {
        fmi3String text = nullptr;
        EXPECT_EQ(fmi.fmi3GetString(instance, &ref, 1, &text, 1), fmi3OK);
        return text;
    }

    const fmi3ValueReference ref = vr::spareString;
    fmi3Instance instance = nullptr;
};

TEST_F(Strings, IsEmptyUntilSet) {
    fmi3String text = get();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
}

// The host's text may go as soon as the call returns.
TEST_F(Strings, KeepsACopyOfEveryText) {
    for (const std::string& value : {std::string("level switch"), std::string(""),
                                     std::string(300, 'x'), std::string("short"),
                                     std::string("\xc3\xa4 UTF-8 \xe2\x82\xac")}) {
        std::string copy = value;
        ASSERT_EQ(set(copy.c_str()), fmi3OK);
        copy.assign(copy.size(), '?');
        EXPECT_EQ(get(), value);
    }
}

// The copy handed out is the instance's own: a text that is that copy, or a
// part of it, is set as it reads.
TEST_F(Strings, TakesATextFromItsOwnCopy) {
    ASSERT_EQ(set("a text of some length"), fmi3OK);
    ASSERT_EQ(set(get()), fmi3OK);
    EXPECT_STREQ(get(), "a text of some length");
    ASSERT_EQ(set(get() + 7), fmi3OK);
    EXPECT_STREQ(get(), "of some length");
}

TEST_F(Strings, RefusesANullTextAndKeepsTheOldOne) {
    ASSERT_EQ(set("kept"), fmi3OK);
    ASSERT_EQ(fmi.fmi3SetDebugLogging(instance, true, 0, nullptr), fmi3OK);
    EXPECT_EQ(set(nullptr), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3SetString: Invalid argument values[0] = NULL."));
    EXPECT_STREQ(get(), "kept");  // in Terminated
}

// Two references to the one variable in a call: the second text stays.
TEST_F(Strings, SetsInOrder) {
    const fmi3ValueReference refs[] = {ref, ref};
    const fmi3String values[] = {"first", "second"};
    ASSERT_EQ(fmi.fmi3SetString(instance, refs, 2, values, 2), fmi3OK);
    EXPECT_STREQ(get(), "second");
    fmi3String read[2] = {};
    ASSERT_EQ(fmi.fmi3GetString(instance, refs, 2, read, 2), fmi3OK);
    EXPECT_EQ(read[0], read[1]);
}

TEST_F(Strings, ResetEmptiesIt) {
    ASSERT_EQ(set("gone after reset"), fmi3OK);
    ASSERT_EQ(fmi.fmi3Reset(instance), fmi3OK);
    driveTo(instance, State::initializationMode);
    EXPECT_STREQ(get(), "");
}

// A tunable parameter: set in Step Mode too, read after the next step.
TEST_F(Strings, IsTunable) {
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
    ASSERT_EQ(set("during the steps"), fmi3OK);
    ASSERT_EQ(doStep(instance, 0.0, 1.0), fmi3OK);
    EXPECT_STREQ(get(), "during the steps");
}

}  // namespace
