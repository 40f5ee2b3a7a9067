// The input file a run reads: a header of names, then rows of numbers.
#ifndef BRIMGATE_RUNNER_IO_INPUT_TABLE_H
#define BRIMGATE_RUNNER_IO_INPUT_TABLE_H

#include <string>
#include <string_view>
#include <vector>

struct InputTable {
    std::vector<std::string> columns;  // the names after "time"
    std::vector<double> times;         // never decreasing
    std::vector<double> values;        // row after row, columns.size() values each
    std::vector<size_t> lines;         // the file's line number of each row

    // Column j at times[i].
    double value(size_t i, size_t j) const { return values[i * columns.size() + j]; }
};

// A header of names ("time" first, each name bare or in double quotes), then
// rows of numbers; a UTF-8 byte order mark before it is skipped, and lines
// end in LF, CRLF or CR. RunError, naming file, line and column, for a cell
// that is not entirely a number, a row of the wrong width, a time that is not
// finite or goes back, a repeated column, a CR inside a line or a missing
// file.
InputTable readInputTable(const std::string& path);
// The same from the file's bytes; `path` names it in messages.
InputTable parseInputTable(std::string_view text, const std::string& path);

#endif
