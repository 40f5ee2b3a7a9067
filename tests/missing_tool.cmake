# Stands for a test whose tool (-DTOOL=) was not found at configure time:
# skipped on a developer's machine, failed in CI, where a skipped check
# proves nothing.
if("$ENV{CI}" STREQUAL "true")
  message(FATAL_ERROR "${TOOL} not found: CI must run this test")
endif()
message("${TOOL} not found: this test is skipped")
