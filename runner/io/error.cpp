/*
 * Cuts the text first and escapes it afterwards, so the limit counts bytes of the input and the
 * result can be longer: a line feed becomes the four characters \x0a.
 */
#include "runner/io/error.h"

std::string printable(std::string_view text, std::size_t limit) {
    static const char hex[] = "0123456789abcdef";
    const bool cut = text.size() > limit;
    // text[limit] is the first byte dropped; while it is a continuation byte, the cut moves back.
    if (cut) {
        // Not in the middle of a UTF-8 sequence.
        while (limit > 0 && (static_cast<unsigned char>(text[limit]) & 0xc0) == 0x80)
            --limit;
        text = text.substr(0, limit);
    }
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            result += "\\x";
            result += hex[byte >> 4];
            result += hex[byte & 15];
        } else {
            result += c;
        }
    }
    return cut ? result + "..." : result;
}
