/*
 * Checks what the user and the FMU ask of a run and turns it into the values the run works with:
 * its times, start values, input signals and log categories. What cannot be used is refused by an
 * exception whose message names its source, such as an option, a variable or a line of the input
 * file. The helpers that judge a value return the reason as text, empty when it fits, and their
 * callers put the option, name or column in front of it. Numbers from the command line and from an
 * input file share the same tests of type and range, with a stricter limit on integers from a
 * file.
 */
#include "runner/run/plan.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "runner/io/error.h"
#include "runner/io/input_table.h"
#include "runner/io/numbers.h"
#include "runner/run/input_signal.h"

namespace {

// A time of the run and where it came from, for messages.
struct Given {
    double value;
    std::string source;  // "--stop-time", or "the DefaultExperiment's stopTime"
    bool fromOption;
};

// The option wins over the FMU's default, and the source is kept beside the value so that refuse()
// can name the right one.
std::optional<Given> given(const std::optional<double>& option, const char* optionName,
                           const std::optional<double>& fallback, const char* attribute) {
    if (option)
        return Given{*option, std::string("--") + optionName, true};
    if (fallback)
        return Given{*fallback, std::string("the DefaultExperiment's ") + attribute, false};
    return std::nullopt;
}

// The hint to pass the option is added only when the value came from the FMU, since a user who
// gave the option already knows of it.
[[noreturn]] void refuse(const Given& time, const std::string& why, const char* optionName) {
    throw UsageError(time.source + " " + formatNumber(time.value) + " " + why +
                     (time.fromOption ? "" : std::string("; pass --") + optionName));
}

// An input file's numbers are doubles: from 2^53 on a whole number there
// may be another one rounded, so the file holds only smaller ones.
constexpr double exactLimit = 9007199254740992.0;  // 2^53

// "Int8, -128 to 127".
std::string rangeOf(const VariableTypeRow& row) {
    return std::string(row.name) + ", " + std::to_string(row.least) + " to " + std::to_string(row.most);
}

// Whether `value` is within the range of `row`, an integer type.
bool inRange(const VariableTypeRow& row, double value) {
    // The row's own bounds are not read for this kind. The limit is 2^64 and strict, because 2^64
    // - 1 has no double of its own and would round up to 2^64.
    if (row.kind == ValueKind::Unsigned)
        return value >= 0.0 && value < 18446744073709551616.0;  // 2^64
    // The last test matters for a 64-bit type: its greatest value becomes 2^63 as a double, so
    // `<=` alone would let 2^63 through, which the cast to int64_t cannot hold.
    return value >= static_cast<double>(row.least) && value <= static_cast<double>(row.most) &&
           value < 9223372036854775808.0;  // 2^63, where INT64_MAX rounds to
}

// Why `value` cannot be given to a variable of `type`, or empty.
std::string unfit(VariableType type, double value) {
    const VariableTypeRow& row = rowOf(type);
    if (row.kind == ValueKind::Boolean && value != 0.0 && value != 1.0)
        return "is not 0 or 1";
    // Reals and texts have no further limit here, so a Real that is infinite or not a number
    // passes.
    if (row.kind != ValueKind::Integer && row.kind != ValueKind::Unsigned)
        return {};
    // Infinity equals its own floor, so it needs the separate test.
    if (!std::isfinite(value) || value != std::floor(value))
        return "is not an integer";
    if (!inRange(row, value))
        return "is outside the range of " + rangeOf(row);
    return {};
}

// The same for a number of an input file, and no integer that a double may
// have rounded.
std::string unfitInFile(VariableType type, double value) {
    std::string why = unfit(type, value);
    const ValueKind kind = rowOf(type).kind;
    // The limit itself is refused too: 2^53 + 1 in a file is read as 2^53, so the two cannot be
    // told apart.
    if (why.empty() && (kind == ValueKind::Integer || kind == ValueKind::Unsigned) && std::fabs(value) >= exactLimit)
        why = "is 2^53 or more in size, past which an input file's numbers are not exact integers";
    return why;
}

// `text` as a whole number of an integer type: decimal digits with an
// optional sign taken exactly, else any number strtod reads that is whole.
std::string integerOf(VariableType type, std::string_view text, Number& number) {
    const VariableTypeRow& row = rowOf(type);
    // from_chars takes no leading '+', so it is cut off first. "+-5" must not turn into -5 that
    // way, which is why the two signs together skip the exact reading.
    const bool plus = !text.empty() && text.front() == '+';
    const std::string_view digits = plus ? text.substr(1) : text;
    const char* const end = digits.data() + digits.size();
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && !(plus && negative)) {
        // A null `ptr` never equals `end`, so when neither branch below runs, as for "-0" with an
        // unsigned type, the text goes on to parseNumber.
        std::from_chars_result read{nullptr, std::errc()};
        if (row.kind == ValueKind::Unsigned && !negative) {
            std::uint64_t value = 0;
            read = std::from_chars(digits.data(), end, value);
            number = unsignedNumber(value);
        } else if (row.kind != ValueKind::Unsigned) {
            std::int64_t value = 0;
            read = std::from_chars(digits.data(), end, value);
            // `value` is tested for being positive before the cast, as a negative one would wrap
            // to a huge unsigned number and seem too large.
            if (read.ec == std::errc() && (value < row.least || (value > 0 && static_cast<std::uint64_t>(value) > row.most)))
                read.ec = std::errc::result_out_of_range;
            number = integerNumber(value);
        }
        // Only a text read to its end is settled here. "300" for an Int8 is, and is out of range;
        // so are digits too many for 64 bits, as from_chars still steps over them. "1e3" stops
        // after the 1 and is read again below as 1000.
        if (read.ptr == end)
            return read.ec == std::errc() ? std::string() : "is outside the range of " + rangeOf(row);
    }
    double value = 0.0;
    if (!parseNumber(text, value))
        return "is not a number";
    // This has to come before the casts below: converting a double outside the integer's range is
    // undefined behaviour.
    if (std::string why = unfit(type, value); !why.empty())
        return why;
    number = row.kind == ValueKind::Unsigned ? unsignedNumber(static_cast<std::uint64_t>(value))
                                             : integerNumber(static_cast<std::int64_t>(value));
    return {};
}

// Why the runner sets no value of `variable`, or empty: it sets numbers and
// texts of scalars only.
std::string neverSet(const ScalarVariable& variable) {
    if (variable.kind() == ValueKind::None)
        return "is a " + std::string(rowOf(variable.type).name) + " variable, which brimgate-run does not set";
    if (variable.isArray())
        return "is an array, which brimgate-run does not set";
    return {};
}

}  // namespace

Experiment experimentFor(const ModelDescription& description, const TimesAsked& asked) {
    const DefaultExperiment& defaults = description.defaultExperiment;
    // With neither an option nor a default the start is 0. Its empty source never reaches a
    // message, because 0 passes the one test that would print it.
    const Given start =
        given(asked.startTime, "start-time", defaults.startTime, "startTime").value_or(Given{0.0, "", true});
    const auto stop = given(asked.stopTime, "stop-time", defaults.stopTime, "stopTime");
    const auto step = given(asked.stepSize, "step-size", defaults.stepSize, "stepSize");
    // Each time is tested for being finite before it is compared, since a comparison with NaN is
    // false and would let it through.
    if (!std::isfinite(start.value))
        refuse(start, "is not a finite number", "start-time");
    if (!stop)
        throw UsageError("no stop time: the FMU's DefaultExperiment gives none, so pass --stop-time");
    if (!std::isfinite(stop->value))
        refuse(*stop, "is not a finite number", "stop-time");
    // A stop time equal to the start time is accepted.
    if (stop->value < start.value)
        refuse(*stop, "is before the start time " + formatNumber(start.value), "stop-time");
    if (!step)
        throw UsageError("no step size: the FMU's DefaultExperiment gives none, so pass --step-size");
    if (!std::isfinite(step->value))
        refuse(*step, "is not a finite number", "step-size");
    if (!(step->value > 0.0))
        refuse(*step, "is not positive", "step-size");

    Experiment experiment;
    experiment.startTime = start.value;
    experiment.stopTime = stop->value;
    experiment.stepSize = step->value;
    // An unusable tolerance of the FMU is passed over without a message, unlike the times, which
    // stop the run.
    if (defaults.tolerance && std::isfinite(*defaults.tolerance) && *defaults.tolerance > 0.0)
        experiment.tolerance = defaults.tolerance;
    return experiment;
}

StartValue startValue(const ModelDescription& description, const std::string& name, const std::string& text) {
    // Both calls report errors without naming the option; the name and text of the option are put
    // in front here.
    try {
        return startValueOf(startVariable(description, name), text);
    } catch (const UsageError& error) {
        throw UsageError("--start-value " + printable(name) + "=" + printable(text, 40) + ": " + error.what());
    }
}

const ScalarVariable& startVariable(const ModelDescription& description, const std::string& name) {
    const ScalarVariable* variable = description.find(name);
    if (!variable)
        throw UsageError("the FMU has no variable '" + printable(name) + "'");
    // The kind and shape are tested before the moment of setting, so an array is refused as an
    // array even if it could not be set at the start either.
    if (const std::string why = neverSet(*variable); !why.empty())
        throw UsageError("'" + printable(name) + "' " + why);
    if (!settableAtStart(*variable))
        throw UsageError("'" + printable(name) + "' cannot be set before initialization");
    return *variable;
}

StartValue startValueOf(const ScalarVariable& variable, const std::string& text) {
    // Only the text is judged from here on, not whether the variable may be set, which is for
    // startVariable(). The result points to `variable`, which must outlive it.
    StartValue start{&variable, {}, {}};
    switch (variable.kind()) {
    case ValueKind::Text: start.text = text; return start;
    case ValueKind::Boolean: {
        double value = 0.0;
        // The two words must match exactly; anything else has to be a number equal to 0 or 1, so
        // "1.0" is taken as true.
        if (text == "true" || text == "false")
            value = text == "true" ? 1.0 : 0.0;
        else if (!parseNumber(text, value))
            throw UsageError("'" + printable(text, 40) + "' is not a number");
        if (const std::string why = unfit(variable.type, value); !why.empty())
            throw UsageError("'" + printable(text, 40) + "' " + why);
        start.number = integerNumber(value != 0.0 ? 1 : 0);
        return start;
    }
    case ValueKind::Real: {
        double value = 0.0;
        if (!parseNumber(text, value))
            throw UsageError("'" + printable(text, 40) + "' is not a number");
        start.number = realNumber(value);
        return start;
    }
    default: break;
    }
    // The integer kinds arrive here. `start.number` may hold a half-read value when a reason comes
    // back, so it counts only if `why` is empty.
    const std::string why = integerOf(variable.type, text, start.number);
    if (!why.empty())
        throw UsageError("'" + printable(text, 40) + "' " + why);
    return start;
}

std::shared_ptr<const InputSignals> inputSignals(const ModelDescription& description, InputTable table,
                                                 const std::string& path) {
    // InputSignals needs at least one row, as it reads the first and the last without looking.
    if (table.times.empty())
        throw RunError(path + ": no rows after the header");
    std::vector<InputSignals::Column> columns;
    for (size_t j = 0; j < table.columns.size(); ++j) {
        const std::string& name = table.columns[j];
        const ScalarVariable* variable = description.find(name);
        if (!variable)
            throw UsageError(path + ": the column '" + name + "' names no variable of the FMU");
        if (!settableWhileStepping(*variable))
            throw UsageError(path + ": the column '" + name + "' is neither an input nor a tunable parameter");
        if (const std::string why = neverSet(*variable); !why.empty())
            throw UsageError(path + ": the column '" + name + "' " + why);
        if (variable->kind() == ValueKind::Text)
            throw UsageError(path + ": the column '" + name + "' is a String variable; the file holds numbers");
        // Only a continuous Real is interpolated. Integers, Booleans and Reals of another
        // variability are held, so they never take a value between two rows.
        InputSignals::Column column{
            variable, variable->kind() == ValueKind::Real && variable->variability == Variability::Continuous, {}};
        column.values.reserve(table.times.size());
        for (size_t i = 0; i < table.times.size(); ++i) {
            const double value = table.value(i, j);
            // Every cell is checked before the run starts, so a bad value far down the file is
            // reported with its line at once and not in the middle of the run.
            const std::string why = unfitInFile(variable->type, value);
            if (!why.empty())
                throw UsageError(path + " line " + std::to_string(table.lines[i]) + ", column '" + name + "': '" +
                                 formatNumber(value) + "' " + why);
            column.values.push_back(value);
        }
        columns.push_back(std::move(column));
    }
    // The times are moved out last, because the loop above still needs their count for each
    // column.
    return std::make_shared<const InputSignals>(std::move(table.times), std::move(columns));
}

void checkLogCategories(const ModelDescription& description, const std::vector<std::string>& categories) {
    // An FMU that declares no categories gives nothing to check against, so any name is accepted.
    if (description.logCategories.empty())
        return;
    for (const std::string& category : categories) {
        bool known = false;
        for (const std::string& declared : description.logCategories)
            known = known || declared == category;
        if (known)
            continue;
        std::string list;
        for (const std::string& declared : description.logCategories)
            list += (list.empty() ? "" : ", ") + declared;
        throw UsageError("--log " + category + ": the FMU declares no such category (it has " + list + ")");
    }
}
