# Fails unless `nm -D --defined-only LIBRARY` lists exactly one symbol,
# EXPECTED (main unless given).
if(NOT DEFINED EXPECTED)
  set(EXPECTED main)
endif()
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(names "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
if(NOT names STREQUAL EXPECTED)
  message(FATAL_ERROR "${LIBRARY} exports [${names}], expected only ${EXPECTED}")
endif()
