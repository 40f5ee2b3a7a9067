// An FMI 3.0 Co-Simulation FMU binary for the runner's tests: Event Mode,
// early returns, requests to terminate, discarded steps, time events, event
// iterations and outputs of every type, each when a test asks for it. Its
// descriptions are written from runner/tests/test_fmu3_description.xml.in,
// one per variant; the instantiation token names the variant:
//
//   variant          hasEventMode  mightReturnEarly-  canHandleVariable-      clocks
//                                  FromDoStep         CommunicationStepSize
//   full             true          true               true                    output "tick"
//   no-event-mode    false         true               true                    none
//   no-early-return  true          false              true                    output "tick"
//   basic            false         false              true                    none
//   fixed-step       true          false              false                   output "tick"
//   input-clock      true          true               true                    "tick", input "trigger"
//
// The variants with Event Mode have a clock, so they need eventModeUsed; the
// others refuse it. Without variable step sizes every fmi3DoStep must take the
// first one's.
//
// Scripted through fixed parameters (start values). A time "happens" only
// after the start time, so the defaults, -1, never do.
//   vr 1 eventTime         Float64  an event inside the FMU at this time, once. With
//                                   early return (allowed and declared) fmi3DoStep
//                                   returns early there, else at the end of its step;
//                                   with Event Mode it asks for it (eventHandlingNeeded)
//                                   and handles it in fmi3UpdateDiscreteStates, else
//                                   it handles it inside the step.
//   vr 2 terminateTime     Float64  fmi3DoStep asks to terminate (terminateSimulation)
//                                   at this time: early there, or at the step's end.
//   vr 3 discardTime       Float64  every fmi3DoStep over this time (currentCommunication-
//                                   Point < it <= the step's end) answers fmi3Discard and
//                                   leaves the FMU as it was.
//   vr 4 timeEventTime     Float64  a time event. With Event Mode fmi3UpdateDiscreteStates
//                                   announces it (nextEventTimeDefined, nextEventTime) and
//                                   the host must enter Event Mode there; without, it is
//                                   handled inside the step, as eventTime is.
//   vr 5 stallTime         Float64  (default 0) where the stalls of stallCount begin
//   vr 6 stallCount        Int32    (default 0) with early return, the first stallCount
//                                   fmi3DoSteps from stallTime on return early without
//                                   progress (lastSuccessfulTime = currentCommunication-
//                                   Point, no other flag); -1: every one of them.
//   vr 7 rounds            Int32    (default 1) the fmi3UpdateDiscreteStates calls each
//                                   Event Mode takes: the first rounds - 1 answer
//                                   discreteStatesNeedUpdate (initialisation's too).
//   vr 8 terminateAtEvent  Int32    (default 0: never) the event that makes "events" this
//                                   number asks to terminate: from fmi3UpdateDiscreteStates
//                                   with Event Mode, else from fmi3DoStep.
//   vr 9 offsets           Float64[2][2]  added to "matrix"
//   vr 58 troubleTime      Float64  from this time of the FMU on (a step's start for
//                                   fmi3DoStep), in Step Mode, troubleCall misbehaves:
//   vr 59 troubleCall      Int32    (default 0: none) 1 fmi3SetFloat64, 2 fmi3DoStep,
//                                   3 fmi3GetBoolean answer troubleStatus (where they
//                                   would answer fmi3OK; a step that fails does not go);
//                                   4 fmi3DoStep sets eventHandlingNeeded, with Event
//                                   Mode or not, which a host without it must not take
//   vr 60 troubleStatus    Int32    (default 0) the fmi3Status of troubleCall 1 to 3
//
// Inputs (vr 10 to 23), each echoed by the output whose vr is 20 higher (30 to
// 43), of every type, with starts at the types' far ends:
//   float64In 0, float32In 0.1, int8In -128, uint8In 255, int16In -32768,
//   uint16In 65535, int32In -2147483648, uint32In 4294967295,
//   int64In -9223372036854775808, uint64In 18446744073709551615, booleanIn true,
//   stringIn `a "b", c`, enumIn (Enumeration Choice: minus -1, zero 0, large
//   5000000000) 5000000000, binaryIn 00 ff.
// All but the two Float ones are discrete. A discrete input set to another
// value is an input event: with Event Mode it may change only in Event Mode
// (a change in Step Mode is refused), and fmi3UpdateDiscreteStates takes it
// in; without, fmi3DoStep handles it inside the step, at its start.
//
// Outputs besides the echoes:
//   vr 50 events          Int32  the events handled: one per fmi3EnterEventMode, and,
//                                without Event Mode, one per event handled inside a step
//   vr 51 lastEvent       Enumeration EventKind: none 0, input 1, state 2 (eventTime),
//                                time 3 (timeEventTime), other 4 (Event Mode for none of
//                                these); of several at one event, the first of state,
//                                time, input
//   vr 52 fmuTime         Float64  the FMU's time
//   vr 53 matrix          Float64[2][2]  row-major {11, 12, 21, 22} + offsets + 100 events
//   vr 54 resourcesGiven  Boolean  whether fmi3InstantiateCoSimulation got a resource path
//   vr 57 resets          Int32  the fmi3Reset calls this instance has had, which a reset
//                                keeps: a host's new instance starts again from 0
//   vr 55 tick            Clock (output, triggered) active from fmi3EnterEventMode to the
//                                first fmi3UpdateDiscreteStates
//   vr 56 trigger         Clock (input, triggered; input-clock variant only) taken as an
//                                event of kind "other"
//   vr 0 time is the independent variable.
//
// Strict where a host's fault would otherwise pass unseen. Refused with
// fmi3Error, logged under logStatusError, and leaving the FMU Terminated, as
// the standard has it for any fmi3Error: a call the standard does not allow in
// the FMU's state; an unknown value reference, or a type or count that does not
// fit; an output got before fmi3EnterInitializationMode, a clock got outside
// Initialization and Event Mode, a get after a set in Step Mode; a resource
// path that is not an existing absolute directory ending in "/"; a
// currentCommunicationPoint other than the FMU's time; a step past the stop
// time, past an announced time event, after eventHandlingNeeded without Event
// Mode, of another size than the first (fixed-step), or after the FMU asked to
// terminate; an fmi3EnterStepMode before the discrete states settled or after a
// set that no fmi3UpdateDiscreteStates followed. Events, early returns and
// requests to terminate are logged under logEvents, discarded steps under
// logStatusDiscard: each category as loggingOn, then fmi3SetDebugLogging, set
// it. Functions of other interface types and of capabilities the descriptions
// do not declare answer fmi3Error (NULL for instantiation).
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "fmi3/fmi3_types.h"

// Keeps one Instance per instantiation and answers the FMI calls from it, with behaviour scripted
// by parameter values. The kVariables table fixes each variable's type, causality and start;
// values live in one flat array that slot addresses, while Run holds the mode and the progress of
// events, and refresh copies Run into the outputs. A refused call on an instance ends the run
// until fmi3Reset. The host goes from instantiation through Initialization Mode into Event Mode
// and Step Mode in turn, or into Step Mode alone where Event Mode is not used. fmi3DoStep finds
// the scripted instants; fmi3UpdateDiscreteStates counts the events, or without Event Mode the
// step itself does.
#define TEST_FMU_EXPORT extern "C" __attribute__((visibility("default")))

// Each function is declared first with the header's function type. The plain definitions further
// down take C linkage and default visibility from these lines, and a definition whose parameters
// differ from the header's type does not compile, because two C functions cannot share a name.
TEST_FMU_EXPORT fmi3GetVersionTYPE fmi3GetVersion;
TEST_FMU_EXPORT fmi3SetDebugLoggingTYPE fmi3SetDebugLogging;
TEST_FMU_EXPORT fmi3InstantiateModelExchangeTYPE fmi3InstantiateModelExchange;
TEST_FMU_EXPORT fmi3InstantiateCoSimulationTYPE fmi3InstantiateCoSimulation;
TEST_FMU_EXPORT fmi3InstantiateScheduledExecutionTYPE fmi3InstantiateScheduledExecution;
TEST_FMU_EXPORT fmi3FreeInstanceTYPE fmi3FreeInstance;
TEST_FMU_EXPORT fmi3EnterInitializationModeTYPE fmi3EnterInitializationMode;
TEST_FMU_EXPORT fmi3ExitInitializationModeTYPE fmi3ExitInitializationMode;
TEST_FMU_EXPORT fmi3EnterEventModeTYPE fmi3EnterEventMode;
TEST_FMU_EXPORT fmi3TerminateTYPE fmi3Terminate;
TEST_FMU_EXPORT fmi3ResetTYPE fmi3Reset;
TEST_FMU_EXPORT fmi3GetFloat32TYPE fmi3GetFloat32;
TEST_FMU_EXPORT fmi3GetFloat64TYPE fmi3GetFloat64;
TEST_FMU_EXPORT fmi3GetInt8TYPE fmi3GetInt8;
TEST_FMU_EXPORT fmi3GetUInt8TYPE fmi3GetUInt8;
TEST_FMU_EXPORT fmi3GetInt16TYPE fmi3GetInt16;
TEST_FMU_EXPORT fmi3GetUInt16TYPE fmi3GetUInt16;
TEST_FMU_EXPORT fmi3GetInt32TYPE fmi3GetInt32;
TEST_FMU_EXPORT fmi3GetUInt32TYPE fmi3GetUInt32;
TEST_FMU_EXPORT fmi3GetInt64TYPE fmi3GetInt64;
TEST_FMU_EXPORT fmi3GetUInt64TYPE fmi3GetUInt64;
TEST_FMU_EXPORT fmi3GetBooleanTYPE fmi3GetBoolean;
TEST_FMU_EXPORT fmi3GetStringTYPE fmi3GetString;
TEST_FMU_EXPORT fmi3GetBinaryTYPE fmi3GetBinary;
TEST_FMU_EXPORT fmi3GetClockTYPE fmi3GetClock;
TEST_FMU_EXPORT fmi3SetFloat32TYPE fmi3SetFloat32;
TEST_FMU_EXPORT fmi3SetFloat64TYPE fmi3SetFloat64;
TEST_FMU_EXPORT fmi3SetInt8TYPE fmi3SetInt8;
TEST_FMU_EXPORT fmi3SetUInt8TYPE fmi3SetUInt8;
TEST_FMU_EXPORT fmi3SetInt16TYPE fmi3SetInt16;
TEST_FMU_EXPORT fmi3SetUInt16TYPE fmi3SetUInt16;
TEST_FMU_EXPORT fmi3SetInt32TYPE fmi3SetInt32;
TEST_FMU_EXPORT fmi3SetUInt32TYPE fmi3SetUInt32;
TEST_FMU_EXPORT fmi3SetInt64TYPE fmi3SetInt64;
TEST_FMU_EXPORT fmi3SetUInt64TYPE fmi3SetUInt64;
TEST_FMU_EXPORT fmi3SetBooleanTYPE fmi3SetBoolean;
TEST_FMU_EXPORT fmi3SetStringTYPE fmi3SetString;
TEST_FMU_EXPORT fmi3SetBinaryTYPE fmi3SetBinary;
TEST_FMU_EXPORT fmi3SetClockTYPE fmi3SetClock;
TEST_FMU_EXPORT fmi3GetNumberOfVariableDependenciesTYPE fmi3GetNumberOfVariableDependencies;
TEST_FMU_EXPORT fmi3GetVariableDependenciesTYPE fmi3GetVariableDependencies;
TEST_FMU_EXPORT fmi3GetFMUStateTYPE fmi3GetFMUState;
TEST_FMU_EXPORT fmi3SetFMUStateTYPE fmi3SetFMUState;
TEST_FMU_EXPORT fmi3FreeFMUStateTYPE fmi3FreeFMUState;
TEST_FMU_EXPORT fmi3SerializedFMUStateSizeTYPE fmi3SerializedFMUStateSize;
TEST_FMU_EXPORT fmi3SerializeFMUStateTYPE fmi3SerializeFMUState;
TEST_FMU_EXPORT fmi3DeserializeFMUStateTYPE fmi3DeserializeFMUState;
TEST_FMU_EXPORT fmi3GetDirectionalDerivativeTYPE fmi3GetDirectionalDerivative;
TEST_FMU_EXPORT fmi3GetAdjointDerivativeTYPE fmi3GetAdjointDerivative;
TEST_FMU_EXPORT fmi3EnterConfigurationModeTYPE fmi3EnterConfigurationMode;
TEST_FMU_EXPORT fmi3ExitConfigurationModeTYPE fmi3ExitConfigurationMode;
TEST_FMU_EXPORT fmi3GetIntervalDecimalTYPE fmi3GetIntervalDecimal;
TEST_FMU_EXPORT fmi3GetIntervalFractionTYPE fmi3GetIntervalFraction;
TEST_FMU_EXPORT fmi3GetShiftDecimalTYPE fmi3GetShiftDecimal;
TEST_FMU_EXPORT fmi3GetShiftFractionTYPE fmi3GetShiftFraction;
TEST_FMU_EXPORT fmi3SetIntervalDecimalTYPE fmi3SetIntervalDecimal;
TEST_FMU_EXPORT fmi3SetIntervalFractionTYPE fmi3SetIntervalFraction;
TEST_FMU_EXPORT fmi3SetShiftDecimalTYPE fmi3SetShiftDecimal;
TEST_FMU_EXPORT fmi3SetShiftFractionTYPE fmi3SetShiftFraction;
TEST_FMU_EXPORT fmi3EvaluateDiscreteStatesTYPE fmi3EvaluateDiscreteStates;
TEST_FMU_EXPORT fmi3UpdateDiscreteStatesTYPE fmi3UpdateDiscreteStates;
TEST_FMU_EXPORT fmi3EnterContinuousTimeModeTYPE fmi3EnterContinuousTimeMode;
TEST_FMU_EXPORT fmi3CompletedIntegratorStepTYPE fmi3CompletedIntegratorStep;
TEST_FMU_EXPORT fmi3SetTimeTYPE fmi3SetTime;
TEST_FMU_EXPORT fmi3SetContinuousStatesTYPE fmi3SetContinuousStates;
TEST_FMU_EXPORT fmi3GetContinuousStateDerivativesTYPE fmi3GetContinuousStateDerivatives;
TEST_FMU_EXPORT fmi3GetEventIndicatorsTYPE fmi3GetEventIndicators;
TEST_FMU_EXPORT fmi3GetContinuousStatesTYPE fmi3GetContinuousStates;
TEST_FMU_EXPORT fmi3GetNominalsOfContinuousStatesTYPE fmi3GetNominalsOfContinuousStates;
TEST_FMU_EXPORT fmi3GetNumberOfEventIndicatorsTYPE fmi3GetNumberOfEventIndicators;
TEST_FMU_EXPORT fmi3GetNumberOfContinuousStatesTYPE fmi3GetNumberOfContinuousStates;
TEST_FMU_EXPORT fmi3EnterStepModeTYPE fmi3EnterStepMode;
TEST_FMU_EXPORT fmi3GetOutputDerivativesTYPE fmi3GetOutputDerivatives;
TEST_FMU_EXPORT fmi3DoStepTYPE fmi3DoStep;
TEST_FMU_EXPORT fmi3ActivateModelPartitionTYPE fmi3ActivateModelPartition;

namespace {

// What one description promises, so that the binary can hold the host to it.
// fmi3InstantiateCoSimulation picks the entry by comparing tokens, and the instance points to it
// for life, fmi3Reset included.
struct Variant {
    const char* token;
    // Serves only the log line of a successful instantiation.
    const char* name;
    bool hasEventMode;  // and with it the output clock
    // Half of the condition for an early return; the other half is the host's earlyReturnAllowed,
    // and fmi3DoStep joins the two in canReturnEarly.
    bool mightReturnEarly;
    // When false, fmi3DoStep keeps the size of the first step it takes and refuses a step of
    // another size.
    bool variableSteps;
    // Makes the trigger clock visible through present(); in the other variants its value reference
    // is refused as unknown.
    bool inputClock;
};

// The rows are positional: token, name, then hasEventMode, mightReturnEarly, variableSteps and
// inputClock. A row has to agree with the description written for the same token, since the host
// plans its calls from that description.
constexpr Variant kVariants[] = {
    {"{brimgate-test-fmu3-full}", "full", true, true, true, false},
    {"{brimgate-test-fmu3-no-event-mode}", "no-event-mode", false, true, true, false},
    {"{brimgate-test-fmu3-no-early-return}", "no-early-return", true, false, true, false},
    {"{brimgate-test-fmu3-basic}", "basic", false, false, true, false},
    {"{brimgate-test-fmu3-fixed-step}", "fixed-step", true, false, false, false},
    {"{brimgate-test-fmu3-input-clock}", "input-clock", true, true, true, true},
};

// The order is that of kTypeNames, which is indexed by these values. Enumerations have no entry of
// their own: enumIn, enumOut and lastEvent are Int64 here and go through fmi3GetInt64 and
// fmi3SetInt64.
enum class Type {
    Float64, Float32, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Boolean, String, Binary, Clock
};
// Used in the message for a get or set of the wrong type; one name for each Type, in the same
// order.
constexpr const char* kTypeNames[] = {"Float64", "Float32", "Int8",   "UInt8",   "Int16",  "UInt16", "Int32",
                                      "UInt32",  "Int64",   "UInt64", "Boolean", "String", "Binary", "Clock"};

// Decides when a variable may be got or set: gettingRefused and settingRefused choose by it and by
// the FMU's state.
enum class Causality { Independent, Parameter, Input, Output };
// The variants that have the variable.
enum class In { All, EventMode, InputClock };

// A start value with one member for each way a Value stores its data. A table row names only the
// member its type reads, as in {.integer = 1}, and the rest stay zero or empty. Since bytes
// carries its own length, binaryIn can start with a zero byte, which a plain C string would take
// for its end.
struct Start {
    double real = 0;
    int64_t integer = 0;
    uint64_t natural = 0;
    bool flag = false;
    std::string_view bytes = {};
};

// One row of the variable table. The position of a row also fixes where its elements lie in
// Instance::values, through kFirstElement.
struct Variable {
    fmi3ValueReference vr;
    const char* name;
    Type type;
    Causality causality;
    // 1 for a scalar, 4 for the 2 by 2 arrays. setStarts gives every element the same start, and
    // check adds these sizes up to learn how many values a call must carry.
    size_t size;  // elements
    Start start;
    // Rows that leave this out exist in all variants.
    In in = In::All;
};

namespace vr {
// firstInput, lastInput and echo describe the echo rule in numbers: an input from 10 to 23 has its
// output at its own reference plus 20, so 21 (stringIn) is echoed by 41 (stringOut).
constexpr fmi3ValueReference time = 0, eventTime = 1, terminateTime = 2, discardTime = 3, timeEventTime = 4,
                             stallTime = 5, stallCount = 6, rounds = 7, terminateAtEvent = 8, offsets = 9,
                             firstInput = 10, lastInput = 23, echo = 20, events = 50, lastEvent = 51, fmuTime = 52,
                             matrix = 53, resourcesGiven = 54, tick = 55, trigger = 56, resets = 57,
                             troubleTime = 58, troubleCall = 59, troubleStatus = 60;
}

using T = Type;
using C = Causality;
// A new variable goes in here and in the description template. Its place among the rows is free,
// because find and slot search by value reference, but an input or echo must keep to the ranges in
// namespace vr. Outputs have empty starts since refresh, or the echoed input, supplies what they
// show.
constexpr Variable kVariables[] = {
    {vr::time, "time", T::Float64, C::Independent, 1, {}},
    {vr::eventTime, "eventTime", T::Float64, C::Parameter, 1, {.real = -1}},
    {vr::terminateTime, "terminateTime", T::Float64, C::Parameter, 1, {.real = -1}},
    {vr::discardTime, "discardTime", T::Float64, C::Parameter, 1, {.real = -1}},
    {vr::timeEventTime, "timeEventTime", T::Float64, C::Parameter, 1, {.real = -1}},
    {vr::stallTime, "stallTime", T::Float64, C::Parameter, 1, {.real = 0}},
    {vr::stallCount, "stallCount", T::Int32, C::Parameter, 1, {.integer = 0}},
    {vr::rounds, "rounds", T::Int32, C::Parameter, 1, {.integer = 1}},
    {vr::terminateAtEvent, "terminateAtEvent", T::Int32, C::Parameter, 1, {.integer = 0}},
    {vr::offsets, "offsets", T::Float64, C::Parameter, 4, {.real = 0}},
    {vr::troubleTime, "troubleTime", T::Float64, C::Parameter, 1, {.real = -1}},
    {vr::troubleCall, "troubleCall", T::Int32, C::Parameter, 1, {.integer = 0}},
    {vr::troubleStatus, "troubleStatus", T::Int32, C::Parameter, 1, {.integer = 0}},
    {10, "float64In", T::Float64, C::Input, 1, {.real = 0}},
    {11, "float32In", T::Float32, C::Input, 1, {.real = 0.1f}},
    {12, "int8In", T::Int8, C::Input, 1, {.integer = INT8_MIN}},
    {13, "uint8In", T::UInt8, C::Input, 1, {.natural = UINT8_MAX}},
    {14, "int16In", T::Int16, C::Input, 1, {.integer = INT16_MIN}},
    {15, "uint16In", T::UInt16, C::Input, 1, {.natural = UINT16_MAX}},
    {16, "int32In", T::Int32, C::Input, 1, {.integer = INT32_MIN}},
    {17, "uint32In", T::UInt32, C::Input, 1, {.natural = UINT32_MAX}},
    {18, "int64In", T::Int64, C::Input, 1, {.integer = INT64_MIN}},
    {19, "uint64In", T::UInt64, C::Input, 1, {.natural = UINT64_MAX}},
    {20, "booleanIn", T::Boolean, C::Input, 1, {.flag = true}},
    {21, "stringIn", T::String, C::Input, 1, {.bytes = "a \"b\", c"}},
    {22, "enumIn", T::Int64, C::Input, 1, {.integer = 5000000000}},
    {23, "binaryIn", T::Binary, C::Input, 1, {.bytes = std::string_view("\x00\xff", 2)}},
    {30, "float64Out", T::Float64, C::Output, 1, {}},
    {31, "float32Out", T::Float32, C::Output, 1, {}},
    {32, "int8Out", T::Int8, C::Output, 1, {}},
    {33, "uint8Out", T::UInt8, C::Output, 1, {}},
    {34, "int16Out", T::Int16, C::Output, 1, {}},
    {35, "uint16Out", T::UInt16, C::Output, 1, {}},
    {36, "int32Out", T::Int32, C::Output, 1, {}},
    {37, "uint32Out", T::UInt32, C::Output, 1, {}},
    {38, "int64Out", T::Int64, C::Output, 1, {}},
    {39, "uint64Out", T::UInt64, C::Output, 1, {}},
    {40, "booleanOut", T::Boolean, C::Output, 1, {}},
    {41, "stringOut", T::String, C::Output, 1, {}},
    {42, "enumOut", T::Int64, C::Output, 1, {}},
    {43, "binaryOut", T::Binary, C::Output, 1, {}},
    {vr::events, "events", T::Int32, C::Output, 1, {}},
    {vr::lastEvent, "lastEvent", T::Int64, C::Output, 1, {}},
    {vr::fmuTime, "fmuTime", T::Float64, C::Output, 1, {}},
    {vr::matrix, "matrix", T::Float64, C::Output, 4, {}},
    {vr::resourcesGiven, "resourcesGiven", T::Boolean, C::Output, 1, {}},
    {vr::resets, "resets", T::Int32, C::Output, 1, {}},
    {vr::tick, "tick", T::Clock, C::Output, 1, {}, In::EventMode},
    {vr::trigger, "trigger", T::Clock, C::Input, 1, {}, In::InputClock},
};
// The rows of all variants together; storage is laid out for every one of them, and present()
// alone hides what a variant lacks.
constexpr size_t kVariableCount = std::size(kVariables);

// Where each variable's elements begin among all of them.
constexpr std::array<size_t, kVariableCount + 1> kFirstElement = [] {
    // Running sums of the sizes. The nine rows before offsets hold one element each, so offsets
    // begins at 9, and as it holds four, the next row, troubleTime, begins at 13. The additional
    // last entry is the total.
    std::array<size_t, kVariableCount + 1> first{};
    for (size_t i = 0; i < kVariableCount; ++i)
        first[i + 1] = first[i] + kVariables[i].size;
    return first;
}();
// The length of Instance::values: each row's size added up, so arrays count with all their
// elements.
constexpr size_t kElements = kFirstElement[kVariableCount];

// True for references 30 to 43. An input's reference plus echo is its output's, and slot takes the
// same 20 off again.
bool isEcho(fmi3ValueReference ref) { return ref >= vr::firstInput + vr::echo && ref <= vr::lastInput + vr::echo; }
// The inputs whose change is an event. Float inputs are left out, so a host may change them in
// Step Mode without causing one, and so are clocks, which fmi3SetClock handles on its own.
bool isDiscreteInput(const Variable& v) {
    return v.causality == C::Input && v.type != T::Float64 && v.type != T::Float32 && v.type != T::Clock;
}

// Calls are accepted or refused by this state. Terminated is reached by fmi3Terminate, by a
// refused call or by a troubleStatus of error or fatal, and only fmi3Reset leads out of it. The
// order is that of kStateNames.
enum class State { Instantiated, InitializationMode, EventMode, StepMode, Terminated };
// Indexed by State, for the messages of refused calls.
constexpr const char* kStateNames[] = {"Instantiated", "Initialization Mode", "Event Mode", "Step Mode", "Terminated"};

// An unscoped enum, as its values index both Log::on and kCategoryNames. kCategoryCount is no
// category but the length of those arrays, so it has to stay last.
enum Category { logEvents, logStatusDiscard, logStatusError, kCategoryCount };
// In the order of Category. These are also the names that fmi3SetDebugLogging accepts and that the
// log callback receives.
constexpr const char* kCategoryNames[] = {"logEvents", "logStatusDiscard", "logStatusError"};

// The numbers are what the output lastEvent shows the host, so they must match the enumeration in
// the description. They also index kKindNames.
enum class Kind : int64_t { none = 0, input = 1, state = 2, time = 3, other = 4 };
// Indexed by Kind, for the log lines about events.
constexpr const char* kKindNames[] = {"none", "input", "state", "time", "other"};

// Storage for one element of any type. load and store choose the member from the C++ type of the
// call, so a 64-bit unsigned input such as 18446744073709551615 never passes through a double or a
// signed integer and comes back exactly.
struct Value {
    double real = 0;        // Float32, Float64
    int64_t integer = 0;    // Int8 to Int64, Enumeration
    uint64_t natural = 0;   // UInt8 to UInt64
    bool flag = false;      // Boolean, Clock
    std::string bytes;      // String, Binary
};

// Where messages go. It is apart from Run, so fmi3Reset keeps the host's callback and its choice
// of categories.
struct Log {
    fmi3InstanceEnvironment environment = nullptr;
    fmi3LogMessageCallback callback = nullptr;
    // One switch for each Category: loggingOn sets them all at instantiation, and
    // fmi3SetDebugLogging may change them one by one.
    bool on[kCategoryCount] = {};
};

// All that fmi3Reset puts back.
struct Run {
    // A default Run is in Instantiated, so assigning Run{} in fmi3Reset is what allows
    // fmi3EnterInitializationMode again.
    State state = State::Instantiated;
    // now starts at startTime and is moved only by fmi3DoStep. stopTime means something only while
    // stopDefined is true.
    double startTime = 0, stopTime = 0, now = 0;
    // Zero means that no step has been taken yet; a communicationStepSize is always positive by
    // the time it is stored here.
    double stepSize = 0;          // the first fmi3DoStep's, where steps do not vary
    bool stopDefined = false;
    int32_t events = 0;
    Kind lastEvent = Kind::none;
    bool inputChanged = false;    // a discrete input set to another value, not yet taken in
    bool setSinceStep = false;    // in Step Mode: no get before the next fmi3DoStep
    bool hostEvent = false;       // this Event Mode came from fmi3EnterEventMode
    int updates = 0;              // fmi3UpdateDiscreteStates calls in this Event Mode
    // Updates still due in this Event Mode. The first fmi3UpdateDiscreteStates sets it to rounds -
    // 1 and each later one takes one off, down to 0.
    int64_t roundsLeft = 0;
    // Set by a set in Event Mode and cleared by the next update; while it is true,
    // fmi3EnterStepMode refuses.
    bool setSinceUpdate = false;
    // Whether each clock is active. Both go out in the first fmi3UpdateDiscreteStates of an Event
    // Mode, and refresh shows them as outputs.
    bool tick = false, trigger = false;
    // Done keeps eventTime from happening twice. Pending spans the time from the fmi3DoStep that
    // reported the event to the update that handles it, and is used with Event Mode only.
    bool stateEventDone = false, stateEventPending = false;
    // Announced makes fmi3DoStep hold the host to the time it was told, and keeps the announcement
    // from being logged again. Done ends both.
    bool timeEventDone = false, timeEventAnnounced = false;
    // terminateDone marks terminateTime as used up. terminateRequested may come from there or from
    // terminateAtEvent, and from then on each fmi3DoStep is refused.
    bool terminateDone = false, terminateRequested = false;
    // Loaded from stallCount as initialisation ends. A positive count runs down to 0; a negative
    // one is never reduced, so the stalls do not end.
    int64_t stallsLeft = 0;
};

// What an fmi3Instance handle points to. fmi3InstantiateCoSimulation creates it and
// fmi3FreeInstance deletes it. What lies outside run and values outlives fmi3Reset.
struct Instance {
    const Variant* variant = nullptr;
    Log log;
    bool eventModeUsed = false;
    bool earlyReturnAllowed = false;
    bool resourcesGiven = false;
    int32_t resets = 0;
    Run run;
    // The elements of all variables, one after another. They are addressed through slot, which
    // knows the layout and the sharing between an echo and its input.
    Value values[kElements];
};

// A NULL handle stays a null pointer, so callers test the result and answer fmi3Error, there being
// no instance to log through.
Instance* of(fmi3Instance c) { return static_cast<Instance*>(c); }

// The shortest text that reads back as the same double.
class Number {
public:
    explicit Number(double x) {
        // One byte is held back for the terminating zero, as to_chars writes none. The shortest
        // form of a double takes at most 24 characters, so the buffer cannot be too small.
        const auto done = std::to_chars(text, text + sizeof text - 1, x);
        *done.ptr = '\0';
    }
    // The text lives inside the object. A temporary such as Number(at).c_str() as an argument of
    // say or refuse is therefore valid until that call has returned, but the pointer must not be
    // kept.
    const char* c_str() const { return text; }

private:
    char text[32] = {};
};

// The one place that calls the host's logger. The 0 in the format attribute says that the
// arguments come as a va_list, so only the format string itself is checked.
__attribute__((format(printf, 4, 0))) void sayv(const Log& log, Category category, fmi3Status status,
                                                const char* format, va_list arguments) {
    // A host without a callback, or with the category off, gets no message; the return value and
    // the change of state are the same either way.
    if (!log.callback || !log.on[category])
        return;
    // Longer messages are cut to 1023 characters, since vsnprintf never writes past the buffer and
    // always ends it with a zero.
    char message[1024];
    std::vsnprintf(message, sizeof message, format, arguments);
    log.callback(log.environment, status, kCategoryNames[category], message);
}

// The variadic front of sayv. The attribute makes the compiler check the arguments against the
// format, counted from the fourth parameter on.
__attribute__((format(printf, 4, 5))) void say(const Log& log, Category category, fmi3Status status,
                                               const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    sayv(log, category, status, format, arguments);
    va_end(arguments);
}

// A refused call: logged, and, as any fmi3Error does, the FMU is Terminated.
__attribute__((format(printf, 2, 3))) fmi3Status refuse(Instance& in, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    sayv(in.log, logStatusError, fmi3Error, format, arguments);
    va_end(arguments);
    // The state changes only after the message is out. Callers that print stateName have worked it
    // out as an argument beforehand, so the message names the state in which the call came.
    in.run.state = State::Terminated;
    return fmi3Error;
}

const char* stateName(const Instance& in) { return kStateNames[static_cast<int>(in.run.state)]; }

// Whether the variant's description has the variable. find goes through it, so a host that uses
// tick in a variant without Event Mode gets the same refusal as for an unknown reference.
bool present(const Instance& in, const Variable& v) {
    switch (v.in) {
    case In::All: return true;
    case In::EventMode: return in.variant->hasEventMode;
    case In::InputClock: return in.variant->inputClock;
    }
    // Reached by no value of In; it gives the function a result on every path.
    return false;
}

// Null for a reference that is unknown or absent from this variant. Once check has passed a call's
// references, the getters and setters dereference the result without another test.
const Variable* find(const Instance& in, fmi3ValueReference ref) {
    for (const Variable& v : kVariables)
        if (v.vr == ref)
            return present(in, v) ? &v : nullptr;
    return nullptr;
}

// Where a variable's values live; an echo shares its input's.
Value& slot(Instance& in, fmi3ValueReference ref, size_t element = 0) {
    // float64Out, 30, becomes 10 and so reads float64In's element. An echo thus shows a set at
    // once, with no refresh, and the elements laid out for the echo itself stay unused.
    if (isEcho(ref))
        ref -= vr::echo;
    // The search has no end condition: the reference must be in kVariables, which holds after
    // check and for the constants in namespace vr. It does not ask present(), so refresh can write
    // the clocks in any variant.
    size_t i = 0;
    while (kVariables[i].vr != ref)
        ++i;
    return in.values[kFirstElement[i] + element];
}

// Shorthands for scripted parameters of one element; they read the value in force at the moment of
// the call.
double real(Instance& in, fmi3ValueReference ref) { return slot(in, ref).real; }
int64_t integer(Instance& in, fmi3ValueReference ref) { return slot(in, ref).integer; }

// Absolute up to a magnitude of 1 and relative above it: 1e-9 at t = 0.3, 1e-6 at t = 1000. It
// lets a host that adds step sizes, and so reaches 0.30000000000000004, still meet a time given as
// 0.3.
double tolerance(double t) { return 1e-9 * std::max(1.0, std::fabs(t)); }
// Scripted times at or before the start time never come.
bool scheduled(const Instance& in, double at) { return at > in.run.startTime; }
// Whether `at` falls in the step (from, to]: times at its start belong to the step before.
bool within(double from, double to, double at) { return at > from + tolerance(from) && at <= to + tolerance(to); }

// The starts of the description; false when memory ran out.
bool setStarts(Instance& in) {
    // Only the strings can throw, when they allocate. The exception is caught here because none
    // may leave through the C interface; the callers turn false into a failed instantiation or a
    // refused reset.
    try {
        for (size_t i = 0; i < kVariableCount; ++i)
            for (size_t e = 0; e < kVariables[i].size; ++e) {
                const Start& start = kVariables[i].start;
                Value& value = in.values[kFirstElement[i] + e];
                // All members are written whatever the type, so after fmi3Reset nothing of the
                // former run is left in any of them.
                value.real = start.real;
                value.integer = start.integer;
                value.natural = start.natural;
                value.flag = start.flag;
                // assign takes the length from the string_view, so the zero byte in binaryIn's
                // start is copied too.
                value.bytes.assign(start.bytes);
            }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The outputs that are not echoes, from the FMU's state.
void refresh(Instance& in) {
    // The independent variable and fmuTime both show the time reached. A method that changes run
    // in a way the outputs show must call refresh before it returns, because the getters read only
    // the stored values.
    slot(in, vr::time).real = in.run.now;
    slot(in, vr::fmuTime).real = in.run.now;
    slot(in, vr::events).integer = in.run.events;
    slot(in, vr::lastEvent).integer = static_cast<int64_t>(in.run.lastEvent);
    // The matrix row by row. With two events handled and an offset of 0.5 in its second element,
    // that element is 12 + 0.5 + 200 = 212.5.
    constexpr double base[4] = {11, 12, 21, 22};
    for (size_t e = 0; e < 4; ++e)
        slot(in, vr::matrix, e).real = base[e] + slot(in, vr::offsets, e).real + 100.0 * in.run.events;
    slot(in, vr::resourcesGiven).flag = in.resourcesGiven;
    // Not part of Run, so the count goes on over a reset; the host sees the new number from the
    // next fmi3EnterInitializationMode on.
    slot(in, vr::resets).integer = in.resets;
    slot(in, vr::tick).flag = in.run.tick;
    slot(in, vr::trigger).flag = in.run.trigger;
}

// To be called right after events has gone up. The test is for equality, so with terminateAtEvent
// 3 the third event asks, and a value of 0 or below never does.
void askToTerminateAtEvent(Instance& in) {
    const int64_t at = integer(in, vr::terminateAtEvent);
    // A request already made, for instance by terminateTime, is neither repeated nor logged again.
    if (at > 0 && in.run.events == at && !in.run.terminateRequested) {
        in.run.terminateRequested = true;
        say(in.log, logEvents, fmi3OK, "event %d asks to terminate", in.run.events);
    }
}

// An event the FMU handles inside fmi3DoStep, without Event Mode.
void handleInside(Instance& in, Kind kind, double at) {
    // The counter goes up first, as both the log line and askToTerminateAtEvent use the number of
    // this event.
    ++in.run.events;
    in.run.lastEvent = kind;
    say(in.log, logEvents, fmi3OK, "event %d (%s) at %s, handled inside the step", in.run.events,
        kKindNames[static_cast<int>(kind)], Number(at).c_str());
    askToTerminateAtEvent(in);
}

// Answers the end of a sentence that check puts after the variable's name, or null when the get is
// allowed.
const char* gettingRefused(const Instance& in, const Variable& v) {
    // Before initialisation refresh has not run, so outputs hold no computed value yet. Parameters
    // and inputs already have their starts and may be read.
    if (in.run.state == State::Instantiated && (v.causality == C::Output || v.causality == C::Independent))
        return "has no value before fmi3EnterInitializationMode";
    // This applies to both clocks, the input as well as the output, and to Step Mode as well as
    // Terminated.
    if (v.type == T::Clock && in.run.state != State::EventMode && in.run.state != State::InitializationMode)
        return "is a clock, got only in Initialization Mode and Event Mode";
    // After a set in Step Mode the outputs do not match the inputs until a step has been taken.
    // This holds for every variable, parameters included, not only for those that were set.
    if (in.run.state == State::StepMode && in.run.setSinceStep)
        return "cannot be got after a set in Step Mode before fmi3DoStep";
    return nullptr;
}

// The counterpart of gettingRefused, with the same kind of answer. It judges by causality and
// state alone; whether a discrete input really changes is seen later, in changing, where the new
// value is known.
const char* settingRefused(const Instance& in, const Variable& v) {
    const State state = in.run.state;
    switch (v.causality) {
    case C::Independent: return "is the independent variable, which is never set";
    case C::Output: return "is an output, which is never set";
    case C::Parameter:
        // Fixed parameters script the run, so they must not move once it goes. This refuses them
        // in Event Mode, Step Mode and Terminated.
        return state == State::Instantiated || state == State::InitializationMode
                   ? nullptr
                   : "is a fixed parameter, set only before fmi3ExitInitializationMode";
    case C::Input:
        // The input clock may tick only while events are handled, also in the Event Mode that ends
        // initialisation.
        if (v.type == T::Clock)
            return state == State::EventMode ? nullptr : "is a clock, set only in Event Mode";
        // Inputs may otherwise be set from instantiation on. What that means for events depends on
        // the state and is settled in changing.
        return state == State::Terminated ? "is not set in Terminated" : nullptr;
    }
    return nullptr;
}

// The checks every get and set makes before touching a value.
fmi3Status check(Instance& in, const char* function, Type type, const fmi3ValueReference refs[], size_t nRefs,
                 bool valuesGiven, size_t nValues, bool setting) {
    // A NULL array is accepted with a count of 0; such a call then passes only if nValues is 0 as
    // well.
    if (nRefs > 0 && !refs)
        return refuse(in, "%s: valueReferences is NULL", function);
    // Nothing is read or written until all references have passed, so a refused call has not
    // touched part of the values.
    size_t count = 0;
    for (size_t i = 0; i < nRefs; ++i) {
        const Variable* v = find(in, refs[i]);
        if (!v)
            return refuse(in, "%s: no variable has value reference %u", function, refs[i]);
        // The types must be the same, not merely convertible: stallCount read through fmi3GetInt64
        // is refused.
        if (v->type != type)
            return refuse(in, "%s: %s is of type %s", function, v->name, kTypeNames[static_cast<int>(v->type)]);
        // The state is named along with the reason, since the reason often lies in it.
        if (const char* why = setting ? settingRefused(in, *v) : gettingRefused(in, *v))
            return refuse(in, "%s: %s %s (the FMU is in %s)", function, v->name, why, stateName(in));
        count += v->size;
    }
    // Arrays count with all their elements: a get of matrix and fmuTime needs nValues 5, four for
    // the matrix and one for the time.
    if (count != nValues)
        return refuse(in, "%s: nValues is %zu, but the variables hold %zu values", function, nValues, count);
    // Tested last, when nValues is known to fit. fmi3GetBinary and fmi3SetBinary pass v && sizes
    // here, so either array missing is refused.
    if (nValues > 0 && !valuesGiven)
        return refuse(in, "%s: values is NULL", function);
    return fmi3OK;
}

// A discrete input about to take another value: refused in Step Mode with
// Event Mode, else an input event to come.
fmi3Status changing(Instance& in, const char* function, const Variable& v) {
    if (in.run.state == State::StepMode && in.eventModeUsed)
        return refuse(in,
                      "%s: discrete input %s changed in Step Mode; with Event Mode used it may change only "
                      "in Event Mode",
                      function, v.name);
    // Stays set even if a later set brings the old value back before the event is handled.
    // fmi3ExitInitializationMode clears it, so sets before that cause no event.
    in.run.inputChanged = true;
    return fmi3OK;
}

// The numbers are those a test writes to troubleCall; troubleDue compares them as integers.
enum class Trouble { setFloat64 = 1, doStep = 2, getBoolean = 3, eventHandlingNeeded = 4 };

// Whether troubleCall is `call` and its time has come.
bool troubleDue(Instance& in, Trouble call) {
    // Judged by the FMU's time at the moment of the call. With troubleTime 0.2 and steps of 0.1,
    // the step from 0.1 to 0.2 is normal and the one from 0.2 misbehaves.
    const double at = real(in, vr::troubleTime);
    return integer(in, vr::troubleCall) == static_cast<int64_t>(call) && in.run.state == State::StepMode &&
           scheduled(in, at) && in.run.now >= at - tolerance(at);
}

// What `call` answers where it would answer fmi3OK; after fmi3Error or
// fmi3Fatal the FMU is Terminated, as after any.
fmi3Status troubled(Instance& in, Trouble call) {
    // Callers come here only after their own checks have passed, so the scripted status never
    // hides a refusal.
    if (!troubleDue(in, call))
        return fmi3OK;
    const auto status = static_cast<fmi3Status>(integer(in, vr::troubleStatus));
    // fmi3Warning and fmi3Discard leave the FMU in Step Mode, and the host may go on from there.
    if (status == fmi3Error || status == fmi3Fatal)
        in.run.state = State::Terminated;
    return status;
}

// Called once all values of a set are stored. The Step Mode flag bars gets until the next
// fmi3DoStep, the Event Mode flag bars fmi3EnterStepMode until the next fmi3UpdateDiscreteStates;
// sets before that time leave no mark.
void afterSet(Instance& in) {
    if (in.run.state == State::StepMode)
        in.run.setSinceStep = true;
    if (in.run.state == State::EventMode)
        in.run.setSinceUpdate = true;
}

template <typename N>
N load(const Value& value) {
    // bool comes first because it is not a signed type to the compiler and would otherwise fall
    // through to natural.
    if constexpr (std::is_same_v<N, bool>)
        return value.flag;
    else if constexpr (std::is_floating_point_v<N>)
        return static_cast<N>(value.real);
    else if constexpr (std::is_signed_v<N>)
        return static_cast<N>(value.integer);
    else
        return static_cast<N>(value.natural);
}

template <typename N>
void store(Value& value, N x) {
    // Must choose the same member as load for each type, otherwise a value would be written to one
    // place and read from another.
    if constexpr (std::is_same_v<N, bool>)
        value.flag = x;
    else if constexpr (std::is_floating_point_v<N>)
        value.real = x;
    else if constexpr (std::is_signed_v<N>)
        value.integer = x;
    else
        value.natural = x;
}

// The common body of the numeric getters and fmi3GetBoolean. The C++ type N selects the member to
// read and the Type argument is what the variable must have, so each caller has to pass a matching
// pair.
template <typename N>
fmi3Status getNumbers(fmi3Instance c, const char* function, Type type, const fmi3ValueReference refs[],
                      size_t nRefs, N values[], size_t nValues) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    if (const fmi3Status status = check(*in, function, type, refs, nRefs, values, nValues, false))
        return status;
    // k runs on across the variables, so the values lie one after another in the order of the
    // references, arrays row by row.
    size_t k = 0;
    for (size_t i = 0; i < nRefs; ++i)
        for (size_t e = 0; e < find(*in, refs[i])->size; ++e)
            values[k++] = load<N>(slot(*in, refs[i], e));
    return fmi3OK;
}

// The common body of the numeric setters and fmi3SetBoolean. Each value is compared before it is
// stored, since the difference is what makes an input event.
template <typename N>
fmi3Status setNumbers(fmi3Instance c, const char* function, Type type, const fmi3ValueReference refs[],
                      size_t nRefs, const N values[], size_t nValues) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    if (const fmi3Status status = check(*in, function, type, refs, nRefs, values, nValues, true))
        return status;
    size_t k = 0;
    for (size_t i = 0; i < nRefs; ++i) {
        const Variable& v = *find(*in, refs[i]);
        // k counts on from one variable to the next, e starts again for each.
        for (size_t e = 0; e < v.size; ++e, ++k) {
            Value& value = slot(*in, refs[i], e);
            // Setting a discrete input to the value it already has is no event and is accepted in
            // Step Mode too. If a change is refused here, values earlier in the same call have
            // already been stored, but the FMU is Terminated then.
            if (isDiscreteInput(v) && !(load<N>(value) == values[k]))
                if (const fmi3Status status = changing(*in, function, v))
                    return status;
            store(value, values[k]);
        }
    }
    // Called once for the whole set; even a set that changes nothing counts as one.
    afterSet(*in);
    return fmi3OK;
}

// Strings and binaries: a value as bytes, and its assignment, which may run
// out of memory.
fmi3Status setBytes(Instance& in, const char* function, const Variable& v, Value& value, const char* bytes,
                    size_t size) {
    // A NULL value with size 0 is accepted and means an empty one. fmi3SetString refuses NULL
    // before it gets here, so this concerns binaries.
    if (!bytes && size > 0)
        return refuse(in, "%s: the value for %s is NULL", function, v.name);
    const std::string_view incoming = bytes ? std::string_view(bytes, size) : std::string_view();
    // The view compares length and content, zero bytes included. The comparison has to come before
    // assign, which overwrites the old value.
    if (isDiscreteInput(v) && value.bytes != incoming)
        if (const fmi3Status status = changing(in, function, v))
            return status;
    // The allocation may fail, and the exception must not reach the host through the C interface;
    // it becomes a refused call.
    try {
        value.bytes.assign(incoming);
    } catch (const std::bad_alloc&) {
        return refuse(in, "%s: out of memory for the value of %s", function, v.name);
    }
    return fmi3OK;
}

// NULL is not a known name. That keeps strcmp away from it, here and in the later loop of
// fmi3SetDebugLogging.
bool knownCategory(fmi3String name) {
    return name && std::any_of(std::begin(kCategoryNames), std::end(kCategoryNames),
                               [name](const char* known) { return std::strcmp(known, name) == 0; });
}

// NULL counts as blank, as do an empty text and one of spaces, tabs and line breaks only, because
// the loop then finds nothing to object to.
bool blank(const char* text) {
    for (; text && *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Answers why the path does not do, or null. NULL itself is accepted: the host then gives no
// resources, and resourcesGiven tells the test so.
const char* resourcePathRefused(fmi3String path) {
    if (!path)
        return nullptr;
    const size_t length = std::strlen(path);
    // The length is tested first, since an empty path has no last character to look at.
    if (length == 0 || path[0] != '/' || path[length - 1] != '/')
        return "is not an absolute path ending in '/'";
    struct stat status;
    // stat follows symbolic links, so a link to a directory passes, while a plain file or a
    // missing path does not.
    if (stat(path, &status) != 0 || !S_ISDIR(status.st_mode))
        return "is not an existing directory";
    return nullptr;
}

// The common answer of the functions this FMU has to export but does not offer. On an existing
// instance it is a refusal like any other, so the FMU is Terminated after it.
fmi3Status unsupported(fmi3Instance c, const char* function) {
    Instance* in = of(c);
    return in ? refuse(*in, "%s is not supported by this FMU", function) : fmi3Error;
}

// No instance exists at this point, so a Log is built from the arguments alone. The host gets its
// message if loggingOn is true, and NULL in either case.
fmi3Instance notCoSimulation(fmi3Boolean loggingOn, fmi3InstanceEnvironment environment,
                             fmi3LogMessageCallback logMessage, const char* function) {
    Log log{environment, logMessage, {}};
    std::fill(std::begin(log.on), std::end(log.on), loggingOn);
    say(log, logStatusError, fmi3Error, "%s: this FMU is for Co-Simulation only", function);
    return nullptr;
}

}  // namespace

const char* fmi3GetVersion() { return "3.0"; }

fmi3Status fmi3SetDebugLogging(fmi3Instance c, fmi3Boolean loggingOn, size_t nCategories,
                               const fmi3String categories[]) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // The arguments are checked in full before any switch is touched, so a refused call leaves the
    // categories as they were. The state is not checked: the call is allowed at any time.
    if (nCategories > 0 && !categories)
        return refuse(*in, "fmi3SetDebugLogging: categories is NULL");
    for (size_t i = 0; i < nCategories; ++i)
        if (!knownCategory(categories[i]))
            return refuse(*in, "fmi3SetDebugLogging: '%s' is not a log category of this FMU",
                          categories[i] ? categories[i] : "(NULL)");
    for (int category = 0; category < kCategoryCount; ++category) {
        // No names at all means every category. Otherwise only the named ones take loggingOn and
        // the others keep their setting.
        bool named = nCategories == 0;
        for (size_t i = 0; i < nCategories; ++i)
            named = named || std::strcmp(categories[i], kCategoryNames[category]) == 0;
        if (named)
            in->log.on[category] = loggingOn;
    }
    return fmi3OK;
}

fmi3Instance fmi3InstantiateModelExchange(fmi3String, fmi3String, fmi3String, fmi3Boolean, fmi3Boolean loggingOn,
                                          fmi3InstanceEnvironment environment, fmi3LogMessageCallback logMessage) {
    // The arguments are passed on only for logging; token and resource path are not looked at.
    return notCoSimulation(loggingOn, environment, logMessage, "fmi3InstantiateModelExchange");
}

fmi3Instance fmi3InstantiateScheduledExecution(fmi3String, fmi3String, fmi3String, fmi3Boolean,
                                               fmi3Boolean loggingOn, fmi3InstanceEnvironment environment,
                                               fmi3LogMessageCallback logMessage, fmi3ClockUpdateCallback,
                                               fmi3LockPreemptionCallback, fmi3UnlockPreemptionCallback) {
    return notCoSimulation(loggingOn, environment, logMessage, "fmi3InstantiateScheduledExecution");
}

fmi3Instance fmi3InstantiateCoSimulation(fmi3String instanceName, fmi3String instantiationToken,
                                         fmi3String resourcePath, fmi3Boolean, fmi3Boolean loggingOn,
                                         fmi3Boolean eventModeUsed, fmi3Boolean earlyReturnAllowed,
                                         const fmi3ValueReference[], size_t nRequiredIntermediateVariables,
                                         fmi3InstanceEnvironment environment, fmi3LogMessageCallback logMessage,
                                         fmi3IntermediateUpdateCallback) {
    // A log of its own, because a refusal has to be reported before there is an Instance. It is
    // copied into the instance at the end.
    Log log{environment, logMessage, {}};
    std::fill(std::begin(log.on), std::end(log.on), loggingOn);
    // Ends a failed instantiation: it logs the two parts of the reason as one text and gives the
    // NULL that the host expects. No instance exists to be Terminated.
    auto refused = [&log](const char* why, const char* what = "") -> fmi3Instance {
        say(log, logStatusError, fmi3Error, "fmi3InstantiateCoSimulation: %s%s", why, what);
        return nullptr;
    };
    if (blank(instanceName))
        return refused("instanceName is NULL or blank");
    if (!instantiationToken)
        return refused("instantiationToken is NULL");
    const Variant* variant = nullptr;
    // The whole token must match exactly. It decides which capabilities all later calls are held
    // to.
    for (const Variant& known : kVariants)
        if (std::strcmp(known.token, instantiationToken) == 0)
            variant = &known;
    if (!variant)
        return refused("unknown instantiationToken ", instantiationToken);
    if (const char* why = resourcePathRefused(resourcePath))
        return refused("resourcePath ", why);
    // Together with the next check this makes eventModeUsed equal to hasEventMode. From here on,
    // an instance has clocks exactly when it uses Event Mode.
    if (eventModeUsed && !variant->hasEventMode)
        return refused("eventModeUsed is true, but this FMU's description has hasEventMode=\"false\"");
    if (!eventModeUsed && variant->hasEventMode)
        return refused("this FMU has clocks, so eventModeUsed must be true");
    if (nRequiredIntermediateVariables > 0)
        return refused("no variable of this FMU has intermediateUpdate=\"true\"");
    Instance* in = new (std::nothrow) Instance;
    // nothrow turns a failed allocation into a null pointer. If only the starts failed, the
    // half-made instance is deleted; deleting a null pointer does nothing.
    if (!in || !setStarts(*in)) {
        delete in;
        return refused("out of memory");
    }
    in->variant = variant;
    in->log = log;
    in->eventModeUsed = eventModeUsed;
    in->earlyReturnAllowed = earlyReturnAllowed;
    // Only whether there was a path is kept. The path itself is not stored, so nothing depends on
    // how long the host's string lives.
    in->resourcesGiven = resourcePath != nullptr;
    say(in->log, logEvents, fmi3OK, "instantiated as the %s variant; Event Mode %s, early return %s",
        variant->name, eventModeUsed ? "used" : "not used", earlyReturnAllowed ? "allowed" : "not allowed");
    return in;
}

// Allowed in every state, and NULL is harmless as delete ignores it. Strings and binaries the host
// got by pointer end with the instance.
void fmi3FreeInstance(fmi3Instance c) { delete of(c); }

fmi3Status fmi3EnterInitializationMode(fmi3Instance c, fmi3Boolean, fmi3Float64, fmi3Float64 startTime,
                                       fmi3Boolean stopTimeDefined, fmi3Float64 stopTime) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    if (in->run.state != State::Instantiated)
        return refuse(*in, "fmi3EnterInitializationMode in %s", stateName(*in));
    // Written as a negated comparison so that a NaN is refused too. A stop time equal to the start
    // is accepted.
    if (stopTimeDefined && !(stopTime >= startTime))
        return refuse(*in, "fmi3EnterInitializationMode: stopTime %s is before startTime %s",
                      Number(stopTime).c_str(), Number(startTime).c_str());
    Run& run = in->run;
    run.state = State::InitializationMode;
    // startTime is kept apart from now, since scheduled() compares scripted times with it for the
    // whole run.
    run.startTime = run.now = startTime;
    run.stopDefined = stopTimeDefined;
    run.stopTime = stopTime;
    // The first refresh of a run, which gives the outputs their values just as the state begins to
    // allow getting them.
    refresh(*in);
    return fmi3OK;
}

fmi3Status fmi3ExitInitializationMode(fmi3Instance c) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    Run& run = in->run;
    if (run.state != State::InitializationMode)
        return refuse(*in, "fmi3ExitInitializationMode in %s", stateName(*in));
    // Sets before and during initialisation marked the inputs as changed. Without this line the
    // first update or step would count an input event.
    run.inputChanged = false;  // the inputs initialisation had are no event
    // Read here because stallCount is a fixed parameter and cannot change any more.
    run.stallsLeft = integer(*in, vr::stallCount);
    // With Event Mode, initialisation ends in it, as after fmi3EnterEventMode
    // but with no event of its own.
    run.state = in->eventModeUsed ? State::EventMode : State::StepMode;
    // Tells fmi3UpdateDiscreteStates that the host did not ask for this Event Mode, so its first
    // update counts no event of kind other. A discrete input changed in it still counts as one of
    // kind input.
    run.hostEvent = false;
    run.updates = 0;
    run.setSinceUpdate = false;
    refresh(*in);
    return fmi3OK;
}

fmi3Status fmi3EnterEventMode(fmi3Instance c) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    Run& run = in->run;
    if (!in->eventModeUsed)
        return refuse(*in, "fmi3EnterEventMode: Event Mode is not used (eventModeUsed was false)");
    if (run.state != State::StepMode)
        return refuse(*in, "fmi3EnterEventMode in %s", stateName(*in));
    // Needs no pending event: a host may come here at any point of Step Mode, and the first update
    // then counts kind other.
    run.state = State::EventMode;
    run.hostEvent = true;
    run.updates = 0;
    // Entering Event Mode lifts the bar on gets that a set in Step Mode had put up.
    run.setSinceStep = false;
    run.setSinceUpdate = false;
    // Active only until the first update. A host that wants to see the tick must get the clock
    // before it calls fmi3UpdateDiscreteStates.
    run.tick = true;
    refresh(*in);
    return fmi3OK;
}

// The first call in an Event Mode handles the event itself, and further calls work off the
// remaining rounds. Each call also answers whether the FMU wants to terminate and which time event
// lies ahead.
fmi3Status fmi3UpdateDiscreteStates(fmi3Instance c, fmi3Boolean* discreteStatesNeedUpdate,
                                    fmi3Boolean* terminateSimulation, fmi3Boolean* nominalsOfContinuousStatesChanged,
                                    fmi3Boolean* valuesOfContinuousStatesChanged, fmi3Boolean* nextEventTimeDefined,
                                    fmi3Float64* nextEventTime) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    Run& run = in->run;
    if (run.state != State::EventMode)
        return refuse(*in, "fmi3UpdateDiscreteStates in %s", stateName(*in));
    if (!discreteStatesNeedUpdate || !terminateSimulation || !nominalsOfContinuousStatesChanged ||
        !valuesOfContinuousStatesChanged || !nextEventTimeDefined || !nextEventTime)
        return refuse(*in, "fmi3UpdateDiscreteStates: an output argument is NULL");
    const double timeEvent = real(*in, vr::timeEventTime);
    // Taken before this call may mark the time event as done; the later announcement tests
    // timeEventDone afresh.
    const bool timeEventAhead = scheduled(*in, timeEvent) && !run.timeEventDone;
    if (run.updates == 0) {
        // The event itself; later rounds only iterate.
        const bool timeEventNow = timeEventAhead && run.now >= timeEvent - tolerance(timeEvent);
        // Several causes at once make one event, so events goes up by one and lastEvent names the
        // first in this order. A Kind of none occurs after initialisation, when nothing has
        // happened.
        const Kind kind = run.stateEventPending ? Kind::state
                          : timeEventNow        ? Kind::time
                          : run.inputChanged    ? Kind::input
                          : run.hostEvent       ? Kind::other
                                                : Kind::none;
        run.stateEventPending = false;
        // Marked as done even when a state event at the same time gave the kind, so the time event
        // is neither announced nor counted afterwards.
        run.timeEventDone = run.timeEventDone || timeEventNow;
        if (kind != Kind::none) {
            ++run.events;
            run.lastEvent = kind;
            say(in->log, logEvents, fmi3OK, "event %d (%s) at %s, handled in Event Mode", run.events,
                kKindNames[static_cast<int>(kind)], Number(run.now).c_str());
            askToTerminateAtEvent(*in);
        }
        // With rounds 3 the three calls leave 2, 1 and 0, so the first two answer that another
        // update is needed and the third does not. Values below 1 work as 1.
        run.roundsLeft = std::max<int64_t>(integer(*in, vr::rounds), 1) - 1;
        run.tick = false;
        run.trigger = false;
    } else if (run.roundsLeft > 0) {
        --run.roundsLeft;
    }
    ++run.updates;
    // A discrete input changed between rounds is taken in here without a new event, as only the
    // first update counts one.
    run.inputChanged = false;
    run.setSinceUpdate = false;
    *discreteStatesNeedUpdate = run.roundsLeft > 0 && !run.terminateRequested;
    *terminateSimulation = run.terminateRequested;
    *nominalsOfContinuousStatesChanged = false;
    *valuesOfContinuousStatesChanged = false;
    // Computed after the event was handled, so a time event that has just happened is not
    // announced again. One that is still ahead is announced in every update.
    const bool announce = scheduled(*in, timeEvent) && !run.timeEventDone;
    *nextEventTimeDefined = announce;
    *nextEventTime = announce ? timeEvent : 0.0;
    // Logged on the first announcement only, although the answer itself is repeated.
    if (announce && !run.timeEventAnnounced)
        say(in->log, logEvents, fmi3OK, "announces a time event at %s", Number(timeEvent).c_str());
    run.timeEventAnnounced = run.timeEventAnnounced || announce;
    refresh(*in);
    return fmi3OK;
}

fmi3Status fmi3EnterStepMode(fmi3Instance c) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    Run& run = in->run;
    if (run.state != State::EventMode)
        return refuse(*in, "fmi3EnterStepMode in %s", stateName(*in));
    // Ensures at least one update per Event Mode. fmi3DoStep relies on it: a time event ahead has
    // always been announced before the first step.
    if (run.updates == 0)
        return refuse(*in, "fmi3EnterStepMode: fmi3UpdateDiscreteStates was not called in this Event Mode");
    // A request to terminate lifts the need for further rounds, in line with
    // fmi3UpdateDiscreteStates, which then answers false for discreteStatesNeedUpdate.
    if (run.roundsLeft > 0 && !run.terminateRequested)
        return refuse(*in, "fmi3EnterStepMode: the discrete states still need an update "
                           "(discreteStatesNeedUpdate was true)");
    // The set values have not been taken in yet, so another fmi3UpdateDiscreteStates must come
    // first.
    if (run.setSinceUpdate)
        return refuse(*in, "fmi3EnterStepMode: variables were set after the last fmi3UpdateDiscreteStates");
    run.state = State::StepMode;
    run.setSinceStep = false;
    refresh(*in);
    return fmi3OK;
}

// Works in three stages: refuse what the host may not ask, let scripted discards and troubles
// answer before anything has moved, then carry out the step. New checks belong before the first
// change to run.
fmi3Status fmi3DoStep(fmi3Instance c, fmi3Float64 currentCommunicationPoint, fmi3Float64 communicationStepSize,
                      fmi3Boolean, fmi3Boolean* eventHandlingNeeded, fmi3Boolean* terminateSimulation,
                      fmi3Boolean* earlyReturn, fmi3Float64* lastSuccessfulTime) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    Run& run = in->run;
    const double from = currentCommunicationPoint, to = currentCommunicationPoint + communicationStepSize;
    if (run.state != State::StepMode)
        return refuse(*in, "fmi3DoStep in %s", stateName(*in));
    // A host that passes NULL for one of them is refused before any of them is written.
    if (!eventHandlingNeeded || !terminateSimulation || !earlyReturn || !lastSuccessfulTime)
        return refuse(*in, "fmi3DoStep: an output argument is NULL");
    // The negated form refuses NaN as well as zero and negative sizes.
    if (!(communicationStepSize > 0))
        return refuse(*in, "fmi3DoStep: communicationStepSize %s is not positive",
                      Number(communicationStepSize).c_str());
    // The host must go on from where the FMU stands. After an early return that is
    // lastSuccessfulTime, not the end of the step it had asked for.
    if (!(std::fabs(from - run.now) <= tolerance(run.now)))
        return refuse(*in, "fmi3DoStep: currentCommunicationPoint %s is not the FMU's time %s",
                      Number(from).c_str(), Number(run.now).c_str());
    if (run.stopDefined && to > run.stopTime + tolerance(run.stopTime))
        return refuse(*in, "fmi3DoStep: the step from %s to %s passes the stop time %s", Number(from).c_str(),
                      Number(to).c_str(), Number(run.stopTime).c_str());
    // The request stays for the rest of the run, so the host can only terminate, free or reset the
    // instance.
    if (run.terminateRequested)
        return refuse(*in, "fmi3DoStep: the FMU asked to terminate at %s and takes no further step",
                      Number(run.now).c_str());
    // The flag is cleared by fmi3UpdateDiscreteStates, not by entering Event Mode, and
    // fmi3EnterStepMode insists on that update.
    if (run.stateEventPending)
        return refuse(*in, "fmi3DoStep: the event at %s (eventHandlingNeeded) was not handled in Event Mode",
                      Number(run.now).c_str());
    // The first step sets the measure, so this check begins with the second. The tolerance allows
    // for rounding in the host's own arithmetic.
    if (!in->variant->variableSteps && run.stepSize > 0 &&
        std::fabs(communicationStepSize - run.stepSize) > tolerance(run.stepSize))
        return refuse(*in,
                      "fmi3DoStep: communicationStepSize %s is not the first step's, %s, and this FMU "
                      "cannot handle variable communication step sizes",
                      Number(communicationStepSize).c_str(), Number(run.stepSize).c_str());
    const double timeEvent = real(*in, vr::timeEventTime);
    // Holds the host to the announcement. With a time event at 0.5 a step from 0.4 to 0.5 is fine,
    // one from 0.4 to 0.6 passes it, and one starting at 0.5 comes too late.
    if (in->eventModeUsed && run.timeEventAnnounced && !run.timeEventDone) {
        if (from >= timeEvent - tolerance(timeEvent))
            return refuse(*in,
                          "fmi3DoStep: the time event at %s that fmi3UpdateDiscreteStates announced was not "
                          "handled in Event Mode",
                          Number(timeEvent).c_str());
        if (to > timeEvent + tolerance(timeEvent))
            return refuse(*in,
                          "fmi3DoStep: the step from %s to %s passes the time event at %s that "
                          "fmi3UpdateDiscreteStates announced",
                          Number(from).c_str(), Number(to).c_str(), Number(timeEvent).c_str());
    }
    // Answered before anything in run or the output arguments is written. A shorter step that ends
    // before discardTime may be tried next from the same point.
    const double discard = real(*in, vr::discardTime);
    if (scheduled(*in, discard) && within(from, to, discard)) {
        say(in->log, logStatusDiscard, fmi3Discard, "fmi3DoStep: the step from %s to %s passes discardTime %s",
            Number(from).c_str(), Number(to).c_str(), Number(discard).c_str());
        return fmi3Discard;
    }
    // Looked up here, while now is still the start of the step, and applied at the end. Asked
    // after the move it would come one step early.
    const bool raiseEvent = troubleDue(*in, Trouble::eventHandlingNeeded);
    const fmi3Status answer = troubled(*in, Trouble::doStep);
    // Only fmi3OK and fmi3Warning let the step go on. Any other scripted status returns at once
    // with time, inputs and output arguments untouched.
    if (answer != fmi3OK && answer != fmi3Warning)
        return answer;
    run.setSinceStep = false;
    // Not reached by a discarded or failed step, so such a step does not fix the size for a
    // fixed-step FMU.
    if (run.stepSize == 0)
        run.stepSize = communicationStepSize;
    *eventHandlingNeeded = false;
    *terminateSimulation = false;
    *earlyReturn = false;
    *lastSuccessfulTime = from;
    // Both sides must agree. Without this the step always runs to its end, and events inside it
    // are handled or reported there.
    const bool canReturnEarly = in->earlyReturnAllowed && in->variant->mightReturnEarly;
    const double stallTime = real(*in, vr::stallTime);
    // Comes before the input event is handled, so a changed input stays pending through the stalls
    // and is counted by the first step that really moves.
    if (canReturnEarly && run.stallsLeft != 0 && from >= stallTime - tolerance(stallTime)) {
        if (run.stallsLeft > 0)
            --run.stallsLeft;
        *earlyReturn = true;
        say(in->log, logEvents, fmi3OK, "fmi3DoStep from %s returns early without progress",
            Number(from).c_str());
        return fmi3OK;
    }
    // The change was made before the step, so the event has the time at which the step starts.
    // With Event Mode, changing has already refused such a set.
    if (!in->eventModeUsed && run.inputChanged) {
        run.inputChanged = false;
        handleInside(*in, Kind::input, from);
    }

    // The FMU's own instants in the step, in time order.
    enum class Due { state, time, terminate };
    // A scripted moment inside the step and what it means.
    struct Instant {
        double at;
        Due due;
    };
    // Room for one of each Due, and every kind is added at most once.
    Instant instants[3];
    size_t n = 0;
    const double eventTime = real(*in, vr::eventTime), terminateTime = real(*in, vr::terminateTime);
    // The Done flags keep a moment from being taken twice when a later step covers it again within
    // the tolerance.
    if (!run.stateEventDone && scheduled(*in, eventTime) && within(from, to, eventTime))
        instants[n++] = {eventTime, Due::state};
    // With Event Mode this is left out, as fmi3UpdateDiscreteStates handles the time event and the
    // step has been checked not to pass it.
    if (!in->eventModeUsed && !run.timeEventDone && scheduled(*in, timeEvent) && within(from, to, timeEvent))
        instants[n++] = {timeEvent, Due::time};
    if (!run.terminateDone && scheduled(*in, terminateTime) && within(from, to, terminateTime))
        instants[n++] = {terminateTime, Due::terminate};
    // An insertion sort. As it moves only strictly earlier times forward, equal ones keep the
    // order state, time, terminate, which decides what lastEvent shows at the end.
    for (size_t i = 1; i < n; ++i)
        for (size_t j = i; j > 0 && instants[j].at < instants[j - 1].at; --j)
            std::swap(instants[j], instants[j - 1]);

    double reached = to;
    // An earlier request would have been refused above, so this one can only come from the input
    // event just handled. The step then makes no progress, and no instant is taken, as all lie
    // after the start.
    if (canReturnEarly && run.terminateRequested)  // asked by an input event at the step's start
        reached = from;
    else if (canReturnEarly && n > 0)
        reached = std::min(instants[0].at, to);
    // Takes all instants up to the time reached. With instants at 0.22 and 0.27 in a step from 0.2
    // to 0.3, an early return stops at 0.22 and leaves the second for the next step; without it,
    // both are handled at 0.3.
    for (size_t i = 0; i < n && instants[i].at <= reached + tolerance(reached); ++i) {
        switch (instants[i].due) {
        case Due::state:
            run.stateEventDone = true;
            if (in->eventModeUsed) {
                // Only reported here; events does not go up until fmi3UpdateDiscreteStates handles
                // it. Until then a further step is refused.
                run.stateEventPending = true;
                *eventHandlingNeeded = true;
                say(in->log, logEvents, fmi3OK, "an event at %s needs Event Mode", Number(reached).c_str());
            } else {
                handleInside(*in, Kind::state, reached);
            }
            break;
        case Due::time:
            run.timeEventDone = true;
            // The event may complete the count of terminateAtEvent and so raise
            // terminateRequested, which is why that flag is read only after the loop.
            handleInside(*in, Kind::time, reached);
            break;
        case Due::terminate:
            run.terminateDone = true;
            run.terminateRequested = true;
            say(in->log, logEvents, fmi3OK, "asks to terminate at %s", Number(reached).c_str());
            break;
        }
    }
    // Kept as the FMU's own time, against which the next currentCommunicationPoint is checked.
    run.now = reached;
    *lastSuccessfulTime = reached;
    *earlyReturn = reached < to;
    *terminateSimulation = run.terminateRequested;
    if (*earlyReturn)
        say(in->log, logEvents, fmi3OK, "fmi3DoStep from %s to %s returns early at %s", Number(from).c_str(),
            Number(to).c_str(), Number(reached).c_str());
    // Must follow the loop and the new time, as the outputs show both the event count and now.
    refresh(*in);
    // Sets the flag for the host without stateEventPending, so the next fmi3DoStep is not refused
    // on account of it.
    if (raiseEvent) {
        *eventHandlingNeeded = true;
        say(in->log, logEvents, fmi3OK, "an event at %s needs Event Mode (troubleCall)", Number(reached).c_str());
    }
    // fmi3OK, or the scripted fmi3Warning of a step that has been carried out all the same.
    return answer;
}

fmi3Status fmi3Terminate(fmi3Instance c) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // A host in Initialization Mode has to leave it first, and a second fmi3Terminate is refused.
    if (in->run.state != State::EventMode && in->run.state != State::StepMode)
        return refuse(*in, "fmi3Terminate in %s", stateName(*in));
    in->run.state = State::Terminated;
    return fmi3OK;
}

// Allowed in every state, and the only way out of Terminated. Event Mode use, early return,
// resources and logging stay as instantiated, but all parameters return to their starts, so a test
// must script them again.
fmi3Status fmi3Reset(fmi3Instance c) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    in->run = Run{};
    // Counted before the starts are restored; the output shows the new number once refresh runs.
    ++in->resets;
    if (!setStarts(*in))
        return refuse(*in, "fmi3Reset: out of memory");
    return fmi3OK;
}

// Getting and setting values

fmi3Status fmi3GetFloat32(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Float32 v[], size_t m) {
    return getNumbers(c, "fmi3GetFloat32", T::Float32, r, n, v, m);
}
// Serves the array matrix as well as the scalars, so nValues may be larger than the number of
// references.
fmi3Status fmi3GetFloat64(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Float64 v[], size_t m) {
    return getNumbers(c, "fmi3GetFloat64", T::Float64, r, n, v, m);
}
fmi3Status fmi3GetInt8(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Int8 v[], size_t m) {
    return getNumbers(c, "fmi3GetInt8", T::Int8, r, n, v, m);
}
fmi3Status fmi3GetUInt8(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3UInt8 v[], size_t m) {
    return getNumbers(c, "fmi3GetUInt8", T::UInt8, r, n, v, m);
}
fmi3Status fmi3GetInt16(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Int16 v[], size_t m) {
    return getNumbers(c, "fmi3GetInt16", T::Int16, r, n, v, m);
}
fmi3Status fmi3GetUInt16(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3UInt16 v[], size_t m) {
    return getNumbers(c, "fmi3GetUInt16", T::UInt16, r, n, v, m);
}
fmi3Status fmi3GetInt32(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Int32 v[], size_t m) {
    return getNumbers(c, "fmi3GetInt32", T::Int32, r, n, v, m);
}
fmi3Status fmi3GetUInt32(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3UInt32 v[], size_t m) {
    return getNumbers(c, "fmi3GetUInt32", T::UInt32, r, n, v, m);
}
// Also the getter for enumerations: enumOut and lastEvent hold their item's number as Int64.
fmi3Status fmi3GetInt64(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Int64 v[], size_t m) {
    return getNumbers(c, "fmi3GetInt64", T::Int64, r, n, v, m);
}
fmi3Status fmi3GetUInt64(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3UInt64 v[], size_t m) {
    return getNumbers(c, "fmi3GetUInt64", T::UInt64, r, n, v, m);
}
fmi3Status fmi3GetBoolean(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Boolean v[], size_t m) {
    const fmi3Status status = getNumbers(c, "fmi3GetBoolean", T::Boolean, r, n, v, m);
    // The values have already been written when the trouble is added, so with a troubleStatus of
    // warning they are usable. A refused get keeps its own status.
    return status == fmi3OK ? troubled(*of(c), Trouble::getBoolean) : status;
}

// Does not go through getNumbers, because the values are texts owned by the instance and each
// variable has a single element.
fmi3Status fmi3GetString(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3String v[], size_t m) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    if (const fmi3Status status = check(*in, "fmi3GetString", T::String, r, n, v, m, false))
        return status;
    for (size_t i = 0; i < n; ++i)
        v[i] = slot(*in, r[i]).bytes.c_str();
    return fmi3OK;
}

fmi3Status fmi3GetBinary(fmi3Instance c, const fmi3ValueReference r[], size_t n, size_t sizes[], fmi3Binary v[],
                         size_t m) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // One flag stands for both arrays, so the message speaks of values even if it is sizes that is
    // missing.
    if (const fmi3Status status = check(*in, "fmi3GetBinary", T::Binary, r, n, v && sizes, m, false))
        return status;
    for (size_t i = 0; i < n; ++i) {
        const std::string& bytes = slot(*in, r[i]).bytes;
        // The size has to go along, since a binary may hold zero bytes: the start of binaryIn has
        // size 2 though its first byte is zero.
        sizes[i] = bytes.size();
        v[i] = reinterpret_cast<fmi3Binary>(bytes.data());
    }
    return fmi3OK;
}

fmi3Status fmi3GetClock(fmi3Instance c, const fmi3ValueReference r[], size_t n, fmi3Clock v[]) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // The call has no count of values, so the number of references is passed for both; each clock
    // has one element, so they always agree.
    if (const fmi3Status status = check(*in, "fmi3GetClock", T::Clock, r, n, v, n, false))
        return status;
    for (size_t i = 0; i < n; ++i)
        v[i] = slot(*in, r[i]).flag;
    return fmi3OK;
}

// The value is kept as a double, which holds every float exactly, so float32Out gives back the
// same bits for ordinary numbers.
fmi3Status fmi3SetFloat32(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Float32 v[], size_t m) {
    return setNumbers(c, "fmi3SetFloat32", T::Float32, r, n, v, m);
}
fmi3Status fmi3SetFloat64(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Float64 v[], size_t m) {
    const fmi3Status status = setNumbers(c, "fmi3SetFloat64", T::Float64, r, n, v, m);
    // The values are already stored and marked as set when the trouble answers. A failing status
    // here does not mean that they were dropped.
    return status == fmi3OK ? troubled(*of(c), Trouble::setFloat64) : status;
}
fmi3Status fmi3SetInt8(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Int8 v[], size_t m) {
    return setNumbers(c, "fmi3SetInt8", T::Int8, r, n, v, m);
}
fmi3Status fmi3SetUInt8(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3UInt8 v[], size_t m) {
    return setNumbers(c, "fmi3SetUInt8", T::UInt8, r, n, v, m);
}
fmi3Status fmi3SetInt16(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Int16 v[], size_t m) {
    return setNumbers(c, "fmi3SetInt16", T::Int16, r, n, v, m);
}
fmi3Status fmi3SetUInt16(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3UInt16 v[], size_t m) {
    return setNumbers(c, "fmi3SetUInt16", T::UInt16, r, n, v, m);
}
// Besides int32In this sets the whole-number script parameters, such as rounds and stallCount,
// before initialisation ends.
fmi3Status fmi3SetInt32(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Int32 v[], size_t m) {
    return setNumbers(c, "fmi3SetInt32", T::Int32, r, n, v, m);
}
fmi3Status fmi3SetUInt32(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3UInt32 v[], size_t m) {
    return setNumbers(c, "fmi3SetUInt32", T::UInt32, r, n, v, m);
}
// Takes the item numbers of enumerations as well, which is why enumIn can hold 5000000000, beyond
// the range of Int32.
fmi3Status fmi3SetInt64(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Int64 v[], size_t m) {
    return setNumbers(c, "fmi3SetInt64", T::Int64, r, n, v, m);
}
fmi3Status fmi3SetUInt64(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3UInt64 v[], size_t m) {
    return setNumbers(c, "fmi3SetUInt64", T::UInt64, r, n, v, m);
}
fmi3Status fmi3SetBoolean(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Boolean v[], size_t m) {
    return setNumbers(c, "fmi3SetBoolean", T::Boolean, r, n, v, m);
}

fmi3Status fmi3SetString(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3String v[], size_t m) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    if (const fmi3Status status = check(*in, "fmi3SetString", T::String, r, n, v, m, true))
        return status;
    for (size_t i = 0; i < n; ++i) {
        // Tested before strlen, which must not be given NULL.
        if (!v[i])
            return refuse(*in, "fmi3SetString: the value for %s is NULL", find(*in, r[i])->name);
        if (const fmi3Status status =
                setBytes(*in, "fmi3SetString", *find(*in, r[i]), slot(*in, r[i]), v[i], std::strlen(v[i])))
            return status;
    }
    // Reached only when all strings are stored; a refusal on the way has already ended the run.
    afterSet(*in);
    return fmi3OK;
}

fmi3Status fmi3SetBinary(fmi3Instance c, const fmi3ValueReference r[], size_t n, const size_t sizes[],
                         const fmi3Binary v[], size_t m) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // Without both arrays neither length nor content is known, so a missing one is refused
    // whenever there are values to set.
    if (const fmi3Status status = check(*in, "fmi3SetBinary", T::Binary, r, n, v && sizes, m, true))
        return status;
    for (size_t i = 0; i < n; ++i)
        if (const fmi3Status status = setBytes(*in, "fmi3SetBinary", *find(*in, r[i]), slot(*in, r[i]),
                                               reinterpret_cast<const char*>(v[i]), sizes[i]))
            return status;
    afterSet(*in);
    return fmi3OK;
}

fmi3Status fmi3SetClock(fmi3Instance c, const fmi3ValueReference r[], size_t n, const fmi3Clock v[]) {
    Instance* in = of(c);
    if (!in)
        return fmi3Error;
    // Through settingRefused this lets only the trigger clock pass, and only in Event Mode: tick
    // is an output, and trigger is unknown outside the input-clock variant.
    if (const fmi3Status status = check(*in, "fmi3SetClock", T::Clock, r, n, v, n, true))
        return status;
    for (size_t i = 0; i < n; ++i)
        if (!v[i])  // canBeDeactivated is false
            return refuse(*in, "fmi3SetClock: %s cannot be deactivated", find(*in, r[i])->name);
    // Adds no event by itself. After fmi3EnterEventMode the first update counts kind other unless
    // a state, time or input event takes precedence, and that update switches the clock off again.
    in->run.trigger = true;
    afterSet(*in);
    // Makes the active clock visible to fmi3GetClock right away.
    refresh(*in);
    return fmi3OK;
}

// What the descriptions do not declare

fmi3Status fmi3GetNumberOfVariableDependencies(fmi3Instance c, fmi3ValueReference, size_t*) {
    return unsupported(c, "fmi3GetNumberOfVariableDependencies");
}
fmi3Status fmi3GetVariableDependencies(fmi3Instance c, fmi3ValueReference, size_t[], fmi3ValueReference[], size_t[],
                                       fmi3DependencyKind[], size_t) {
    return unsupported(c, "fmi3GetVariableDependencies");
}
// Saving and restoring the FMU's state is refused as a whole. A host that wants to start again has
// fmi3Reset, which returns to the starts and not to a saved point.
fmi3Status fmi3GetFMUState(fmi3Instance c, fmi3FMUState*) { return unsupported(c, "fmi3GetFMUState"); }
fmi3Status fmi3SetFMUState(fmi3Instance c, fmi3FMUState) { return unsupported(c, "fmi3SetFMUState"); }
fmi3Status fmi3FreeFMUState(fmi3Instance c, fmi3FMUState*) { return unsupported(c, "fmi3FreeFMUState"); }
fmi3Status fmi3SerializedFMUStateSize(fmi3Instance c, fmi3FMUState, size_t*) {
    return unsupported(c, "fmi3SerializedFMUStateSize");
}
fmi3Status fmi3SerializeFMUState(fmi3Instance c, fmi3FMUState, fmi3Byte[], size_t) {
    return unsupported(c, "fmi3SerializeFMUState");
}
fmi3Status fmi3DeserializeFMUState(fmi3Instance c, const fmi3Byte[], size_t, fmi3FMUState*) {
    return unsupported(c, "fmi3DeserializeFMUState");
}
fmi3Status fmi3GetDirectionalDerivative(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3ValueReference[],
                                        size_t, const fmi3Float64[], size_t, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetDirectionalDerivative");
}
fmi3Status fmi3GetAdjointDerivative(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3ValueReference[],
                                    size_t, const fmi3Float64[], size_t, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetAdjointDerivative");
}
// Configuration Mode is for structural parameters, and the variable table has none.
fmi3Status fmi3EnterConfigurationMode(fmi3Instance c) { return unsupported(c, "fmi3EnterConfigurationMode"); }
fmi3Status fmi3ExitConfigurationMode(fmi3Instance c) { return unsupported(c, "fmi3ExitConfigurationMode"); }
// The interval and shift functions belong to clocks that tick by time. The clocks here are
// triggered: one ticks on fmi3EnterEventMode, the other when the host sets it.
fmi3Status fmi3GetIntervalDecimal(fmi3Instance c, const fmi3ValueReference[], size_t, fmi3Float64[],
                                  fmi3IntervalQualifier[]) {
    return unsupported(c, "fmi3GetIntervalDecimal");
}
fmi3Status fmi3GetIntervalFraction(fmi3Instance c, const fmi3ValueReference[], size_t, fmi3UInt64[], fmi3UInt64[],
                                   fmi3IntervalQualifier[]) {
    return unsupported(c, "fmi3GetIntervalFraction");
}
fmi3Status fmi3GetShiftDecimal(fmi3Instance c, const fmi3ValueReference[], size_t, fmi3Float64[]) {
    return unsupported(c, "fmi3GetShiftDecimal");
}
fmi3Status fmi3GetShiftFraction(fmi3Instance c, const fmi3ValueReference[], size_t, fmi3UInt64[], fmi3UInt64[]) {
    return unsupported(c, "fmi3GetShiftFraction");
}
fmi3Status fmi3SetIntervalDecimal(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3Float64[]) {
    return unsupported(c, "fmi3SetIntervalDecimal");
}
fmi3Status fmi3SetIntervalFraction(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3UInt64[],
                                   const fmi3UInt64[]) {
    return unsupported(c, "fmi3SetIntervalFraction");
}
fmi3Status fmi3SetShiftDecimal(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3Float64[]) {
    return unsupported(c, "fmi3SetShiftDecimal");
}
fmi3Status fmi3SetShiftFraction(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3UInt64[],
                                const fmi3UInt64[]) {
    return unsupported(c, "fmi3SetShiftFraction");
}
// In Event Mode the host uses fmi3UpdateDiscreteStates instead, which is where this FMU does its
// work on events.
fmi3Status fmi3EvaluateDiscreteStates(fmi3Instance c) { return unsupported(c, "fmi3EvaluateDiscreteStates"); }
// From here on mostly calls of Model Exchange, where the host integrates. In this FMU time moves
// only inside fmi3DoStep, and there are no continuous states.
fmi3Status fmi3EnterContinuousTimeMode(fmi3Instance c) { return unsupported(c, "fmi3EnterContinuousTimeMode"); }
fmi3Status fmi3CompletedIntegratorStep(fmi3Instance c, fmi3Boolean, fmi3Boolean*, fmi3Boolean*) {
    return unsupported(c, "fmi3CompletedIntegratorStep");
}
fmi3Status fmi3SetTime(fmi3Instance c, fmi3Float64) { return unsupported(c, "fmi3SetTime"); }
fmi3Status fmi3SetContinuousStates(fmi3Instance c, const fmi3Float64[], size_t) {
    return unsupported(c, "fmi3SetContinuousStates");
}
fmi3Status fmi3GetContinuousStateDerivatives(fmi3Instance c, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetContinuousStateDerivatives");
}
fmi3Status fmi3GetEventIndicators(fmi3Instance c, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetEventIndicators");
}
fmi3Status fmi3GetContinuousStates(fmi3Instance c, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetContinuousStates");
}
fmi3Status fmi3GetNominalsOfContinuousStates(fmi3Instance c, fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetNominalsOfContinuousStates");
}
// Refused rather than answered with 0, so a host that asks a Co-Simulation FMU for event
// indicators is noticed.
fmi3Status fmi3GetNumberOfEventIndicators(fmi3Instance c, size_t*) {
    return unsupported(c, "fmi3GetNumberOfEventIndicators");
}
fmi3Status fmi3GetNumberOfContinuousStates(fmi3Instance c, size_t*) {
    return unsupported(c, "fmi3GetNumberOfContinuousStates");
}
fmi3Status fmi3GetOutputDerivatives(fmi3Instance c, const fmi3ValueReference[], size_t, const fmi3Int32[],
                                    fmi3Float64[], size_t) {
    return unsupported(c, "fmi3GetOutputDerivatives");
}
// Belongs to Scheduled Execution, which cannot even be instantiated here.
fmi3Status fmi3ActivateModelPartition(fmi3Instance c, fmi3ValueReference, fmi3Float64) {
    return unsupported(c, "fmi3ActivateModelPartition");
}
