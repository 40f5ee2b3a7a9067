// The table of a sweep: a header of variable names, then one row per run,
// each cell a start value of that run.
#ifndef BRIMGATE_RUNNER_SWEEP_TABLE_H
#define BRIMGATE_RUNNER_SWEEP_TABLE_H

#include <functional>
#include <string>
#include <vector>

#include "model_description.h"
#include "simulation.h"

// How a name and a text become a start value: the rules of --start-value,
// so that a table accepts and refuses exactly what the command line does.
// Each throws a RunError whose text is the reason alone ("the FMU has no
// variable 'x'"), which the table prefixes with where it found it.
struct StartValueRules {
    std::function<const ScalarVariable&(const std::string& name)> variable;
    std::function<StartValue(const ScalarVariable& variable, const std::string& text)> value;
};

struct SweepTable {
    std::vector<const ScalarVariable*> variables;  // one per column, in the header's order
    std::vector<std::vector<StartValue>> runs;     // runs[i][j]: run i's value of column j
};

// The header: names, bare or in double quotes, none empty, none twice. A row:
// as many cells, each bare (spaces around it dropped) or in double quotes
// (a doubled quote inside stands for one), read by `rules`. Blank lines are
// skipped, and line ends may be CRLF. RunError naming the file, the line,
// the run and the column for every fault, and for a table without a header
// or without a row.
SweepTable readSweepTable(const std::string& path, const StartValueRules& rules);

#endif
