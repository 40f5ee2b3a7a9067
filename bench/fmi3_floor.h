// The floor of one FMI 3.0 co-simulation cycle: what the three calls cost
// when the functions behind them do nothing but the switch's own work on a
// plain record, and write the outputs fmi3DoStep must give. Compiled apart
// so that the calls cannot be inlined or folded.
#ifndef BRIMGATE_BENCH_FMI3_FLOOR_H
#define BRIMGATE_BENCH_FMI3_FLOOR_H

#include "fmi3_types.h"

struct Fmi3FloorRecord {
    fmi3Float64 upperThreshold;
    fmi3Float64 lowerThreshold;
    fmi3Float64 level;
    fmi3Boolean switchOutput;
};

// The three calls of a cycle, reached through pointers in both the library's
// case and the floor's, so that both pay the same indirect calls.
struct Fmi3CycleFunctions {
    fmi3SetFloat64TYPE* setFloat64;
    fmi3DoStepTYPE* doStep;
    fmi3GetBooleanTYPE* getBoolean;
};

// The floor's functions take an Fmi3FloorRecord as their fmi3Instance.
Fmi3CycleFunctions fmi3FloorFunctions();

#endif
