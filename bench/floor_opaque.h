// What keeps a floor's functions opaque to their callers, so that the calls
// the floors time stay real calls. noipa keeps GCC from looking into them
// from the call site, even where it could see them. Clang has no such
// attribute (and an unknown one is an error here); noinline is enough for
// it, as the functions' addresses leave their file.
#ifndef BRIMGATE_BENCH_FLOOR_OPAQUE_H
#define BRIMGATE_BENCH_FLOOR_OPAQUE_H

#if defined(__clang__)
#define BRIMGATE_FLOOR_OPAQUE [[gnu::noinline]]
#else
#define BRIMGATE_FLOOR_OPAQUE [[gnu::noinline, gnu::noipa]]
#endif

#endif
