// The table of a sweep: a header of variable names, then one row per run,
// each cell a start value of that run.
#ifndef BRIMGATE_RUNNER_SWEEP_TABLE_H
#define BRIMGATE_RUNNER_SWEEP_TABLE_H

#include <string>
#include <string_view>
#include <vector>

#include "runner/fmu/model_description.h"
#include "runner/run/settings.h"

// Kept as plain numbers, eight bytes a cell (texts only for String
// columns), since a table may hold 10^5 runs and more.
struct SweepTable {
    std::vector<const ScalarVariable*> variables;  // one per column, in the header's order
    size_t runs = 0;
    std::vector<Number> numbers;     // run i's value of column j at [i * columns + j]
    std::vector<std::string> texts;  // the same for String columns, empty for the others

    // Run `run`'s start values, one per column in the header's order, after
    // those `values` holds already.
    void appendStartValues(size_t run, std::vector<StartValue>& values) const;
};

// The header: names, bare or in double quotes, none empty, none twice. A row:
// as many cells, each bare (spaces around it dropped) or in double quotes
// (a doubled quote inside stands for one). Names and cells follow the rules
// of --start-value, so that a table takes and refuses what the command line
// does. Blank lines are skipped, line ends may be CRLF, and a UTF-8 byte
// order mark is dropped. UsageError naming the file, the line, the run and
// the column for every fault, and for a table without a header or without a
// row; RunError when the file cannot be read.
SweepTable readSweepTable(const std::string& path, const ModelDescription& description);
// The same from the file's bytes; `path` names it in messages.
SweepTable parseSweepTable(std::string_view text, const std::string& path, const ModelDescription& description);

#endif
