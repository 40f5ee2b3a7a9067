# cmake -DEMULATOR=<emulator and its arguments> -DPROGRAM=<program> -P emulator_check.cmake
#
# The setup of the fixture of the tests under an emulator (cmake/emulator.cmake):
# PROGRAM, a program of the target that starts a thread, must run to its
# end under EMULATOR within a time that any working emulator keeps to.
set(limit 60)
execute_process(COMMAND ${EMULATOR} ${PROGRAM}
                TIMEOUT ${limit} RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE ";" " " command "${EMULATOR} ${PROGRAM}")
if(NOT result STREQUAL "0")
  message(FATAL_ERROR "${command} did not run the target's program that starts a thread "
                      "(${result}; a time limit of ${limit} s). What it said:\n${output}")
endif()
message("${command}: ${output}")
