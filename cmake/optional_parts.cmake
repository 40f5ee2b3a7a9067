# The parts beyond the library and the FMU, each built only where the
# packages it needs are found, so a plain configure never stops for a missing
# one: it says what it skipped and which Debian packages bring it back.
#
#   BRIMGATE_BUILD_RUNNER  brimgate-run and its tests: libzip, libxml2
#   BRIMGATE_BUILD_TESTS   the test suite: GoogleTest (the package test also
#                          needs libzip and libxml2); in a cross build, the
#                          GoogleTest sources, built for the target
#   BRIMGATE_BUILD_BENCH   the benchmark: Google Benchmark
#
# The runner and the benchmark are POSIX programs (dlopen), and Debian has
# no Windows build of libzip, libxml2 or Google Benchmark: a Windows build
# has neither.
#
# Each is AUTO (build where found, the default), ON (build, and stop when a
# package is missing: the presets ask for this, so a developer's or CI's
# suite never shrinks unnoticed) or OFF. Sets <option>_ENABLED.

find_package(PkgConfig QUIET)
# Through pkg-config only: the CMake config in Debian's libzip-dev fails the
# configure outright unless the separate zipcmp, zipmerge and ziptool
# packages are installed too.
if(PKG_CONFIG_FOUND)
  pkg_check_modules(BRIMGATE_LIBZIP QUIET IMPORTED_TARGET libzip)
endif()
find_package(LibXml2 QUIET)
find_package(GTest QUIET)
find_package(benchmark QUIET)

# FMPy, an independent host that tests run (package.host_build, runner_fmpy)
# and bench/sweep_fmpy.py: where the environment variable BRIMGATE_FMPY_DIR
# points, else beside the project. Those tests skip without it, except in CI.
find_path(BRIMGATE_FMPY_DIR fmpy/__init__.py
          PATHS $ENV{BRIMGATE_FMPY_DIR} ${PROJECT_SOURCE_DIR}/../shared/hosts/fmpy/src
          DOC "Directory holding FMPy's Python package (fmpy/)" NO_DEFAULT_PATH)

if(TARGET PkgConfig::BRIMGATE_LIBZIP AND LibXml2_FOUND)
  set(BRIMGATE_ARCHIVE_PACKAGES_FOUND TRUE)
else()
  set(BRIMGATE_ARCHIVE_PACKAGES_FOUND FALSE)
endif()
set(BRIMGATE_ARCHIVE_PACKAGES "libzip and libxml2")
set(BRIMGATE_ARCHIVE_DEBIAN "pkg-config libzip-dev libxml2-dev")
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest is packaged for the target; tests/ builds Debian's sources
  # of it (package googletest).
  set(BRIMGATE_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
      "GoogleTest sources, built in a cross build")
  if(EXISTS ${BRIMGATE_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt)
    set(brimgate_gtest_found TRUE)
  else()
    set(brimgate_gtest_found FALSE)
  endif()
  set(brimgate_gtest_needs "the GoogleTest sources in ${BRIMGATE_GOOGLETEST_SOURCE_DIR}")
  set(brimgate_gtest_debian googletest)
else()
  if(GTest_FOUND AND TARGET GTest::gmock)
    set(brimgate_gtest_found TRUE)
  else()
    set(brimgate_gtest_found FALSE)
  endif()
  set(brimgate_gtest_needs "GoogleTest with GoogleMock")
  set(brimgate_gtest_debian "libgtest-dev libgmock-dev")
endif()

# brimgate_optional_part(<option> <found> <what> <needs> <debian packages>)
function(brimgate_optional_part option found what needs debian)
  set(${option} AUTO CACHE STRING "Build ${what}: AUTO (where ${needs} found), ON or OFF")
  set_property(CACHE ${option} PROPERTY STRINGS AUTO ON OFF)
  set(value "${${option}}")
  string(TOUPPER "${value}" value)
  if(found AND NOT value STREQUAL "AUTO" AND NOT value)
    set(enabled FALSE)
  elseif(found)
    set(enabled TRUE)
  elseif(value STREQUAL "AUTO")
    message(NOTICE "Skipping ${what} (needs ${needs}; Debian: apt-get install ${debian})")
    set(enabled FALSE)
  elseif(value)
    message(FATAL_ERROR "${option}=${${option}} asks for ${what}, which needs ${needs}: "
                        "apt-get install ${debian}, or configure with -D${option}=AUTO")
  else()
    set(enabled FALSE)
  endif()
  set(${option}_ENABLED ${enabled} PARENT_SCOPE)
endfunction()

brimgate_optional_part(BRIMGATE_BUILD_TESTS "${brimgate_gtest_found}"
  "the tests" "${brimgate_gtest_needs}" "${brimgate_gtest_debian}")
if(WIN32)
  foreach(option BRIMGATE_BUILD_RUNNER BRIMGATE_BUILD_BENCH)
    set(${option} AUTO CACHE STRING "Build this part: AUTO, ON or OFF (never on Windows)")
    string(TOUPPER "${${option}}" value)
    if(NOT value STREQUAL "AUTO" AND value)
      message(FATAL_ERROR "${option}=${${option}}: brimgate-run and the benchmark are POSIX "
                          "programs, not built for Windows; configure with -D${option}=OFF")
    endif()
    set(${option}_ENABLED FALSE)
  endforeach()
else()
  brimgate_optional_part(BRIMGATE_BUILD_RUNNER "${BRIMGATE_ARCHIVE_PACKAGES_FOUND}"
    "brimgate-run" "${BRIMGATE_ARCHIVE_PACKAGES}" "${BRIMGATE_ARCHIVE_DEBIAN}")
  brimgate_optional_part(BRIMGATE_BUILD_BENCH "${benchmark_FOUND}"
    "the benchmark" "Google Benchmark" "libbenchmark-dev")
endif()
