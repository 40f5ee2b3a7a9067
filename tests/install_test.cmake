# cmake --install into a fresh prefix puts each deliverable where users look:
# the FMI 2.0 FMU under share/brimgate/ and the FMI 3.0 one under
# share/brimgate/fmi3/, the library under lib/, brimgate-run under bin/,
# each the very file the build made.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -DFMU=... -DFMI3_FMU=... -DLIBRARY=... [-DRUNNER=...]
#         -DLIBDIR=... -DBINDIR=... -DDATADIR=... -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}):\n${output}")
endif()

set(expected ${DATADIR}/brimgate/brimgate.fmu=${FMU}
             ${DATADIR}/brimgate/fmi3/brimgate.fmu=${FMI3_FMU})
cmake_path(GET LIBRARY FILENAME library_name)
list(APPEND expected ${LIBDIR}/${library_name}=${LIBRARY})
if(RUNNER)
  cmake_path(GET RUNNER FILENAME runner_name)
  list(APPEND expected ${BINDIR}/${runner_name}=${RUNNER})
endif()
set(failures "")
foreach(pair IN LISTS expected)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 installed)
  list(GET pair 1 built)
  if(NOT EXISTS ${PREFIX}/${installed})
    string(APPEND failures "\n  ${installed} is not installed")
  else()
    file(SHA256 ${PREFIX}/${installed} installed_hash)
    file(SHA256 ${built} built_hash)
    if(NOT installed_hash STREQUAL built_hash)
      string(APPEND failures "\n  ${installed} is not the built ${built}")
    endif()
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Installed into ${PREFIX}:${failures}\n${output}")
endif()
message(STATUS "Installed into ${PREFIX}:\n${output}")
