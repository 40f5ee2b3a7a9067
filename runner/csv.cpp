/*
 * Reads an input table from CSV text and formats numbers. parseInputTable takes lines from
 * TextLines, cuts them into cells and checks them: the first line that is not blank is the header,
 * and each later one adds an entry to times, rows and lines, so the three stay in step by index.
 * Cells are views into the text, which must outlive the parse. A fault throws a RunError, so no
 * partial table gets out.
 */
#include "csv.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "error.h"
#include "files.h"

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits at every comma, quoted or not, so a name cannot hold one. "a,,b" gives three cells with
// the middle one empty, and an empty line gives one empty cell.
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

std::string_view unquoted(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    return name;
}

// The 0-based cell of `line` that holds its byte at `offset`.
size_t cellAt(std::string_view line, size_t offset) {
    // The commas before the offset give the cell: in "a,b\rc" the carriage return at 3 has one
    // before it, so it is in cell 1.
    size_t cell = 0;
    for (size_t i = 0; i < offset; ++i)
        cell += line[i] == ',';
    return cell;
}

}  // namespace

// The cast matters where char is signed: bytes of UTF-8 letters would be negative there and count
// as below 0x20.
bool hasControlByte(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

// The first line ending decides for the whole text: a CR with no LF after it makes CR an ending
// too. Otherwise a later lone CR stays inside its line, where parseInputTable reports it.
TextLines::TextLines(std::string_view text) : rest_(text) {
    const size_t end = text.find_first_of("\r\n");
    crEnds_ = end != std::string_view::npos && text[end] == '\r' && (end + 1 == text.size() || text[end + 1] != '\n');
}

bool TextLines::next(std::string_view& line) {
    if (rest_.empty())
        return false;
    const size_t end = rest_.find_first_of(crEnds_ ? "\r\n" : "\n");
    line = rest_.substr(0, end);
    if (end == std::string_view::npos) {
        rest_ = {};
    } else {
        // Matters only where CR ends lines: a CRLF met there is one ending, not two with a blank
        // line between.
        const bool crlf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
        rest_.remove_prefix(end + (crlf ? 2 : 1));
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    ++number_;
    return true;
}

// The whole text must be the number: strtod would skip leading blanks, so they are refused first,
// and "1.5x" fails because the end is not reached. strtod also takes "inf" and "nan", so a caller
// that needs a finite value checks for it.
bool parseNumber(std::string_view text, double& value) {
    const std::string cell(text);
    if (cell.empty() || std::isspace(static_cast<unsigned char>(cell[0])))
        return false;
    char* end = nullptr;
    value = std::strtod(cell.c_str(), &end);
    return end == cell.c_str() + cell.size();
}

InputTable readInputTable(const std::string& path) { return parseInputTable(readFile(path), path); }

InputTable parseInputTable(std::string_view text, const std::string& path) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    InputTable table;
    TextLines lines(text);
    const auto where = [&] { return path + " line " + std::to_string(lines.number()); };
    const auto columnName = [&](size_t j) {
        return j == 0 ? std::string("'time'")
               : j <= table.columns.size() ? "'" + printable(table.columns[j - 1]) + "'"
                                           : std::to_string(j + 1);
    };
    std::unordered_set<std::string_view> names;  // views into `text`
    bool header = true;
    std::string_view line;
    while (lines.next(line)) {
        if (trimmed(line).empty())
            continue;
        if (const size_t stray = line.find('\r'); stray != std::string_view::npos)
            throw RunError(where() + ", column " + (header ? std::to_string(cellAt(line, stray) + 1)
                                                           : columnName(cellAt(line, stray))) +
                           ": a carriage return inside the line (lines end in LF, CRLF or CR)");
        const auto fields = cells(line);
        if (header) {
            if (unquoted(fields[0]) != "time")
                throw RunError(where() + ": the first column must be \"time\", not '" +
                               printable(unquoted(fields[0]), 40) + "'");
            table.columns.reserve(fields.size() - 1);
            names.reserve(fields.size());
            for (size_t j = 1; j < fields.size(); ++j) {
                const std::string_view name = unquoted(fields[j]);
                if (name.empty())
                    throw RunError(where() + ": column " + std::to_string(j + 1) + " has no name");
                if (hasControlByte(name))
                    throw RunError(where() + ": the name of column " + std::to_string(j + 1) + ", '" +
                                   printable(name, 40) + "', holds a control character");
                // Compared without quotes, so a and "a" are the same column.
                if (!names.insert(name).second)
                    throw RunError(where() + ": the column '" + printable(name) + "' appears twice");
                table.columns.emplace_back(name);
            }
            header = false;
            continue;
        }
        if (fields.size() != table.columns.size() + 1)
            throw RunError(where() + ": " + std::to_string(fields.size()) + " cells where the header has " +
                           std::to_string(table.columns.size() + 1));
        std::vector<double> row(table.columns.size());
        for (size_t j = 0; j < fields.size(); ++j) {
            double value = 0.0;
            if (!parseNumber(fields[j], value))
                throw RunError(where() + ", column " + columnName(j) + ": '" + printable(fields[j], 40) +
                               "' is not a number");
            if (j > 0) {
                row[j - 1] = value;
                continue;
            }
            if (!std::isfinite(value))
                throw RunError(where() + ": the time " + printable(fields[j], 40) + " is not finite");
            // Equal times pass: 0, 1, 1, 2 is a valid order and 0, 2, 1 is not.
            if (!table.times.empty() && value < table.times.back())
                throw RunError(where() + ": the time " + printable(fields[j], 40) +
                               " is before the time of the row above");
            table.times.push_back(value);
        }
        table.rows.push_back(std::move(row));
        table.lines.push_back(lines.number());
    }
    // Still set when the text had blank lines only, or none; a header without rows gives a valid,
    // empty table.
    if (header)
        throw RunError(path + ": no header line");
    return table;
}

// to_chars without a precision writes the shortest digits that read back as the same double,
// whatever the locale: 0.1 gives "0.1". The buffer is ample for that, so the error code is not
// looked at.
std::string formatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
