#include "runner/io/numbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

bool parseNumber(std::string_view text, double& value) {
    // from_chars reads the plain decimal forms as strtod does, without a copy
    // ended by a NUL, and refuses leading white space; strtod reads the rest
    // (a leading '+', hex, inf and nan, what lies out of range).
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc() && stop == end && std::isfinite(value))
        return true;
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    const std::string cell(text);
    char* cellEnd = nullptr;
    value = std::strtod(cell.c_str(), &cellEnd);
    return cellEnd == cell.c_str() + cell.size();
}

std::string formatNumber(double value) {
    char buffer[valueSize];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
