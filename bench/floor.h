// The floor of one co-simulation cycle: what the three calls cost when the
// functions behind them do nothing but the switch's own work on a plain
// record. Compiled apart so that the calls cannot be inlined or folded.
#ifndef BRIMGATE_BENCH_FLOOR_H
#define BRIMGATE_BENCH_FLOOR_H

#include "fmi2_types.h"

struct FloorRecord {
    fmi2Real upperThreshold;
    fmi2Real lowerThreshold;
    fmi2Real level;
    fmi2Boolean switchOutput;
};

// The three calls of a cycle, reached through pointers in both the library's
// case and the floor's, so that both pay the same indirect calls.
struct CycleFunctions {
    fmi2SetRealTYPE* setReal;
    fmi2DoStepTYPE* doStep;
    fmi2GetBooleanTYPE* getBoolean;
};

// The floor's functions take a FloorRecord as their fmi2Component.
CycleFunctions floorFunctions();

#endif
