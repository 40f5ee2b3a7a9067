// The get and set family under each pattern of log switches: whatever the
// switches, the same values are stored and handed out, the same work is done
// before a refused reference, and exactly the messages the switches let
// through reach the host, with or without the call log among them.
#include <map>
#include <string>
#include <vector>

#include "host.h"

using ::testing::ElementsAreArray;

namespace {

struct Switches {
    const char* label;
    std::vector<const char*> names;  // the only switches on; none when empty
    bool callLog;                    // "logFmiCall" messages get through
    bool errors;                     // "logError" messages get through
};

const std::vector<Switches> patterns = {
    {"everything off", {}, false, false},
    {"logError", {"logError"}, false, true},
    {"logEvent", {"logEvent"}, false, false},
    {"logFmiCall", {"logFmiCall"}, true, false},
    {"logAll", {"logAll"}, true, true},
    {"logFmiCall and logError", {"logFmiCall", "logError"}, true, true},
};

// Two references (the same one twice where the type has one variable), the
// first one beyond the type's variables, two values and how messages show
// them.
struct RealKind {
    using Value = fmi2Real;
    static constexpr const char* name = "Real";
    static constexpr char tag = 'r';
    static constexpr auto get = &Fmi::fmi2GetReal;
    static constexpr auto set = &Fmi::fmi2SetReal;
    static inline const std::vector<fmi2ValueReference> refs = {3, 0};
    static constexpr fmi2ValueReference beyond = 4;
    static inline const std::vector<Value> values = {0.25, -1.5};
    static inline const std::vector<std::string> texts = {"0.25", "-1.5"};
    static constexpr Value untouched = -999.0;
    static bool same(Value a, Value b) { return a == b; }
};

struct IntegerKind {
    using Value = fmi2Integer;
    static constexpr const char* name = "Integer";
    static constexpr char tag = 'i';
    static constexpr auto get = &Fmi::fmi2GetInteger;
    static constexpr auto set = &Fmi::fmi2SetInteger;
    static inline const std::vector<fmi2ValueReference> refs = {0, 0};
    static constexpr fmi2ValueReference beyond = 1;
    static inline const std::vector<Value> values = {42, -7};
    static inline const std::vector<std::string> texts = {"42", "-7"};
    static constexpr Value untouched = -999;
    static bool same(Value a, Value b) { return a == b; }
};

struct BooleanKind {
    using Value = fmi2Boolean;
    static constexpr const char* name = "Boolean";
    static constexpr char tag = 'b';
    static constexpr auto get = &Fmi::fmi2GetBoolean;
    static constexpr auto set = &Fmi::fmi2SetBoolean;
    static inline const std::vector<fmi2ValueReference> refs = {4, 1};
    static constexpr fmi2ValueReference beyond = 5;
    static inline const std::vector<Value> values = {2, fmi2False};
    static inline const std::vector<std::string> texts = {"true", "false"};
    static constexpr Value untouched = -999;
    static bool same(Value a, Value b) { return a == b; }
};

struct StringKind {
    using Value = fmi2String;
    static constexpr const char* name = "String";
    static constexpr char tag = 's';
    static constexpr auto get = &Fmi::fmi2GetString;
    static constexpr auto set = &Fmi::fmi2SetString;
    static inline const std::vector<fmi2ValueReference> refs = {0, 0};
    static constexpr fmi2ValueReference beyond = 1;
    static inline const std::vector<Value> values = {"abc", "de"};
    static inline const std::vector<std::string> texts = {"'abc'", "'de'"};
    static inline const Value untouched = "untouched";
    static bool same(Value a, Value b) { return a && b && std::string(a) == b; }
};

template <typename Kind>
class LogSwitches : public FmuTest {
protected:
    using Value = typename Kind::Value;
    using Refs = std::vector<fmi2ValueReference>;

    // Writes the values of the given indices, remembering what each reference
    // holds afterwards: the elements up to the first refused one are stored.
    fmi2Status set(fmi2Component c, const Refs& vr, const std::vector<size_t>& indices) {
        std::vector<Value> value;
        for (size_t index : indices)
            value.push_back(Kind::values[index]);
        for (size_t i = 0; i < vr.size() && vr[i] != Kind::beyond; ++i)
            held_[vr[i]] = indices[i];
        return (fmi.*Kind::set)(c, vr.data(), vr.size(), value.data());
    }
    fmi2Status get(fmi2Component c, const Refs& vr, std::vector<Value>& value) {
        value.assign(vr.size(), Kind::untouched);
        return (fmi.*Kind::get)(c, vr.data(), vr.size(), value.data());
    }

    std::string element(const char* verb, fmi2ValueReference vr, size_t index) const {
        return std::string("fmi2") + verb + Kind::name + ": #" + Kind::tag + std::to_string(vr) +
               "# = " + Kind::texts[index];
    }
    std::string stored(fmi2ValueReference vr, size_t index) const {
        return element("Set", vr, index);
    }
    std::string gotten(fmi2ValueReference vr) const { return element("Get", vr, held_.at(vr)); }
    // The messages of one call: its call log when the switches pass it, then
    // the refusal of a reference beyond the variables when they pass that.
    std::vector<LogEntry> expected(const Switches& s, const std::vector<std::string>& calls,
                                   const char* refusedIn = nullptr) const {
        std::vector<LogEntry> entries;
        if (s.callLog)
            for (const std::string& text : calls)
                entries.push_back(host.entry(fmi2OK, "logFmiCall", text));
        if (refusedIn && s.errors)
            entries.push_back(host.entry(fmi2Error, "logError",
                                         std::string("fmi2") + refusedIn + Kind::name +
                                             ": Illegal value reference " +
                                             std::to_string(Kind::beyond) + "."));
        return entries;
    }
    std::string count(size_t nvr) const {
        return std::string("fmi2Set") + Kind::name + ": nvr = " + std::to_string(nvr);
    }
    void expectHeld(const std::vector<Value>& read, const Refs& vr) const {
        ASSERT_EQ(read.size(), vr.size());
        for (size_t i = 0; i < vr.size(); ++i) {
            if (vr[i] == Kind::beyond)
                EXPECT_TRUE(Kind::same(read[i], Kind::untouched)) << "element " << i;
            else
                EXPECT_TRUE(Kind::same(read[i], Kind::values[held_.at(vr[i])]))
                    << "element " << i;
        }
    }

    std::map<fmi2ValueReference, size_t> held_;
};

// Numbered in this order (GoogleTest's names for types): ctest names a typed
// test LogSwitches.Test<N> only where the types are numbered, and with a name
// of its own it would keep GoogleTest's "# TypeParam = ..." in the name.
using Kinds = ::testing::Types<RealKind, IntegerKind, BooleanKind, StringKind>;

TYPED_TEST_SUITE(LogSwitches, Kinds, );

TYPED_TEST(LogSwitches, DoTheSameWorkAndLetThroughOnlyTheirMessages) {
    const auto& refs = TypeParam::refs;
    const fmi2ValueReference a = refs[0], b = refs[1], beyond = TypeParam::beyond;
    for (const Switches& s : patterns) {
        SCOPED_TRACE(s.label);
        this->held_.clear();
        fmi2Component c = this->instanceIn("stateStepComplete");
        ASSERT_EQ(this->fmi.fmi2SetDebugLogging(c, s.names.empty() ? fmi2False : fmi2True,
                                                s.names.size(), s.names.data()),
                  fmi2OK);
        std::vector<typename TypeParam::Value> read;

        this->host.clear();
        EXPECT_EQ(this->set(c, {a, b}, {0, 1}), fmi2OK);
        EXPECT_THAT(this->host.log,
                    ElementsAreArray(this->expected(
                        s, {this->count(2), this->stored(a, 0), this->stored(b, 1)})));

        this->host.clear();
        EXPECT_EQ((this->fmi.*TypeParam::set)(c, nullptr, 0, nullptr), fmi2OK);
        EXPECT_THAT(this->host.log, ElementsAreArray(this->expected(s, {this->count(0)})));

        this->host.clear();
        EXPECT_EQ(this->get(c, {b, a}, read), fmi2OK);
        this->expectHeld(read, {b, a});
        EXPECT_THAT(this->host.log,
                    ElementsAreArray(this->expected(
                        s, {this->gotten(b), this->gotten(a)})));

        // A refused reference ends the call; what came before it stays.
        this->host.clear();
        EXPECT_EQ(this->set(c, {b, a, beyond}, {0, 1, 0}), fmi2Error);
        EXPECT_THAT(this->host.log,
                    ElementsAreArray(this->expected(
                        s, {this->count(3), this->stored(b, 0), this->stored(a, 1)}, "Set")));

        this->host.clear();
        EXPECT_EQ(this->get(c, {a, b, beyond}, read), fmi2Error);
        this->expectHeld(read, {a, b, beyond});
        EXPECT_THAT(this->host.log,
                    ElementsAreArray(this->expected(
                        s, {this->gotten(a), this->gotten(b)}, "Get")));
        this->expectErrorState(c);
    }
}

}  // namespace
