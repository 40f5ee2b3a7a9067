// The rules of CSV text that every table the runner reads or writes keeps:
// the input file and the sweep table (lines, cells, header names, a byte
// order mark), the results and the summary (quoted texts).
#ifndef BRIMGATE_RUNNER_IO_CSV_H
#define BRIMGATE_RUNNER_IO_CSV_H

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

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

// What a line holding a CR that ends no line is refused with.
inline constexpr char strayCarriageReturn[] = "a carriage return inside the line (lines end in LF, CRLF or CR)";

// `text` without the UTF-8 byte order mark that spreadsheets write before it.
std::string_view withoutByteOrderMark(std::string_view text);

// A space or a tab: what a cell may have around it.
inline bool isBlank(char c) { return c == ' ' || c == '\t'; }

// `text` without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

// Whether `text` holds a byte below 0x20 or DEL.
bool hasControlByte(std::string_view text);

// The names of a header, checked as they come.
class HeaderNames {
public:
    void reserve(size_t count) { seen_.reserve(count); }
    // Why `name` cannot head column `column` (from 1), or empty: it is empty,
    // holds a control character or heads a column already. The name must
    // outlive this object.
    std::string refusal(std::string_view name, size_t column);

private:
    std::unordered_set<std::string_view> seen_;
};

// How a quoted text writes its line ends: as they are, or as spaces, for a
// file that is merged line by line (the summaries of a sweep's shards).
enum class LineEnds { Kept, AsSpaces };

// `text` in double quotes after `out`, a quote inside written twice.
void appendQuoted(std::string& out, std::string_view text, LineEnds lineEnds = LineEnds::Kept);

#endif
