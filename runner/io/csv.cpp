/*
 * Cuts CSV text into lines and checks, trims or quotes its pieces. Lines and trimmed cells are
 * views into the caller's text, which must outlive them. TextLines settles from the first line end
 * whether a lone CR ends lines, and each next() then moves rest_ past one line and counts it.
 */
#include "runner/io/csv.h"

#include <algorithm>

#include "runner/io/error.h"

namespace {

// The offset of the first line end in `text`, or npos. Loops rather than
// find_first_of and its kin, which call memchr for every byte they pass; the
// readers pass every byte of the file.
size_t lineEnd(std::string_view text, bool crEnds) {
    if (!crEnds)
        return text.find('\n');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r')
            return i;
    return std::string_view::npos;
}

}  // namespace

TextLines::TextLines(std::string_view text) : rest_(text) {
    const size_t end = lineEnd(text, true);
    // "a\rb" sets this and "a\r\nb" does not; a CR that is the text's last byte counts as alone.
    crEnds_ = end != std::string_view::npos && text[end] == '\r' && (end + 1 == text.size() || text[end + 1] != '\n');
}

bool TextLines::next(std::string_view& line) {
    if (rest_.empty())
        return false;
    const size_t end = lineEnd(rest_, crEnds_);
    line = rest_.substr(0, end);
    // A last line without a line end is still returned, while a line end at the very end starts no
    // further line.
    if (end == std::string_view::npos) {
        rest_ = {};
    } else {
        // Matters when CRs end lines, as the search then stops at the CR of a CRLF. Taking one
        // byte would leave the LF to count as an empty line and shift the numbers after it.
        const bool crlf = rest_[end] == '\r' && end + 1 < rest_.size() && rest_[end + 1] == '\n';
        rest_.remove_prefix(end + (crlf ? 2 : 1));
    }
    // Removes the CR of a CRLF found by its LF. Just one goes, so "a\r\r\n" keeps a stray CR.
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    ++number_;
    return true;
}

size_t TextLines::linesLeft() const {
    const auto ends = [this](char c) { return static_cast<size_t>(std::count(rest_.begin(), rest_.end(), c)); };
    // A CRLF counts twice when CRs end lines, and a final line end adds one too many, hence a
    // bound and not a count.
    return ends('\n') + (crEnds_ ? ends('\r') : 0) + 1;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    static constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix(byteOrderMark.size());
    return text;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool hasControlByte(std::string_view text) {
    // Without the cast, a signed char would make UTF-8 bytes from 0x80 up negative and so below
    // 0x20.
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::string HeaderNames::refusal(std::string_view name, size_t column) {
    if (name.empty())
        return "column " + std::to_string(column) + " has no name";
    if (hasControlByte(name))
        return "the name of column " + std::to_string(column) + ", '" + printable(name, 40) +
               "', holds a control character";
    if (!seen_.insert(name).second)
        return "the column '" + printable(name) + "' appears twice";
    return {};
}

void appendQuoted(std::string& out, std::string_view text, LineEnds lineEnds) {
    out += '"';
    for (const char c : text) {
        if (c == '"')
            out += '"';
        // Replaces byte for byte, so a CRLF becomes two spaces.
        out += lineEnds == LineEnds::AsSpaces && (c == '\n' || c == '\r') ? ' ' : c;
    }
    out += '"';
}
