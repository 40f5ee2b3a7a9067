# fmi3/brimgate.fmu's modelDescription.xml and sources/buildDescription.xml
# against the standard's schema, with xmllint, as packed. A copy of each
# broken on purpose must be refused, or the check proves nothing.
#
#   cmake -DFMU=... -DSCHEMA_DIR=... -DXMLLINT=... -DSCRATCH=... -P fmi3_schema_test.cmake
#
# The schema is the standard's and not kept in this tree; without it, or
# without xmllint, the test is skipped, except in CI (CI=true), where a
# skipped check proves nothing.
cmake_minimum_required(VERSION 3.25)

set(missing "")
if(NOT SCHEMA_DIR)
  set(missing "the FMI 3.0 schema was not found (set BRIMGATE_FMI3_SCHEMA_DIR to its directory)")
elseif(NOT XMLLINT)
  set(missing "xmllint was not found (Debian: apt-get install libxml2-utils)")
endif()
if(missing)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${missing}: CI must run this test")
  endif()
  message("${missing}: this test is skipped")
  return()
endif()

file(REMOVE_RECURSE ${SCRATCH})
file(ARCHIVE_EXTRACT INPUT ${FMU} DESTINATION ${SCRATCH}
     PATTERNS modelDescription.xml sources/buildDescription.xml)

# file, schema, a text in the file, what breaks it
set(checks
  "modelDescription.xml|fmi3ModelDescription.xsd|causality=\"input\"|causality=\"inlet\""
  "sources/buildDescription.xml|fmi3BuildDescription.xsd|<SourceFile |<SourceFiles ")
set(failures "")
foreach(check IN LISTS checks)
  string(REPLACE "|" ";" check "${check}")
  list(GET check 0 entry)
  list(GET check 1 schema)
  list(GET check 2 good)
  list(GET check 3 bad)
  set(file ${SCRATCH}/${entry})
  if(NOT EXISTS ${file})
    string(APPEND failures "\n  ${FMU} holds no ${entry}")
    continue()
  endif()
  execute_process(COMMAND ${XMLLINT} --noout --nonet --schema ${SCHEMA_DIR}/${schema} ${file}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(APPEND failures "\n  ${entry} is not valid against ${schema}:\n${output}")
  else()
    message("${entry}: valid against ${SCHEMA_DIR}/${schema}")
  endif()

  file(READ ${file} text)
  string(FIND "${text}" "${good}" at)
  if(at EQUAL -1)
    string(APPEND failures "\n  ${entry} has no ${good} to break")
    continue()
  endif()
  string(REPLACE "${good}" "${bad}" text "${text}")
  file(WRITE ${file}.broken "${text}")
  execute_process(COMMAND ${XMLLINT} --noout --nonet --schema ${SCHEMA_DIR}/${schema}
                          ${file}.broken
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
  if(result EQUAL 0)
    string(APPEND failures "\n  ${schema} accepts ${entry} with ${bad}: the check is broken")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
