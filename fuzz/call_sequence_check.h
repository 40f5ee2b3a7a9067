// The call-sequence fuzzers' broken invariants: the message, the operations
// of the program so far, then an abort so that libFuzzer keeps the input.
#ifndef BRIMGATE_FUZZ_CALL_SEQUENCE_CHECK_H
#define BRIMGATE_FUZZ_CALL_SEQUENCE_CHECK_H

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// The operations run so far on this input, one line each.
inline std::vector<std::string> trail;

[[noreturn]] inline void fail(int line, const char* condition, const std::string& detail) {
    std::fprintf(stderr, "\ninvariant broken (fuzz line %d): %s\n  %s\nprogram:\n", line, condition,
                 detail.c_str());
    for (const std::string& step : trail)
        std::fprintf(stderr, "  %s\n", step.c_str());
    std::abort();
}

#define CHECK(condition, detail)                  \
    do {                                          \
        if (!(condition))                         \
            fail(__LINE__, #condition, (detail)); \
    } while (0)

#endif
