/*
 * Parses the CSV table of a sweep into start values, checking each cell against the model's
 * variables as it goes. The first line that is not blank fixes the columns; each later one adds a
 * run, its cells converted by the type of their column. Cells are stored row after row in flat
 * arrays, and appendStartValues() finds a run again by arithmetic, which works because rows of
 * another width are refused. The first fault ends the parse with an exception, so no partial table
 * gets out.
 */
#include "runner/sweep/table.h"

#include <string_view>

#include "runner/io/csv.h"
#include "runner/io/error.h"
#include "runner/run/plan.h"
#include "runner/system/files.h"

namespace {

// The cells of one line; `fault` is set, and the cells are incomplete, when
// a quoted cell does not end in its closing quote.
std::vector<std::string> cells(std::string_view line, std::string& fault) {
    std::vector<std::string> result;
    size_t at = 0;
    for (;;) {
        // This comma may lie inside a quoted cell, as in "a,b". That does no harm, since the piece
        // before it serves only to tell whether the cell starts with a quote.
        const size_t comma = line.find(',', at);
        std::string_view cell = trimmed(line.substr(at, comma == std::string_view::npos ? comma : comma - at));
        if (cell.empty() || cell.front() != '"') {
            // Quotes further inside a bare cell are ordinary characters.
            result.emplace_back(cell);
            if (comma == std::string_view::npos)
                return result;
            // May now equal the line's length, which find() and substr() both allow: "a," gives
            // the cell a and then an empty one.
            at = comma + 1;
            continue;
        }
        // A quoted cell may hold commas: scan for its closing quote.
        const size_t open = line.find('"', at);
        std::string text;
        size_t i = open + 1;
        // Ends with i on the closing quote. The cell "x ""y""" yields x "y", as each doubled quote
        // adds one and skips its second half.
        for (;; ++i) {
            if (i == line.size()) {
                fault = "cell " + std::to_string(result.size() + 1) + " has no closing quote";
                return result;
            }
            if (line[i] != '"') {
                text += line[i];
            } else if (i + 1 < line.size() && line[i + 1] == '"') {
                text += '"';
                ++i;
            } else {
                break;
            }
        }
        // Between the closing quote and the next comma nothing but blanks may stand.
        const size_t next = line.find(',', i + 1);
        if (!trimmed(line.substr(i + 1, next == std::string_view::npos ? next : next - i - 1)).empty()) {
            fault = "cell " + std::to_string(result.size() + 1) + " has text after its closing quote";
            return result;
        }
        result.push_back(std::move(text));
        if (next == std::string_view::npos)
            return result;
        at = next + 1;
    }
}

}  // namespace

SweepTable readSweepTable(const std::string& path, const ModelDescription& description) {
    // The bytes are needed only during the call, as the table keeps copies of the cells and no
    // views into the text.
    return parseSweepTable(readFile(path), path, description);
}

SweepTable parseSweepTable(std::string_view text, const std::string& path, const ModelDescription& description) {
    const std::string shown = printable(path);
    if (text.find('\0') != std::string_view::npos)
        throw UsageError(shown + ": a sweep table is text, and this file holds a NUL byte");

    SweepTable table;
    std::vector<std::string> names;
    bool header = true;
    bool withTexts = false;  // a String column: texts are kept beside the numbers
    TextLines lines(withoutByteOrderMark(text));
    std::string_view line;
    while (lines.next(line)) {
        // In a table of one String column, an empty text must therefore be written as "", or its
        // run would be skipped.
        if (trimmed(line).empty())
            continue;
        const std::string where = shown + " line " + std::to_string(lines.number());
        if (line.find('\r') != std::string_view::npos)
            throw UsageError(where + ": " + strayCarriageReturn);
        std::string fault;
        std::vector<std::string> fields = cells(line, fault);
        if (!fault.empty())
            throw UsageError(where + ": " + fault);

        if (header) {
            HeaderNames seen;
            for (size_t j = 0; j < fields.size(); ++j) {
                const std::string& name = fields[j];
                if (const std::string refusal = seen.refusal(name, j + 1); !refusal.empty())
                    throw UsageError(where + ": " + refusal);
                try {
                    // The table keeps the address, so the variables must outlive it.
                    table.variables.push_back(&startVariable(description, name));
                } catch (const UsageError& error) {
                    throw UsageError(where + ", column '" + printable(name) + "': " + error.what());
                }
            }
            // Moved only after the loop above, whose names refer into the fields. They are kept
            // for the width check and for messages.
            names = std::move(fields);
            for (const ScalarVariable* variable : table.variables)
                withTexts = withTexts || variable->kind() == ValueKind::Text;
            header = false;
            continue;
        }

        // The count is raised after the row is stored, so here it is the number of the run being
        // read, from 0.
        const std::string run = " (run " + std::to_string(table.runs) + ")";
        if (fields.size() != names.size())
            throw UsageError(where + run + ": " + std::to_string(fields.size()) + " cells where the header has " +
                             std::to_string(names.size()));
        for (size_t j = 0; j < fields.size(); ++j) {
            StartValue value{table.variables[j], {}, {}};
            try {
                value = startValueOf(*table.variables[j], fields[j]);
            } catch (const UsageError& error) {
                throw UsageError(where + run + ", column '" + printable(names[j]) + "': " + error.what());
            }
            table.numbers.push_back(value.number);
            // Pushed for numeric cells too, so that a text has the same index as its number.
            if (withTexts)
                table.texts.push_back(std::move(value.text));
        }
        ++table.runs;
    }
    // Still set when the file held nothing but blank lines.
    if (header)
        throw UsageError(shown + ": the table is empty: it needs a header of variable names and a row per run");
    if (table.runs == 0)
        throw UsageError(shown + ": the table has no runs: a header but no row");
    return table;
}

void SweepTable::appendStartValues(size_t run, std::vector<StartValue>& values) const {
    const size_t columns = variables.size();
    for (size_t j = 0; j < columns; ++j) {
        // With 3 columns, run 2 finds its column 1 at 2 * 3 + 1 = 7. The run is not checked and
        // must be below `runs`.
        const size_t cell = run * columns + j;
        // A table without String columns keeps no texts at all, so there is nothing to index.
        values.push_back({variables[j], numbers[cell], texts.empty() ? std::string() : texts[cell]});
    }
}
