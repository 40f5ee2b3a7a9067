// Numbers as the runner reads and writes them. Every value of a run is a
// Number on its way, held as its kind says; how it is read and written is
// the kind of its variable's type.
#ifndef BRIMGATE_RUNNER_IO_NUMBERS_H
#define BRIMGATE_RUNNER_IO_NUMBERS_H

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Real: a floating-point number; Integer: a whole number of at most 64 bits
// with a sign, or of at most 32 without; Unsigned: one of 64 bits without;
// Boolean; Text. None: neither read, set nor written by the runner (FMI
// 3.0's Binary and Clock). The first four in this order, which a binding
// may count on.
enum class ValueKind { Real, Integer, Boolean, Text, Unsigned, None };

// A value of any kind but Text and None, as its kind holds it: a Real in
// `real`; an Integer, and a Boolean as 0 or 1, in `integer`; an Unsigned in
// `natural`. So every integer type keeps its value exactly.
union Number {
    double real = 0.0;
    std::int64_t integer;
    std::uint64_t natural;
};

inline Number realNumber(double value) { return {.real = value}; }
inline Number integerNumber(std::int64_t value) { return {.integer = value}; }
inline Number unsignedNumber(std::uint64_t value) { return {.natural = value}; }

// The number a plot draws of a value of `kind`.
inline double realOf(ValueKind kind, Number number) {
    switch (kind) {
    case ValueKind::Integer:
    case ValueKind::Boolean: return static_cast<double>(number.integer);
    case ValueKind::Unsigned: return static_cast<double>(number.natural);
    default: return number.real;
    }
}

// The whole of `text` read as a double by strtod; false unless it all is one.
bool parseNumber(std::string_view text, double& value);

// The shortest text that strtod reads back as the same double.
std::string formatNumber(double value);

// The room writeValue needs: the longest shortest double is 24 characters,
// the longest 64-bit integer 20.
inline constexpr std::size_t valueSize = 32;

// `number` as a value of `kind` (any but Text and None) at `out`, which has
// room for valueSize characters; returns the end. Reals in the shortest form
// that reads back as the same double, integers whole, booleans as 0 and 1:
// the results and the summary of a sweep alike, so that they compare exactly.
inline char* writeValue(char* out, ValueKind kind, Number number) {
    switch (kind) {
    case ValueKind::Integer: return std::to_chars(out, out + valueSize, number.integer).ptr;
    case ValueKind::Unsigned: return std::to_chars(out, out + valueSize, number.natural).ptr;
    case ValueKind::Boolean: *out = number.integer != 0 ? '1' : '0'; return out + 1;
    default: return std::to_chars(out, out + valueSize, number.real).ptr;
    }
}

#endif
