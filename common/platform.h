// What the library asks of the compiler and the platform beyond standard
// C++14, each behind a macro that other compilers get a plain form of: how
// a name leaves the library, which names stay inside it, and hints for the
// optimiser. The sources keep their promises with these alone, whatever
// flags a host compiles them with.
#ifndef BRIMGATE_PLATFORM_H
#define BRIMGATE_PLATFORM_H

// The one way a name leaves the library.
#if defined(_WIN32)
#define BRIMGATE_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#define BRIMGATE_EXPORT __attribute__((visibility("default")))
#else
#define BRIMGATE_EXPORT
#endif

// Every declaration between the two is hidden, unless marked for export:
// each header of the library wraps its declarations in them, and every name
// a source file defines besides has internal linkage. A DLL exports only
// what is marked anyway.
#if defined(__GNUC__) && !defined(_WIN32)
#define BRIMGATE_HIDDEN_BEGIN _Pragma("GCC visibility push(hidden)")
#define BRIMGATE_HIDDEN_END _Pragma("GCC visibility pop")
#else
#define BRIMGATE_HIDDEN_BEGIN
#define BRIMGATE_HIDDEN_END
#endif

// Refusals are rare: out of line and out of the way of the accepted path.
#if defined(__GNUC__)
#define BRIMGATE_COLD __attribute__((cold))
#define BRIMGATE_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define BRIMGATE_COLD
#define BRIMGATE_NOINLINE __declspec(noinline)
#else
#define BRIMGATE_COLD
#define BRIMGATE_NOINLINE
#endif

#endif
