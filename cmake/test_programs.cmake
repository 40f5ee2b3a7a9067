# How this build's GoogleTest programs are built and run, for every
# directory that has some (tests/, runner/): included before them, where
# GoogleTest is found (cmake/optional_parts.cmake), the packaged one or in
# a cross build its sources. Sets
#   brimgate_test_runs        whether the programs can run here at all
#   brimgate_test_properties  the properties of each of their tests
#   brimgate_discovery_mode   when gtest_discover_tests lists them
#
# A cross build runs its test programs under the emulator of its target
# (cmake/emulator.cmake: wine for Windows, qemu for Linux on ARM), which
# sets CMAKE_CROSSCOMPILING_EMULATOR for the targets made after it, and
# builds GoogleTest from the sources Debian ships (package googletest),
# since none is packaged for the target.
set(brimgate_test_runs ON)
set(brimgate_test_properties "")
set(brimgate_discovery_mode POST_BUILD)
if(CMAKE_CROSSCOMPILING)
  include(${CMAKE_CURRENT_LIST_DIR}/emulator.cmake)
  set(brimgate_test_runs ${BRIMGATE_EMULATOR_FOUND})
  if(BRIMGATE_EMULATOR_FOUND AND BRIMGATE_EMULATOR_FIXTURE)
    set(brimgate_test_properties FIXTURES_REQUIRED ${BRIMGATE_EMULATOR_FIXTURE})
  endif()
  # Listing the tests needs the emulator, so it waits for ctest.
  set(brimgate_discovery_mode PRE_TEST)
  # It names its targets GTest::gtest and so on, as the packaged one does.
  # Without link-time optimisation, which its old policies would only warn
  # about ignoring.
  set(INSTALL_GTEST OFF)
  set(brimgate_ipo ${CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE})
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE OFF)
  add_subdirectory(${BRIMGATE_GOOGLETEST_SOURCE_DIR} googletest EXCLUDE_FROM_ALL SYSTEM)
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_RELEASE ${brimgate_ipo})
  # GCC 12 for aarch64 sees an overlapping copy in its string code inlined
  # into gtest.cc where there is none.
  target_compile_options(gtest PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endif()
include(GoogleTest)

# brimgate_discover_tests(<program>): a test of ctest's for each test of the
# GoogleTest program, where the programs run here. The names only, without
# GoogleTest's print of the parameter or type (bytes and addresses that
# change from run to run, or build paths).
function(brimgate_discover_tests program)
  if(NOT brimgate_test_runs)
    return()
  endif()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE ${brimgate_discovery_mode}
                       NO_PRETTY_VALUES NO_PRETTY_TYPES PROPERTIES ${brimgate_test_properties})
endfunction()
