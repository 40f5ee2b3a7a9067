# Cross build for 64-bit Windows with Debian's mingw-w64 compilers. The
# posix-threads variant: the plain win32 one has no std::thread or std::mutex,
# which GoogleTest and the threads test need.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRIMGATE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIMGATE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIMGATE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIMGATE_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw tree only; programs (wine, the
# build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${BRIMGATE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
