#include "runner/io/input_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "runner/io/csv.h"
#include "runner/io/error.h"
#include "runner/io/numbers.h"
#include "runner/system/files.h"

namespace {

// Splits `line` at its commas into `cells` (each without the spaces and tabs
// around it), which keeps its storage from line to line. Returns the offset
// of the line's first CR, or npos.
size_t split(std::string_view line, std::vector<std::string_view>& cells) {
    cells.clear();
    size_t stray = std::string_view::npos;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ',') {
            cells.push_back(trimmed(line.substr(start, i - start)));
            start = i + 1;
        } else if (line[i] == '\r' && stray == std::string_view::npos) {
            stray = i;
        }
    }
    cells.push_back(trimmed(line.substr(start)));
    return stray;
}

std::string_view unquoted(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

// Reads `line` as `width` plain decimal numbers, finite, as from_chars reads
// them, separated by commas with spaces and tabs around them: the rows of most
// files. False for any other line, which the general path reads or refuses
// by the same rules.
bool readPlainRow(std::string_view line, double* row, size_t width) {
    const char* p = line.data();
    const char* const end = p + line.size();
    for (size_t j = 0; j < width; ++j) {
        if (j > 0) {
            if (p == end || *p != ',')
                return false;
            ++p;
        }
        while (p != end && isBlank(*p))
            ++p;
        const auto [stop, error] = std::from_chars(p, end, row[j]);
        if (error != std::errc() || !std::isfinite(row[j]))
            return false;
        p = stop;
        while (p != end && isBlank(*p))
            ++p;
    }
    return p == end;
}

// The 0-based cell of `line` that holds its byte at `offset`.
size_t cellAt(std::string_view line, size_t offset) {
    return static_cast<size_t>(std::count(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(offset), ','));
}

}  // namespace

InputTable readInputTable(const std::string& path) { return parseInputTable(readFile(path), path); }

InputTable parseInputTable(std::string_view text, const std::string& path) {
    text = withoutByteOrderMark(text);
    InputTable table;
    TextLines lines(text);
    const auto where = [&] { return path + " line " + std::to_string(lines.number()); };
    const auto columnName = [&](size_t j) {
        return j == 0 ? std::string("'time'")
               : j <= table.columns.size() ? "'" + printable(table.columns[j - 1]) + "'"
                                           : std::to_string(j + 1);
    };
    HeaderNames names;  // views into `text`
    bool header = true;
    std::string_view line;
    std::vector<std::string_view> cells;
    std::vector<double> row;
    while (lines.next(line)) {
        // Rows of plain numbers in order are read in one go; every other line
        // takes the general path below.
        if (!header && readPlainRow(line, row.data(), row.size()) &&
            (table.times.empty() || row[0] >= table.times.back())) {
            table.times.push_back(row[0]);
            for (size_t j = 1; j < row.size(); ++j)
                table.values.push_back(row[j]);
            table.lines.push_back(lines.number());
            continue;
        }
        if (trimmed(line).empty())
            continue;
        if (const size_t stray = split(line, cells); stray != std::string_view::npos)
            throw RunError(where() + ", column " + (header ? std::to_string(cellAt(line, stray) + 1)
                                                           : columnName(cellAt(line, stray))) +
                           ": " + strayCarriageReturn);
        if (header) {
            if (unquoted(cells[0]) != "time")
                throw RunError(where() + ": the first column must be \"time\", not '" +
                               printable(unquoted(cells[0]), 40) + "'");
            table.columns.reserve(cells.size() - 1);
            names.reserve(cells.size());
            for (size_t j = 1; j < cells.size(); ++j) {
                const std::string_view name = unquoted(cells[j]);
                if (const std::string refusal = names.refusal(name, j + 1); !refusal.empty())
                    throw RunError(where() + ": " + refusal);
                table.columns.emplace_back(name);
            }
            row.resize(cells.size());
            // Room for every row at once spares the copies of growing: a row
            // takes a line, and two bytes a cell at least.
            const size_t rows = std::min(lines.linesLeft(), lines.bytesLeft() / (2 * row.size()) + 1);
            table.times.reserve(rows);
            table.lines.reserve(rows);
            table.values.reserve(rows * table.columns.size());
            header = false;
            continue;
        }
        if (cells.size() != table.columns.size() + 1)
            throw RunError(where() + ": " + std::to_string(cells.size()) + " cells where the header has " +
                           std::to_string(table.columns.size() + 1));
        for (size_t j = 0; j < cells.size(); ++j) {
            double value = 0.0;
            if (!parseNumber(cells[j], value))
                throw RunError(where() + ", column " + columnName(j) + ": '" + printable(cells[j], 40) +
                               "' is not a number");
            if (j > 0) {
                table.values.push_back(value);
                continue;
            }
            if (!std::isfinite(value))
                throw RunError(where() + ": the time " + printable(cells[j], 40) + " is not finite");
            if (!table.times.empty() && value < table.times.back())
                throw RunError(where() + ": the time " + printable(cells[j], 40) +
                               " is before the time of the row above");
            table.times.push_back(value);
        }
        table.lines.push_back(lines.number());
    }
    if (header)
        throw RunError(path + ": no header line");
    return table;
}
