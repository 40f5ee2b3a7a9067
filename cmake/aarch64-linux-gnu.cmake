# Cross build for Linux on 64-bit ARM with Debian's cross compiler
# (g++-aarch64-linux-gnu). Its test programs run under qemu's user mode
# (cmake/emulator.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(BRIMGATE_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${BRIMGATE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRIMGATE_CROSS_TRIPLET}-g++)
# The cross compiler's own tree of the target: its C library, loader and
# C++ runtime (libc6-arm64-cross, libstdc++6-arm64-cross), which the
# programs are linked against and run with.
set(BRIMGATE_TARGET_ROOT /usr/${BRIMGATE_CROSS_TRIPLET})

# Debian's packages built for the target (libzip-dev:arm64,
# libxml2-dev:arm64) sit in the multiarch folders beside the build
# machine's, whose libraries and pkg-config files must never be taken.
set(CMAKE_LIBRARY_ARCHITECTURE ${BRIMGATE_CROSS_TRIPLET})
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${BRIMGATE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})
