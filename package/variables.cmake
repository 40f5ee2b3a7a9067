# Reads the model's variable table (model/variables.h) and its identity
# (model/model.h), so that both modelDescription.xml files are written from
# the one table the library is compiled from. Sets, for the caller:
#
#   BRIMGATE_GUID, BRIMGATE_INSTANTIATION_TOKEN   as model.h declares them
#   BRIMGATE_VARIABLES                            the names, in table order
#   BRIMGATE_VARIABLE_<name>_TYPE, _CAUSALITY, _VARIABILITY, _START,
#     _FMI2_REFERENCE, _FMI3_REFERENCE, _DESCRIPTION   each row's fields
#
# A row that does not keep the table's shape stops the configure: a row the
# reader skipped would be a variable the description lacks.
set(brimgate_model_dir ${CMAKE_CURRENT_LIST_DIR}/../model)
cmake_path(NORMAL_PATH brimgate_model_dir)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${brimgate_model_dir}/model.h ${brimgate_model_dir}/variables.h)

# brimgate_read_constant(<name> <variable>): the one line "<name>[] = "{...}";".
function(brimgate_read_constant name variable)
  file(STRINGS ${brimgate_model_dir}/model.h lines REGEX "${name}\\[\\] *= *\"")
  list(LENGTH lines count)
  if(NOT count EQUAL 1 OR NOT lines MATCHES "\"(\\{[0-9a-f-]+\\})\"")
    message(FATAL_ERROR "model/model.h: expected exactly one line "
                        "'${name}[] = \"{...}\";', found ${count}")
  endif()
  string(LENGTH "${CMAKE_MATCH_1}" length)
  if(NOT length EQUAL 38)
    message(FATAL_ERROR "model/model.h: ${name} ${CMAKE_MATCH_1} is not a braced GUID")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
brimgate_read_constant(fmi2Guid BRIMGATE_GUID)
brimgate_read_constant(fmi3InstantiationToken BRIMGATE_INSTANTIATION_TOKEN)

file(READ ${brimgate_model_dir}/variables.h brimgate_table)
if(NOT brimgate_table MATCHES "constexpr Variable variables\\[\\] = {(.*)\n};")
  message(FATAL_ERROR "model/variables.h: no table 'constexpr Variable variables[] = {...};'")
endif()
# A semicolon would split CMake's lists: it stands in disguise until a text
# is taken out of its row.
string(REPLACE ";" "<semicolon>" brimgate_rows_text "${CMAKE_MATCH_1}")
set(brimgate_row_pattern
    "{\"([A-Za-z_][A-Za-z0-9_]*)\", Type::([a-z]+), Causality::([a-z]+), Variability::([a-z]+), ([-+0-9.eE]+), ([0-9]+), ([0-9]+),\n +\"([^\"]*)\"}")
string(REGEX MATCHALL "${brimgate_row_pattern}" brimgate_rows "${brimgate_rows_text}")
# Every opening brace is a row: one the pattern missed is a malformed row.
string(REGEX MATCHALL "{" brimgate_braces "${brimgate_rows_text}")
list(LENGTH brimgate_rows brimgate_row_count)
list(LENGTH brimgate_braces brimgate_brace_count)
if(brimgate_row_count EQUAL 0 OR NOT brimgate_row_count EQUAL brimgate_brace_count)
  message(FATAL_ERROR "model/variables.h: ${brimgate_brace_count} rows, of which "
                      "${brimgate_row_count} have the table's shape")
endif()

set(BRIMGATE_VARIABLES "")
foreach(row IN LISTS brimgate_rows)
  string(REGEX MATCH "${brimgate_row_pattern}" row "${row}")
  set(name ${CMAKE_MATCH_1})
  list(APPEND BRIMGATE_VARIABLES ${name})
  set(BRIMGATE_VARIABLE_${name}_TYPE ${CMAKE_MATCH_2})
  set(BRIMGATE_VARIABLE_${name}_CAUSALITY ${CMAKE_MATCH_3})
  set(BRIMGATE_VARIABLE_${name}_VARIABILITY ${CMAKE_MATCH_4})
  set(BRIMGATE_VARIABLE_${name}_START ${CMAKE_MATCH_5})
  set(BRIMGATE_VARIABLE_${name}_FMI2_REFERENCE ${CMAKE_MATCH_6})
  set(BRIMGATE_VARIABLE_${name}_FMI3_REFERENCE ${CMAKE_MATCH_7})
  string(REPLACE "<semicolon>" ";" BRIMGATE_VARIABLE_${name}_DESCRIPTION "${CMAKE_MATCH_8}")
endforeach()

# brimgate_start_text(<name> <variable>): the start value as a description
# writes it for the variable's type.
function(brimgate_start_text name variable)
  set(type ${BRIMGATE_VARIABLE_${name}_TYPE})
  set(start ${BRIMGATE_VARIABLE_${name}_START})
  if(type STREQUAL "boolean")
    if(start EQUAL 0)
      set(start false)
    else()
      set(start true)
    endif()
  elseif(type STREQUAL "string")
    set(start "")
  endif()
  set(${variable} "${start}" PARENT_SCOPE)
endfunction()

# brimgate_fmi2_variables(<variables> <outputs>): the <ModelVariables> and
# <Outputs> content of the FMI 2.0 description.
function(brimgate_fmi2_variables variables_out outputs_out)
  set(element_real Real)
  set(element_integer Integer)
  set(element_boolean Boolean)
  set(element_string String)
  set(text "")
  set(outputs "")
  set(index 0)
  foreach(name IN LISTS BRIMGATE_VARIABLES)
    math(EXPR index "${index} + 1")
    set(causality ${BRIMGATE_VARIABLE_${name}_CAUSALITY})
    set(initial "")
    if(causality STREQUAL "output")
      set(initial " initial=\"exact\"")
      string(APPEND outputs "\n      <Unknown index=\"${index}\" dependencies=\"\"/>")
    endif()
    brimgate_start_text(${name} start)
    string(APPEND text "
    <!-- index ${index} -->
    <ScalarVariable name=\"${name}\" valueReference=\"${BRIMGATE_VARIABLE_${name}_FMI2_REFERENCE}\" causality=\"${causality}\" variability=\"${BRIMGATE_VARIABLE_${name}_VARIABILITY}\"${initial}
      description=\"${BRIMGATE_VARIABLE_${name}_DESCRIPTION}\">
      <${element_${BRIMGATE_VARIABLE_${name}_TYPE}} start=\"${start}\"/>
    </ScalarVariable>")
  endforeach()
  set(${variables_out} "${text}" PARENT_SCOPE)
  set(${outputs_out} "${outputs}" PARENT_SCOPE)
endfunction()

# brimgate_fmi3_variables(<variables> <outputs>): the <ModelVariables> rows
# after time and the <ModelStructure> outputs of the FMI 3.0 description.
# FMI 3.0 writes a text's start as a <Start> child, not as an attribute.
function(brimgate_fmi3_variables variables_out outputs_out)
  set(element_real Float64)
  set(element_integer Int32)
  set(element_boolean Boolean)
  set(element_string String)
  set(text "")
  set(outputs "")
  foreach(name IN LISTS BRIMGATE_VARIABLES)
    set(type ${BRIMGATE_VARIABLE_${name}_TYPE})
    set(reference ${BRIMGATE_VARIABLE_${name}_FMI3_REFERENCE})
    set(causality ${BRIMGATE_VARIABLE_${name}_CAUSALITY})
    set(initial "")
    if(causality STREQUAL "output")
      set(initial " initial=\"exact\"")
      string(APPEND outputs "\n    <Output valueReference=\"${reference}\" dependencies=\"\"/>")
    endif()
    brimgate_start_text(${name} start)
    set(element ${element_${type}})
    set(head "<${element} name=\"${name}\" valueReference=\"${reference}\" causality=\"${causality}\" variability=\"${BRIMGATE_VARIABLE_${name}_VARIABILITY}\"${initial}")
    set(description "description=\"${BRIMGATE_VARIABLE_${name}_DESCRIPTION}\"")
    if(type STREQUAL "string")
      string(APPEND text "
    ${head}
      ${description}>
      <Start value=\"${start}\"/>
    </${element}>")
    else()
      string(APPEND text "
    ${head} start=\"${start}\"
      ${description}/>")
    endif()
  endforeach()
  set(${variables_out} "${text}" PARENT_SCOPE)
  set(${outputs_out} "${outputs}" PARENT_SCOPE)
endfunction()
