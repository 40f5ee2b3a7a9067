# How the build machine runs the test programs of a cross build: under wine
# for Windows (cmake/wine.cmake), under qemu's user mode for Linux on another
# processor. Included by cmake/test_programs.cmake before any test program
# is made. Sets
# BRIMGATE_EMULATOR_FOUND and, when it is true, CMAKE_CROSSCOMPILING_EMULATOR
# (for the targets made after the include) and BRIMGATE_EMULATOR_FIXTURE: the
# ctest fixture that every test under the emulator requires, whose setup
# fails with the emulator's own messages when it cannot run a program of the
# target at all. An emulator the builder names
# (-DCMAKE_CROSSCOMPILING_EMULATOR=...) is taken as it is, without a fixture.
# Without the emulator, the one test named after it stands for the programs
# that cannot run: skipped on a developer's machine, failed in CI.
set(BRIMGATE_EMULATOR_FIXTURE "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(BRIMGATE_EMULATOR_FOUND TRUE)
  return()
endif()

# brimgate_emulator_missing(<emulator> <the programs it runs> <Debian package>)
function(brimgate_emulator_missing emulator programs debian)
  message(WARNING "${emulator} not found: ${programs} are built but not run "
                  "(Debian: apt-get install ${debian})")
  set(script ${CMAKE_BINARY_DIR}/${emulator}-missing.cmake)
  file(WRITE ${script} "\
if(\"\$ENV{CI}\" STREQUAL \"true\")
  message(FATAL_ERROR \"${emulator} not found: CI must run ${programs}\")
endif()
message(\"${emulator} not found: ${programs} are skipped (Debian: apt-get install ${debian})\")
")
  add_test(NAME ${emulator} COMMAND ${CMAKE_COMMAND} -P ${script})
  set_tests_properties(${emulator} PROPERTIES SKIP_REGULAR_EXPRESSION "are skipped")
endfunction()

set(BRIMGATE_EMULATOR_FIXTURE emulator)
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)
  return()
endif()

# qemu runs each program with the target's loader from the cross
# compiler's tree (the toolchain file's BRIMGATE_TARGET_ROOT), through -L,
# and the library path keeps the C library to that tree too. Without it the
# loader takes Debian's own arm64 C library (libc6:arm64, which
# libzip-dev:arm64 brings) from ld.so.cache, of another build than the
# loader's, and a program that starts a thread never gets past it. This
# machine registers no binfmt handler for the target, so a test program
# that starts another program of the target puts the emulator in front of
# it.
set(brimgate_qemu_name qemu-${CMAKE_SYSTEM_PROCESSOR})
find_program(BRIMGATE_QEMU ${brimgate_qemu_name}
             DOC "qemu's user mode emulator of the target, to run its test programs")
if(NOT BRIMGATE_QEMU)
  set(BRIMGATE_EMULATOR_FOUND FALSE)
  brimgate_emulator_missing(${brimgate_qemu_name}
    "the test programs for Linux on ${CMAKE_SYSTEM_PROCESSOR}" qemu-user)
  return()
endif()
set(BRIMGATE_EMULATOR_FOUND TRUE)
if(NOT BRIMGATE_TARGET_ROOT)
  message(FATAL_ERROR "The toolchain file sets no BRIMGATE_TARGET_ROOT, the tree of the "
                      "target's C library that qemu is to run the programs with")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRIMGATE_QEMU} -L ${BRIMGATE_TARGET_ROOT}
    -E LD_LIBRARY_PATH=${BRIMGATE_TARGET_ROOT}/lib)

# The setup of the fixture: a program of the target that starts a thread,
# under the emulator with a time limit, so that an emulator that cannot run
# the suite says so once, and why, instead of every test timing out.
add_executable(emulator_check ${PROJECT_SOURCE_DIR}/tests/emulator_check.cpp)
target_link_libraries(emulator_check PRIVATE brimgate_warnings)
add_test(NAME ${brimgate_qemu_name}.start
         COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                 -DPROGRAM=$<TARGET_FILE:emulator_check>
                 -P ${CMAKE_CURRENT_LIST_DIR}/emulator_check.cmake)
set_tests_properties(${brimgate_qemu_name}.start PROPERTIES
                     FIXTURES_SETUP ${BRIMGATE_EMULATOR_FIXTURE})
