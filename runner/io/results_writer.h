// The results as CSV, written as the rows come: "time" and every output,
// names in double quotes, booleans as 0 and 1, numbers in the shortest form
// that reads back as the same double, texts in double quotes.
#ifndef BRIMGATE_RUNNER_IO_RESULTS_WRITER_H
#define BRIMGATE_RUNNER_IO_RESULTS_WRITER_H

#include <string>
#include <vector>

#include "runner/io/numbers.h"
#include "runner/run/results.h"

class CsvWriter : public RowSink {
public:
    // Writes to the open descriptor `fd`, which `destination` names in
    // messages ("'out.csv'", "standard output"); RunError when a write fails.
    CsvWriter(int fd, std::string destination);

    void begin(std::span<const ScalarVariable* const> outputs) override;
    void row(const ResultsRow& row) override;
    void flush() override;
    void finish() override { flush(); }

private:
    // Room for `size` more characters, writing out what is held if needed.
    char* room(size_t size);

    int fd_;
    std::string destination_;
    std::vector<ValueKind> kinds_;  // of each output
    std::vector<char> buffer_;
    size_t used_ = 0;
};

#endif
