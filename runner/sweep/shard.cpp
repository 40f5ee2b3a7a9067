/*
 * Reads the I/N text of --shard into a Shard, refusing what could not select rows.
 */
#include "runner/sweep/shard.h"

#include <charconv>

#include "runner/io/error.h"

namespace {

// All of `text` as a decimal number without sign or spaces.
bool wholeNumber(std::string_view text, size_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The end check refuses trailing characters, as in "3x" or the second part of "1/2/3"; a
    // number too large for size_t comes back as an error.
    return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

Shard parseShard(const std::string& text) {
    const size_t slash = text.find('/');
    Shard shard;
    const std::string_view whole(text);
    if (slash == std::string::npos || !wholeNumber(whole.substr(0, slash), shard.index) ||
        !wholeNumber(whole.substr(slash + 1), shard.count))
        throw UsageError("--shard '" + text + "' is not I/N with whole numbers I and N");
    // Tested before the index, which would otherwise be blamed for a zero count.
    if (shard.count == 0)
        throw UsageError("--shard '" + text + "': N must be at least 1");
    if (shard.index >= shard.count)
        throw UsageError("--shard '" + text + "': I must be less than N (shards are numbered from 0)");
    return shard;
}
