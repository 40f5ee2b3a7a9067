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

// One input file read line by line into its table: the header, then the
// rows, those of plain numbers in order in one go and every other line by
// the general path, which holds every rule and message.
class InputReader {
public:
    InputReader(std::string_view text, const std::string& path) : lines_(withoutByteOrderMark(text)), path_(path) {}

    InputTable read() {
        std::string_view line;
        while (lines_.next(line)) {
            if (!header_ && plainRow(line))
                continue;
            if (trimmed(line).empty())
                continue;
            splitChecked(line);
            if (header_)
                readHeader();
            else
                readRow();
        }
        if (header_)
            throw RunError(path_ + ": no header line");
        return std::move(table_);
    }

private:
    std::string where() const { return path_ + " line " + std::to_string(lines_.number()); }

    std::string columnName(size_t j) const {
        return j == 0                      ? std::string("'time'")
               : j <= table_.columns.size() ? "'" + printable(table_.columns[j - 1]) + "'"
                                            : std::to_string(j + 1);
    }

    bool plainRow(std::string_view line) {
        if (!readPlainRow(line, row_.data(), row_.size()) || (!table_.times.empty() && row_[0] < table_.times.back()))
            return false;
        table_.times.push_back(row_[0]);
        for (size_t j = 1; j < row_.size(); ++j)
            table_.values.push_back(row_[j]);
        table_.lines.push_back(lines_.number());
        return true;
    }

    // The line's cells into cells_, or a RunError for a CR inside it.
    void splitChecked(std::string_view line) {
        const size_t stray = split(line, cells_);
        if (stray != std::string_view::npos)
            throw RunError(where() + ", column " +
                           (header_ ? std::to_string(cellAt(line, stray) + 1) : columnName(cellAt(line, stray))) +
                           ": " + strayCarriageReturn);
    }

    void readHeader() {
        if (unquoted(cells_[0]) != "time")
            throw RunError(where() + ": the first column must be \"time\", not '" +
                           printable(unquoted(cells_[0]), 40) + "'");
        table_.columns.reserve(cells_.size() - 1);
        HeaderNames names;  // views into the text
        names.reserve(cells_.size());
        for (size_t j = 1; j < cells_.size(); ++j) {
            const std::string_view name = unquoted(cells_[j]);
            if (const std::string refusal = names.refusal(name, j + 1); !refusal.empty())
                throw RunError(where() + ": " + refusal);
            table_.columns.emplace_back(name);
        }
        row_.resize(cells_.size());
        // Room for every row at once spares the copies of growing: a row
        // takes a line, and two bytes a cell at least.
        const size_t rows = std::min(lines_.linesLeft(), lines_.bytesLeft() / (2 * row_.size()) + 1);
        table_.times.reserve(rows);
        table_.lines.reserve(rows);
        table_.values.reserve(rows * table_.columns.size());
        header_ = false;
    }

    void readRow() {
        if (cells_.size() != table_.columns.size() + 1)
            throw RunError(where() + ": " + std::to_string(cells_.size()) + " cells where the header has " +
                           std::to_string(table_.columns.size() + 1));
        for (size_t j = 0; j < cells_.size(); ++j) {
            double value = 0.0;
            if (!parseNumber(cells_[j], value))
                throw RunError(where() + ", column " + columnName(j) + ": '" + printable(cells_[j], 40) +
                               "' is not a number");
            if (j > 0) {
                table_.values.push_back(value);
                continue;
            }
            if (!std::isfinite(value))
                throw RunError(where() + ": the time " + printable(cells_[j], 40) + " is not finite");
            if (!table_.times.empty() && value < table_.times.back())
                throw RunError(where() + ": the time " + printable(cells_[j], 40) +
                               " is before the time of the row above");
            table_.times.push_back(value);
        }
        table_.lines.push_back(lines_.number());
    }

    TextLines lines_;
    const std::string& path_;
    InputTable table_;
    bool header_ = true;
    std::vector<std::string_view> cells_;  // of the line, kept from line to line
    std::vector<double> row_;              // a row of plain numbers
};

}  // namespace

InputTable readInputTable(const std::string& path) { return parseInputTable(readFile(path), path); }

InputTable parseInputTable(std::string_view text, const std::string& path) { return InputReader(text, path).read(); }
