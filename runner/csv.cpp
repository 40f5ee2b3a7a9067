#include "csv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "error.h"
#include "files.h"

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string_view> cells(std::string_view line) {
    std::vector<std::string_view> result;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        result.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos)
            return result;
        start = comma + 1;
    }
}

std::string unquoted(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return std::string(name);
}

}  // namespace

bool parseNumber(std::string_view text, double& value) {
    const std::string cell(text);
    if (cell.empty() || std::isspace(static_cast<unsigned char>(cell[0])))
        return false;
    char* end = nullptr;
    value = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() + cell.size();
}

InputTable readInputTable(const std::string& path) {
    const std::string text = readFile(path);
    InputTable table;
    std::string_view rest = text;
    size_t lineNumber = 0;
    bool header = true;
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (trimmed(line).empty())
            continue;
        const std::string where = path + " line " + std::to_string(lineNumber);
        const auto fields = cells(line);
        if (header) {
            if (unquoted(fields[0]) != "time")
                throw RunError(where + ": the first column must be \"time\"");
            for (size_t j = 1; j < fields.size(); ++j) {
                std::string name = unquoted(fields[j]);
                if (name.empty())
                    throw RunError(where + ": column " + std::to_string(j + 1) + " has no name");
                for (const std::string& seen : table.columns)
                    if (seen == name)
                        throw RunError(where + ": the column '" + name + "' appears twice");
                table.columns.push_back(std::move(name));
            }
            header = false;
            continue;
        }
        if (fields.size() != table.columns.size() + 1)
            throw RunError(where + ": " + std::to_string(fields.size()) + " cells where the header has " +
                           std::to_string(table.columns.size() + 1));
        std::vector<double> row(table.columns.size());
        for (size_t j = 0; j < fields.size(); ++j) {
            double value = 0.0;
            const std::string column = j == 0 ? "time" : table.columns[j - 1];
            if (!parseNumber(fields[j], value))
                throw RunError(where + ", column '" + column + "': '" + std::string(fields[j]) +
                               "' is not a number");
            if (j > 0) {
                row[j - 1] = value;
                continue;
            }
            if (!std::isfinite(value))
                throw RunError(where + ": the time " + std::string(fields[j]) + " is not finite");
            if (!table.times.empty() && value < table.times.back())
                throw RunError(where + ": the time " + std::string(fields[j]) +
                               " is before the time of the row above");
            table.times.push_back(value);
        }
        table.rows.push_back(std::move(row));
        table.lines.push_back(lineNumber);
    }
    if (header)
        throw RunError(path + ": no header line");
    return table;
}

std::string formatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
