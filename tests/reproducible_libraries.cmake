# cmake -DSOURCE_DIR= -DBUILD_DIR= -DTOOLCHAIN= -DBUILD_TYPE= -DGENERATOR= -DBUILT=
#       -DBUILT_FMI3= -P reproducible_libraries.cmake
# Builds both libraries from the same sources in another build directory, at
# another depth and with another name, and requires the same bytes as BUILT
# (brimgate.dll or brimgate.so) and BUILT_FMI3 (the one in fmi3/), which the
# archives pack.
set(BUILT_FILES ${BUILT} ${BUILT_FMI3})
cmake_path(GET BUILT FILENAME name)
set(NAMES ${name} fmi3/${name})
file(REMOVE_RECURSE ${BUILD_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BUILD_DIR}/elsewhere -G ${GENERATOR}
          -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DBRIMGATE_BUILD_TESTS=OFF -DBRIMGATE_BUILD_RUNNER=OFF -DBRIMGATE_BUILD_BENCH=OFF
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring ${BUILD_DIR}/elsewhere failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR}/elsewhere --target brimgate brimgate_fmi3
  OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building ${BUILD_DIR}/elsewhere failed:\n${output}")
endif()
foreach(built name IN ZIP_LISTS BUILT_FILES NAMES)
  set(again ${BUILD_DIR}/elsewhere/${name})
  file(SHA256 ${built} built_hash)
  file(SHA256 ${again} again_hash)
  if(NOT built_hash STREQUAL again_hash)
    message(FATAL_ERROR "${built} (${built_hash}) and ${again} (${again_hash}) differ")
  endif()
  message("the same ${name} from two build directories: SHA-256 ${built_hash}")
endforeach()
file(REMOVE_RECURSE ${BUILD_DIR})
