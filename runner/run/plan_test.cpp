// Start values and input columns as the plan takes or refuses them, by the
// type of their variable: every integer type's values exact, to its ends.
#include "runner/run/plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runner/io/error.h"
#include "runner/io/input_table.h"

namespace {

// Feeds texts through the plan's checks and compares the outcome, whether a value or a refusal, as
// one string. Both tests share one parsed description, which has a variable for each case to tell
// apart. Start values pass through taken(), which writes an accepted value back as text or returns
// the refusal's message, so one table can hold both. Input columns are parsed from CSV text and
// then turned into signals, where only acceptance or the message counts.
const ModelDescription& description() {
    // Parsed on the first call and kept until the program ends, so a variable referred to in it
    // outlives the test that asked for it.
    static const ModelDescription read = parseModelDescription(
        R"(<fmiModelDescription fmiVersion="3.0" modelName="m" instantiationToken="{t}">
             <CoSimulation modelIdentifier="m"/>
             <ModelVariables>
               <Float64 name="time" valueReference="0" causality="independent"/>
               <Float32 name="f32" valueReference="1" causality="input" start="0"/>
               <Int8 name="i8" valueReference="2" causality="input" start="0"/>
               <UInt16 name="u16" valueReference="3" causality="input" start="0"/>
               <Int64 name="i64" valueReference="4" causality="input" start="0"/>
               <UInt64 name="u64" valueReference="5" causality="input" start="0"/>
               <Boolean name="b" valueReference="6" causality="input" start="false"/>
               <String name="s" valueReference="7" causality="input"><Start value=""/></String>
               <Binary name="bytes" valueReference="8" causality="input"><Start value=""/></Binary>
               <Float64 name="v" valueReference="9" causality="input" start="0"><Dimension start="2"/></Float64>
               <UInt64 name="n" valueReference="10" causality="structuralParameter" start="1"/>
             </ModelVariables>
           </fmiModelDescription>)");
    return read;
}

// The start value as its kind holds it, written back; or the refusal.
std::string taken(const std::string& name, const std::string& text) {
    try {
        const StartValue start = startValue(description(), name, text);
        // A String's value is in start.text and not in the number, so it is returned as it stands,
        // with its comma and quotes untouched.
        if (start.variable->kind() == ValueKind::Text)
            return start.text;
        // The number can only be read by its variable's kind, so the kind goes along; the result
        // of writeValue delimits the text in the buffer.
        char buffer[valueSize];
        return std::string(buffer, writeValue(buffer, start.variable->kind(), start.number));
    } catch (const UsageError& error) {
        // Only a UsageError becomes a result to compare; any other exception leaves the function
        // and fails the test.
        return error.what();
    }
}

struct StartCase {
    const char* name;
    const char* text;
    // The value as written back, which may differ from the text given (1e19 gives
    // 10000000000000000000, true gives 1), or the whole message of the refusal.
    const char* result;
};

TEST(Plan, StartValuesOfEveryTypeAreExactToTheirEnds) {
    // The ends come with their neighbours: 2^64 - 1 is taken and 2^64 refused. A double would
    // round 2^64 - 1 up to 2^64, so these rows fail if an integer's text is read through one.
    const StartCase cases[] = {
        {"u64", "18446744073709551615", "18446744073709551615"},
        {"u64", "+18446744073709551615", "18446744073709551615"},
        {"u64", "1e19", "10000000000000000000"},
        {"u64", "-1", "--start-value u64=-1: '-1' is outside the range of UInt64, 0 to 18446744073709551615"},
        {"u64", "18446744073709551616",
         "--start-value u64=18446744073709551616: '18446744073709551616' is outside the range of UInt64, 0 to "
         "18446744073709551615"},
        {"i64", "-9223372036854775808", "-9223372036854775808"},
        {"i64", "9223372036854775807", "9223372036854775807"},
        {"i64", "9223372036854775808",
         "--start-value i64=9223372036854775808: '9223372036854775808' is outside the range of Int64, "
         "-9223372036854775808 to 9223372036854775807"},
        {"i64", "+-5", "--start-value i64=+-5: '+-5' is not a number"},
        {"i8", "-128", "-128"},
        {"i8", "127.0", "127"},
        {"i8", "128", "--start-value i8=128: '128' is outside the range of Int8, -128 to 127"},
        {"i8", "1.5", "--start-value i8=1.5: '1.5' is not an integer"},
        {"i8", "inf", "--start-value i8=inf: 'inf' is not an integer"},
        {"u16", "65535", "65535"},
        {"u16", "-1", "--start-value u16=-1: '-1' is outside the range of UInt16, 0 to 65535"},
        {"b", "true", "1"},
        {"b", "0", "0"},
        {"b", "2", "--start-value b=2: '2' is not 0 or 1"},
        {"f32", "0.1", "0.1"},
        {"s", "a,\"b\"", "a,\"b\""},
        {"bytes", "00", "--start-value bytes=00: 'bytes' is a Binary variable, which brimgate-run does not set"},
        {"v", "1", "--start-value v=1: 'v' is an array, which brimgate-run does not set"},
        {"n", "2", "--start-value n=2: 'n' cannot be set before initialization"},
        {"time", "1", "--start-value time=1: 'time' cannot be set before initialization"},
    };
    // The name and text after the comparison show which row failed, as the loop goes on to the
    // remaining rows.
    for (const StartCase& c : cases)
        EXPECT_EQ(taken(c.name, c.text), c.result) << c.name << "=" << c.text;
}

// An input file's numbers are doubles: an integer column takes no value
// from 2^53 on, where a double may have rounded the number written.
TEST(Plan, InputColumnsTakeNumbersOfTheirTypeAndExactIntegersOnly) {
    const auto refused = [](const std::string& text) {
        try {
            // Either call may throw, and the signals are dropped.
            inputSignals(description(), parseInputTable(text, "in.csv"), "in.csv");
        } catch (const RunError& error) {
            return std::string(error.what());
        }
        return std::string("taken");
    };
    // 9007199254740991 is 2^53 - 1, the largest size taken, here with both signs.
    EXPECT_EQ(refused("time,i64,u64,u16,b\n0,-9007199254740991,9007199254740991,65535,1\n"), "taken");
    EXPECT_EQ(refused("time,i64\n0,9007199254740992\n"),
              "in.csv line 2, column 'i64': '9007199254740992' is 2^53 or more in size, past which an input "
              "file's numbers are not exact integers");
    EXPECT_EQ(refused("time,u64\n0,-1\n"),
              "in.csv line 2, column 'u64': '-1' is outside the range of UInt64, 0 to 18446744073709551615");
    EXPECT_EQ(refused("time,i8\n0,200\n"), "in.csv line 2, column 'i8': '200' is outside the range of Int8, -128 to 127");
    // The column is refused for its variable, whatever its values, so the message names no line.
    EXPECT_EQ(refused("time,bytes\n0,1\n"),
              "in.csv: the column 'bytes' is a Binary variable, which brimgate-run does not set");
    EXPECT_EQ(refused("time,v\n0,1\n"), "in.csv: the column 'v' is an array, which brimgate-run does not set");
}

}  // namespace
