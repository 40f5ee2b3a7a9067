// The input file a run reads, and numbers as the runner reads and writes them.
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

// The lines of a text file, numbered from 1: they end in LF or CRLF, or, in
// a file whose first line ends in a CR alone, in a CR too. Elsewhere a CR
// stays in its line, a stray for the caller to refuse.
class TextLines {
public:
    explicit TextLines(std::string_view text);
    bool next(std::string_view& line);
    size_t number() const { return number_; }
    // At most this many lines are left, and exactly this many bytes: a
    // bound for reserving room before reading them.
    size_t linesLeft() const;
    size_t bytesLeft() const { return rest_.size(); }

private:
    std::string_view rest_;
    bool crEnds_ = false;
    size_t number_ = 0;
};

// `text` without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

// Whether `text` holds a byte below 0x20 or DEL.
bool hasControlByte(std::string_view text);

// The whole of `text` read as a double by strtod; false unless it all is one.
bool parseNumber(std::string_view text, double& value);

// The shortest text that strtod reads back as the same double.
std::string formatNumber(double value);

#endif
