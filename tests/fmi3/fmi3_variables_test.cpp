// Reading and writing variables: value references checked against their
// type, one value per reference, which variables may be set in which state,
// the types the model has none of, and the values stored as given.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fmi3_host.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The getters and setters by type, each called for one reference with room
// for one value of its type.
enum class Type {
    // The order counts: nameOf uses an enumerator's number as an index into its table, so a type
    // added here needs its name at the same place there.
    float32, float64, int8, uint8, int16, uint16, int32, uint32, int64, uint64, boolean,
    string, binary, clock
};

// The spelling is the one the FMI function names end in, so "fmi3Get" + nameOf(type) is the prefix
// of the message that the getter logs.
const char* nameOf(Type type) {
    // Entries stand in the order of Type's enumerators, as the cast below needs: Type::int32 is
    // the seventh, number 6, and names[6] is "Int32".
    static const char* const names[] = {"Float32", "Float64", "Int8",   "UInt8",  "Int16",
                                        "UInt16",  "Int32",   "UInt32", "Int64",  "UInt64",
                                        "Boolean", "String",  "Binary", "Clock"};
    return names[static_cast<int>(type)];
}

// The tests that claim something of all types loop over this list, so a type missing here would go
// untested without any failure.
const std::vector<Type> everyType = {Type::float32, Type::float64, Type::int8,   Type::uint8,
                                     Type::int16,   Type::uint16,  Type::int32,  Type::uint32,
                                     Type::int64,   Type::uint64,  Type::boolean, Type::string,
                                     Type::binary,  Type::clock};

// Room for any type's value.
union Value {
    fmi3Float32 float32;
    fmi3Float64 float64;
    // Stands in for the narrower and the unsigned integers too: get and set cast the union's
    // address to the integer type wanted, and eight bytes hold one value of each.
    fmi3Int64 int64;
    // Serves clocks as well, fmi3Clock being a bool like fmi3Boolean.
    fmi3Boolean boolean;
    fmi3String string;
    fmi3Binary binary;
};

// Picks the getter by type, so that tests can loop over types. The arrays and counts go through as
// given, wrong ones too, because the refusals are what several tests look at.
fmi3Status get(const Fmi3& f, fmi3Instance c, Type type, const fmi3ValueReference* vr,
               size_t n, Value* v, size_t nValues) {
    // Each takes the union's storage as an array of its own type; n is at
    // most 1 here.
    switch (type) {
    case Type::float32: return f.fmi3GetFloat32(c, vr, n, &v->float32, nValues);
    case Type::float64: return f.fmi3GetFloat64(c, vr, n, &v->float64, nValues);
    case Type::int8: return f.fmi3GetInt8(c, vr, n, reinterpret_cast<fmi3Int8*>(v), nValues);
    case Type::uint8: return f.fmi3GetUInt8(c, vr, n, reinterpret_cast<fmi3UInt8*>(v), nValues);
    case Type::int16: return f.fmi3GetInt16(c, vr, n, reinterpret_cast<fmi3Int16*>(v), nValues);
    case Type::uint16:
        return f.fmi3GetUInt16(c, vr, n, reinterpret_cast<fmi3UInt16*>(v), nValues);
    case Type::int32: return f.fmi3GetInt32(c, vr, n, reinterpret_cast<fmi3Int32*>(v), nValues);
    case Type::uint32:
        return f.fmi3GetUInt32(c, vr, n, reinterpret_cast<fmi3UInt32*>(v), nValues);
    case Type::int64: return f.fmi3GetInt64(c, vr, n, &v->int64, nValues);
    case Type::uint64:
        return f.fmi3GetUInt64(c, vr, n, reinterpret_cast<fmi3UInt64*>(v), nValues);
    case Type::boolean: return f.fmi3GetBoolean(c, vr, n, &v->boolean, nValues);
    case Type::string: return f.fmi3GetString(c, vr, n, &v->string, nValues);
    case Type::binary: {
        // Binaries need an array of sizes beside the values. One local element is enough for at
        // most one reference, and the size read is dropped.
        size_t size = 0;
        return f.fmi3GetBinary(c, vr, n, &size, &v->binary, nValues);
    }
    // The clock functions have no nValues parameter, so a wrong count cannot be tried on them.
    case Type::clock: return f.fmi3GetClock(c, vr, n, &v->boolean);
    }
    // Reached only by a number that is no enumerator. The tests expect fmi3OK or fmi3Error, so
    // this status makes them fail.
    return fmi3Fatal;
}

// The counterpart of get, with the same limit of one reference: v points to a single Value,
// whatever nValues says.
fmi3Status set(const Fmi3& f, fmi3Instance c, Type type, const fmi3ValueReference* vr,
               size_t n, const Value* v, size_t nValues) {
    switch (type) {
    case Type::float32: return f.fmi3SetFloat32(c, vr, n, &v->float32, nValues);
    case Type::float64: return f.fmi3SetFloat64(c, vr, n, &v->float64, nValues);
    case Type::int8:
        return f.fmi3SetInt8(c, vr, n, reinterpret_cast<const fmi3Int8*>(v), nValues);
    case Type::uint8:
        return f.fmi3SetUInt8(c, vr, n, reinterpret_cast<const fmi3UInt8*>(v), nValues);
    case Type::int16:
        return f.fmi3SetInt16(c, vr, n, reinterpret_cast<const fmi3Int16*>(v), nValues);
    case Type::uint16:
        return f.fmi3SetUInt16(c, vr, n, reinterpret_cast<const fmi3UInt16*>(v), nValues);
    case Type::int32:
        return f.fmi3SetInt32(c, vr, n, reinterpret_cast<const fmi3Int32*>(v), nValues);
    case Type::uint32:
        return f.fmi3SetUInt32(c, vr, n, reinterpret_cast<const fmi3UInt32*>(v), nValues);
    case Type::int64: return f.fmi3SetInt64(c, vr, n, &v->int64, nValues);
    case Type::uint64:
        return f.fmi3SetUInt64(c, vr, n, reinterpret_cast<const fmi3UInt64*>(v), nValues);
    case Type::boolean: return f.fmi3SetBoolean(c, vr, n, &v->boolean, nValues);
    case Type::string: return f.fmi3SetString(c, vr, n, &v->string, nValues);
    case Type::binary: {
        // Goes with the null pointer that someValue leaves in the binary member: together they are
        // a binary of no bytes.
        const size_t size = 0;
        return f.fmi3SetBinary(c, vr, n, &size, &v->binary, nValues);
    }
    case Type::clock: return f.fmi3SetClock(c, vr, n, &v->boolean);
    }
    return fmi3Fatal;
}

// The description's variables, as this test reads it.
struct Variable {
    // Equals the row's index in the table below, as the tests look a variable up by variables[r].
    fmi3ValueReference vr;
    const char* name;
    Type type;
    // Decides, with the state, whether WhatMayBeSetDependsOnTheState expects a set to be accepted.
    const char* causality;
};

// Row r must describe value reference r, and there must be at least vr::count rows, since tests
// index with any reference below vr::count. A row out of place would make them expect the wrong
// type or name.
const std::vector<Variable> variables = {
    {0, "time", Type::float64, "independent"},
    {1, "upperThreshold", Type::float64, "parameter"},
    {2, "lowerThreshold", Type::float64, "parameter"},
    {3, "spareReal", Type::float64, "parameter"},
    {4, "level", Type::float64, "input"},
    {5, "spareInteger", Type::int32, "parameter"},
    {6, "spareBoolean0", Type::boolean, "parameter"},
    {7, "spareBoolean1", Type::boolean, "parameter"},
    {8, "spareBoolean2", Type::boolean, "parameter"},
    {9, "spareBoolean3", Type::boolean, "parameter"},
    {10, "switchOutput", Type::boolean, "output"},
    {11, "spareString", Type::string, "parameter"},
};

// A value of the type that every setter accepts as well formed.
Value someValue(Type type) {
    Value v;
    // Clears the whole union, not just one member, so that whichever member a setter reads is
    // defined: zero, false or a null pointer.
    std::memset(&v, 0, sizeof v);
    // Zeroed bytes would be a null string. The literal lives for the whole program, so the pointer
    // stays good after the return.
    if (type == Type::string)
        v.string = "text";
    return v;
}

// Adds nothing to Fmi3Test; it only gives the tests below their group name.
class Variables : public Fmi3Test {};

// Value references are unique across types: each getter reads its own
// type's references and refuses every other one, and the unknown ones.
TEST_F(Variables, EachGetterReadsItsOwnTypeOnly) {
    std::vector<fmi3ValueReference> references;
    // Goes two past the last known reference, so that both vr::count and its successor are tried
    // as unknown ones.
    for (fmi3ValueReference r = 0; r < vr::count + 2; ++r)
        references.push_back(r);
    // The largest 32-bit reference: a bounds check that first adds to it would wrap round to a
    // small number and let it through.
    references.push_back(0xffffffffu);
    for (Type type : everyType) {
        for (fmi3ValueReference r : references) {
            // A new instance for each pair, because a refused call changes the instance's state
            // and would spoil the next one. The exact match of the log below also relies on
            // instanceIn handing over an empty log.
            fmi3Instance instance = instanceIn(State::initializationMode);
            // The bound is tested first, as variables has no row for the unknown references. For
            // Type::float64, reference 4 (level) is its own, while 5 (spareInteger, an Int32) and
            // vr::count are not.
            const bool own = r < vr::count && variables[r].type == type;
            Value v = someValue(type);
            const fmi3Status status = get(fmi, instance, type, &r, 1, &v, 1);
            EXPECT_EQ(status, own ? fmi3OK : fmi3Error) << nameOf(type) << " " << r;
            if (own)
                continue;
            // A known reference of another type is told apart from an unknown one. Float32 asked
            // for reference 1 gives "fmi3GetFloat32: Illegal value reference 1: upperThreshold is
            // a Float64 variable."
            const std::string why =
                r < vr::count ? std::string(variables[r].name) + " is a " +
                                    nameOf(variables[r].type) + " variable."
                              : "no variable has it.";
            EXPECT_THAT(host.texts(),
                        ElementsAre(std::string("fmi3Get") + nameOf(type) +
                                    ": Illegal value reference " + std::to_string(r) + ": " +
                                    why));
        }
    }
}

TEST_F(Variables, EachSetterWritesItsOwnTypeOnly) {
    for (Type type : everyType) {
        // Starts at 1 because time, reference 0, is refused even by the setter of its own type.
        // The upper end takes in one unknown reference, vr::count.
        for (fmi3ValueReference r = 1; r < vr::count + 1; ++r) {
            fmi3Instance instance = instanceIn(State::initializationMode, false);
            const bool own = r < vr::count && variables[r].type == type;
            const Value v = someValue(type);
            EXPECT_EQ(set(fmi, instance, type, &r, 1, &v, 1), own ? fmi3OK : fmi3Error)
                << nameOf(type) << " " << r;
        }
    }
}

// Before the steps, every variable but time may be set: inputs, parameters
// and the output (its start is exact). In Step Mode only the inputs and
// the tunable parameters. Time is never set.
TEST_F(Variables, WhatMayBeSetDependsOnTheState) {
    for (const Variable& variable : variables) {
        for (State state : {State::instantiated, State::initializationMode, State::stepMode,
                            State::stepModeAfterSet}) {
            fmi3Instance instance = instanceIn(state);
            const std::string causality = variable.causality;
            // A set already made in Step Mode does not change what may be set next, so both states
            // count alike.
            const bool stepping = state == State::stepMode || state == State::stepModeAfterSet;
            // The causality "independent" matches no branch, which keeps time refused in all four
            // states. switchOutput is accepted when instantiated and in Initialization Mode, then
            // refused in both stepping states.
            const bool settable = causality == "input" || causality == "parameter" ||
                                  (causality == "output" && !stepping);
            const Value v = someValue(variable.type);
            EXPECT_EQ(set(fmi, instance, variable.type, &variable.vr, 1, &v, 1),
                      settable ? fmi3OK : fmi3Error)
                << variable.name << " in " << nameOf(state);
            if (!settable) {
                // Only the part of the message common to all states is looked for;
                // NamesTheStateASetIsRefusedIn checks whole messages.
                EXPECT_THAT(host.texts(), Contains(HasSubstr(std::string(variable.name) +
                                                             " cannot be set in ")));
            }
        }
    }
}

TEST_F(Variables, NamesTheStateASetIsRefusedIn) {
    fmi3Instance instance = instanceIn(State::stepMode);
    EXPECT_EQ(setBoolean(instance, vr::switchOutput, true), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3SetBoolean: Illegal value reference 10: "
                                          "switchOutput cannot be set in Step Mode."));
    // The refusal above has changed the first instance's state, so the second case needs another
    // one.
    instance = instanceIn(State::initializationMode);
    EXPECT_EQ(setFloat64(instance, vr::time, 1.0), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3SetFloat64: Illegal value reference 0: time "
                                          "cannot be set in Initialization Mode."));
}

// There are no arrays: nValues must be the number of value references.
TEST_F(Variables, RefusesAValueCountThatIsNotOnePerReference) {
    // A Float64 variable, hence a wrong reference for Float32 and Binary. The message expected is
    // still the one about nValues, so the count has to be checked before the references.
    const fmi3ValueReference r = vr::level;
    for (Type type : {Type::float64, Type::float32, Type::binary}) {
        for (size_t n : {size_t{0}, size_t{1}}) {
            for (bool setting : {false, true}) {
                fmi3Instance instance = instanceIn(State::initializationMode);
                Value v = someValue(type);
                // One too many: 1 for no references, 2 for one. The first case shows that an empty
                // request is not answered before its count is checked; in the second, v holds a
                // single value, so the refusal must come before the values are touched.
                const size_t nValues = n + 1;
                const fmi3Status status = setting ? set(fmi, instance, type, &r, n, &v, nValues)
                                                  : get(fmi, instance, type, &r, n, &v, nValues);
                EXPECT_EQ(status, fmi3Error);
                EXPECT_THAT(host.texts(),
                            ElementsAre(std::string(setting ? "fmi3Set" : "fmi3Get") +
                                        nameOf(type) + ": Invalid argument nValues = " +
                                        std::to_string(nValues) + ": must be nValueReferences = " +
                                        std::to_string(n) + ", every variable being a scalar."));
            }
        }
    }
}

// Asked for nothing, every getter and setter answers fmi3OK, null arrays
// and all: the ones of the types the model has none of too.
TEST_F(Variables, NothingAskedIsAnsweredForEveryType) {
    for (Type type : everyType) {
        // One instance serves both calls: neither is refused, so the set still finds it in
        // Initialization Mode.
        fmi3Instance instance = instanceIn(State::initializationMode);
        EXPECT_EQ(get(fmi, instance, type, nullptr, 0, nullptr, 0), fmi3OK) << nameOf(type);
        EXPECT_EQ(set(fmi, instance, type, nullptr, 0, nullptr, 0), fmi3OK) << nameOf(type);
    }
}

TEST_F(Variables, RefusesNullArraysWithReferences) {
    const fmi3ValueReference r = vr::level;
    double value = 0.0;
    struct Case {
        const fmi3ValueReference* refs;
        double* values;
        const char* argument;
    };
    // Each case leaves out one array and names the argument that the message must blame.
    for (const Case& c : {Case{nullptr, &value, "valueReferences"}, Case{&r, nullptr, "values"}}) {
        fmi3Instance instance = instanceIn(State::initializationMode);
        EXPECT_EQ(fmi.fmi3GetFloat64(instance, c.refs, 1, c.values, 1), fmi3Error);
        // The getter's refusal has used up the first instance. Only the setter's message is
        // compared below, so the log must start empty again here.
        instance = instanceIn(State::initializationMode);
        EXPECT_EQ(fmi.fmi3SetFloat64(instance, c.refs, 1, c.values, 1), fmi3Error);
        EXPECT_THAT(host.texts(), ElementsAre(std::string("fmi3SetFloat64: Invalid argument ") +
                                              c.argument + " = NULL."));
    }
    fmi3Instance instance = instanceIn(State::initializationMode);
    fmi3Binary binary = nullptr;
    // Here the sizes are the missing array. level is no Binary variable, yet the message is about
    // valueSizes: null arguments are found before the references' types are looked at.
    EXPECT_EQ(fmi.fmi3GetBinary(instance, &r, 1, nullptr, &binary, 1), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3GetBinary: Invalid argument valueSizes = NULL."));
}

// Every value that is read is the one set, bit for bit: NaN, infinities,
// -0, the integer's limits, both flags.
TEST_F(Variables, StoresEveryValueAsGiven) {
    // All calls here succeed, so one instance lasts through the test, and each value overwrites
    // the one before.
    fmi3Instance instance = instanceIn(State::initializationMode);
    const std::vector<double> reals = {std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), -0.0,
                                       std::numeric_limits<double>::denorm_min(), 1e308};
    for (fmi3ValueReference r : {vr::upperThreshold, vr::lowerThreshold, vr::spareReal,
                                 vr::level}) {
        for (double value : reals) {
            ASSERT_EQ(setFloat64(instance, r, value), fmi3OK);
            // A value that is not among those set, so that a getter which writes nothing is
            // noticed.
            double read = 1.0;
            ASSERT_EQ(getFloat64(instance, r, read), fmi3OK);
            // Compares bytes, since == would fail for NaN, which equals nothing, and would take
            // -0.0 for 0.0.
            EXPECT_EQ(std::memcmp(&read, &value, sizeof value), 0) << r << " " << value;
        }
    }
    const fmi3ValueReference integer = vr::spareInteger;
    for (fmi3Int32 value : {std::numeric_limits<fmi3Int32>::min(), -1, 0,
                            std::numeric_limits<fmi3Int32>::max()}) {
        ASSERT_EQ(fmi.fmi3SetInt32(instance, &integer, 1, &value, 1), fmi3OK);
        fmi3Int32 read = 7;
        ASSERT_EQ(fmi.fmi3GetInt32(instance, &integer, 1, &read, 1), fmi3OK);
        EXPECT_EQ(read, value);
    }
    // Relies on the Boolean references being consecutive, 6 to 10. The last is the output: in
    // Initialization Mode it too reads back as it was set.
    for (fmi3ValueReference r = vr::spareBoolean0; r <= vr::switchOutput; ++r) {
        // Goes through both changes, true to false and back, so a flag that can only be raised or
        // only be cleared fails.
        for (bool value : {true, false, true}) {
            ASSERT_EQ(setBoolean(instance, r, value), fmi3OK);
            bool read = !value;
            ASSERT_EQ(getBoolean(instance, r, read), fmi3OK);
            EXPECT_EQ(read, value) << r;
        }
    }
}

// Several references in one call, in their order; a reference given twice
// is set twice, the last value staying.
TEST_F(Variables, HandlesSeveralReferencesInOrder) {
    fmi3Instance instance = instanceIn(State::initializationMode);
    // level comes twice, with 1.0 and then 3.0, and spareReal gets 2.0 between them. Read back in
    // another order, spareReal gives 2.0, level 3.0, time its start 0.0 and spareReal 2.0 again.
    const fmi3ValueReference refs[] = {vr::level, vr::spareReal, vr::level};
    const double values[] = {1.0, 2.0, 3.0};
    ASSERT_EQ(fmi.fmi3SetFloat64(instance, refs, 3, values, 3), fmi3OK);
    const fmi3ValueReference readRefs[] = {vr::spareReal, vr::level, vr::time, vr::spareReal};
    double read[4] = {};
    ASSERT_EQ(fmi.fmi3GetFloat64(instance, readRefs, 4, read, 4), fmi3OK);
    EXPECT_THAT(read, ElementsAre(2.0, 3.0, 0.0, 2.0));
}

// A set with one reference refused sets none of the others.
TEST_F(Variables, ARefusedSetChangesNothing) {
    fmi3Instance instance = instanceIn(State::stepMode);
    // The acceptable reference comes first: a setter that wrote values while still checking would
    // leave spareBoolean0 true before it refused switchOutput.
    const fmi3ValueReference refs[] = {vr::spareBoolean0, vr::switchOutput};
    const bool values[] = {true, true};
    ASSERT_EQ(fmi.fmi3SetBoolean(instance, refs, 2, values, 2), fmi3Error);
    // Preset to the value that was refused, so that false can only come from the instance.
    bool read[2] = {true, true};
    ASSERT_EQ(fmi.fmi3GetBoolean(instance, refs, 2, read, 2), fmi3OK);  // in Terminated
    EXPECT_THAT(read, ElementsAre(false, false));

    instance = instanceIn(State::initializationMode);
    // The same rule for a refusal by type: level could take 5.0, but spareInteger is an Int32, so
    // level must keep its start, 0.0.
    const fmi3ValueReference reals[] = {vr::level, vr::spareInteger};
    const double levels[] = {5.0, 6.0};
    ASSERT_EQ(fmi.fmi3SetFloat64(instance, reals, 2, levels, 2), fmi3Error);
    double level = -1.0;
    ASSERT_EQ(getFloat64(instance, vr::level, level), fmi3OK);
    EXPECT_EQ(level, 0.0);
}

// Every variable starts at its start, as the description gives it, and
// time at the start time.
TEST_F(Variables, StartValues) {
    fmi3Instance instance = instantiate();
    // Entered by hand to give a start time of 2.5: a time of 0.0 could not be told from a variable
    // that was never set. No tolerance and no stop time are defined.
    ASSERT_EQ(fmi.fmi3EnterInitializationMode(instance, false, 0.0, 2.5, false, 0.0), fmi3OK);
    const fmi3ValueReference reals[] = {vr::time, 1, 2, 3, vr::level};
    double realValues[5];
    ASSERT_EQ(fmi.fmi3GetFloat64(instance, reals, 5, realValues, 5), fmi3OK);
    EXPECT_THAT(realValues, ElementsAre(2.5, 0.0, 0.0, 0.0, 0.0));
    const fmi3ValueReference flags[] = {6, 7, 8, 9, vr::switchOutput};
    // Preset to the opposite of the starts, as integerValue is below, so that a getter which
    // writes nothing fails.
    bool flagValues[5] = {true, true, true, true, true};
    ASSERT_EQ(fmi.fmi3GetBoolean(instance, flags, 5, flagValues, 5), fmi3OK);
    EXPECT_THAT(flagValues, ElementsAre(false, false, false, false, false));
    const fmi3ValueReference integer = vr::spareInteger;
    fmi3Int32 integerValue = 1;
    ASSERT_EQ(fmi.fmi3GetInt32(instance, &integer, 1, &integerValue, 1), fmi3OK);
    EXPECT_EQ(integerValue, 0);
    const fmi3ValueReference text = vr::spareString;
    fmi3String textValue = nullptr;
    ASSERT_EQ(fmi.fmi3GetString(instance, &text, 1, &textValue, 1), fmi3OK);
    ASSERT_NE(textValue, nullptr);
    EXPECT_STREQ(textValue, "");
}

// In Step Mode a get must wait for the step that uses what was set; a set
// of nothing sets nothing to wait for.
TEST_F(Variables, AGetAfterASetWaitsForTheStep) {
    fmi3Instance instance = instanceIn(State::stepMode);
    // Zero references: the get that follows is still accepted, so the waiting begins with a value
    // set and not with the mere call.
    ASSERT_EQ(fmi.fmi3SetFloat64(instance, nullptr, 0, nullptr, 0), fmi3OK);
    double value = -1.0;
    ASSERT_EQ(getFloat64(instance, vr::level, value), fmi3OK);
    ASSERT_EQ(setFloat64(instance, vr::level, 1.0), fmi3OK);
    ASSERT_EQ(setFloat64(instance, vr::upperThreshold, 0.5), fmi3OK);  // sets may follow
    // The step takes in both sets and ends the waiting. With level 1.0 above the upper threshold
    // 0.5, the switch turns on.
    ASSERT_EQ(doStep(instance, 0.0, 1.0), fmi3OK);
    bool output = false;
    ASSERT_EQ(getBoolean(instance, vr::switchOutput, output), fmi3OK);
    EXPECT_TRUE(output);
    // Set again with no step after it: the output still belongs to the old level, so the read
    // below is refused.
    ASSERT_EQ(setFloat64(instance, vr::level, 0.0), fmi3OK);
    // Leaves the refusal as the only message for the exact match.
    host.clear();
    EXPECT_EQ(getBoolean(instance, vr::switchOutput, output), fmi3Error);
    EXPECT_THAT(host.texts(), ElementsAre("fmi3GetBoolean: Illegal call sequence: not allowed "
                                          "in Step Mode after a set, before fmi3DoStep."));
}

// Sets in Initialization Mode do not hold back the gets of Step Mode.
TEST_F(Variables, SetsBeforeTheStepsDoNotHoldBackGets) {
    fmi3Instance instance = instanceIn(State::initializationMode);
    ASSERT_EQ(setFloat64(instance, vr::level, 1.0), fmi3OK);
    // Leaves for Step Mode with level set and no step done; the get must be accepted at once and
    // give 1.0.
    ASSERT_EQ(fmi.fmi3ExitInitializationMode(instance), fmi3OK);
    double level = 0.0;
    EXPECT_EQ(getFloat64(instance, vr::level, level), fmi3OK);
    EXPECT_EQ(level, 1.0);
}

}  // namespace
