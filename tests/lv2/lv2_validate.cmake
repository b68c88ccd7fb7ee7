# Validates the bundle's Turtle files against the installed LV2 vocabulary.
# lv2_validate answers 0 even when it finds errors, so its summary line
# "Found N errors among ..." decides.
file(GLOB ttl_files ${BUNDLE}/*.ttl)
execute_process(COMMAND ${VALIDATE} ${ttl_files} OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "Skipping file [^\n]*\n" "" report "${output}")
if(NOT report MATCHES "Found ([0-9]+) errors")
  message(FATAL_ERROR "lv2_validate printed no summary:\n${report}")
endif()
if(NOT CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "lv2_validate found ${CMAKE_MATCH_1} errors:\n${report}")
endif()
message(STATUS "${report}")
