// A broken promise of a reader, for its fuzz target: the message, then an
// abort, so that libFuzzer keeps the input.
#ifndef BRIMGATE_FUZZ_READER_CHECK_H
#define BRIMGATE_FUZZ_READER_CHECK_H

#include <cstdio>
#include <cstdlib>

#define READER_CHECK(condition)                                                        \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "\nbroken (%s:%d): %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)

#endif
