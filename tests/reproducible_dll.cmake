# cmake -DSOURCE_DIR= -DBUILD_DIR= -DTOOLCHAIN= -DBUILD_TYPE= -DGENERATOR= -DBUILT=
#       -P reproducible_dll.cmake
# Builds the library from the same sources in another build directory, at
# another depth and with another name, and requires the same bytes as BUILT.
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}/elsewhere -G ${GENERATOR}
          -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DBRIMGATE_BUILD_TESTS=OFF
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD_DIR}/elsewhere failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR}/elsewhere --target brimgate
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${BUILD_DIR}/elsewhere failed:\n${output}")
endif()
file(SHA256 ${BUILT} built)
file(SHA256 ${BUILD_DIR}/elsewhere/brimgate.dll again)
if(NOT built STREQUAL again)
  message(FATAL_ERROR "${BUILT} (${built}) and ${BUILD_DIR}/elsewhere/brimgate.dll "
                      "(${again}) differ")
endif()
message("the same brimgate.dll from two build directories: SHA-256 ${built}")
file(REMOVE_RECURSE ${BUILD_DIR})
