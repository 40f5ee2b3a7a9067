// One shard of a sweep: the table's rows whose index modulo `count` is
// `index`, so that the shards of a job array split the rows between them
// without talking to each other, and each row keeps its index.
#ifndef BRIMGATE_RUNNER_SWEEP_SHARD_H
#define BRIMGATE_RUNNER_SWEEP_SHARD_H

#include <cstddef>
#include <string>

struct Shard {
    size_t index = 0;
    size_t count = 1;  // the whole table is shard 0/1

    // Of a table of `rows` rows: how many the shard holds, and its n-th.
    size_t size(size_t rows) const { return rows > index ? (rows - index - 1) / count + 1 : 0; }
    size_t row(size_t n) const { return index + n * count; }
};

// "I/N" with whole numbers I < N; UsageError, naming the text, otherwise.
Shard parseShard(const std::string& text);

#endif
