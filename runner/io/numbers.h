// Numbers as the runner reads and writes them. Every value of a run is a
// double on its way (an integer exactly, a boolean as 0 or 1); how it is
// read and written is the kind of its variable's type.
#ifndef BRIMGATE_RUNNER_IO_NUMBERS_H
#define BRIMGATE_RUNNER_IO_NUMBERS_H

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

enum class ValueKind { Real, Integer, Boolean, Text };

// The whole of `text` read as a double by strtod; false unless it all is one.
bool parseNumber(std::string_view text, double& value);

// The shortest text that strtod reads back as the same double.
std::string formatNumber(double value);

// The room writeValue needs: the longest shortest double is 24 characters.
inline constexpr std::size_t valueSize = 32;

// `value` as a value of `kind` (any but Text) at `out`, which has room for
// valueSize characters; returns the end. Reals in the shortest form that
// reads back as the same double, integers whole, booleans as 0 and 1: the
// results and the summary of a sweep alike, so that they compare exactly.
inline char* writeValue(char* out, ValueKind kind, double value) {
    switch (kind) {
    case ValueKind::Integer: return std::to_chars(out, out + valueSize, static_cast<int>(value)).ptr;
    case ValueKind::Boolean: *out = value != 0.0 ? '1' : '0'; return out + 1;
    default: return std::to_chars(out, out + valueSize, value).ptr;
    }
}

#endif
