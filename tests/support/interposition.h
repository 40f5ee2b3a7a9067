// The scaffolding of the interposition tests of both layers: a program that
// defines functions named like a library's own and puts them in the global
// scope (it is linked with its symbols there, or on Windows with them in its
// export table), where the library must not pick them up.
#ifndef BRIMGATE_TESTS_INTERPOSITION_H
#define BRIMGATE_TESTS_INTERPOSITION_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dynamic_library.h"

// What the program exports beyond what ELF puts in the global scope anyway.
#ifdef _WIN32
#define HOST_EXPORT __declspec(dllexport)
#else
#define HOST_EXPORT
#endif

// Each of the host's functions notes its name here when it is entered.
inline std::vector<std::string> hostCalls;

// One of the host's functions, by the name the loader knows it.
struct HostDefinition {
    const char* name;
    void* address;
};

// Without this an interposition test would prove nothing: a lookup by name
// in the program (its global scope; on Windows its export table) finds the
// host's definitions.
inline void expectInTheGlobalScope(const std::vector<HostDefinition>& definitions) {
    for (const HostDefinition& d : definitions)
        EXPECT_EQ(findInProgram(d.name), d.address) << d.name;
}

#endif
