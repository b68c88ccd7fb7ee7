# `cmake --install` puts orvane in bin/, Orvane.so in lib/vst/ and
# Orvane.clap in lib/clap/, and the installed orvane finds the installed
# plug-in by itself.
# Takes BUILD_DIR and PREFIX.
include("${CMAKE_CURRENT_LIST_DIR}/../install_into_prefix.cmake")
foreach(file bin/orvane lib/vst/Orvane.so lib/clap/Orvane.clap)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} was not installed under ${PREFIX}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/orvane" info
  OUTPUT_VARIABLE output RESULT_VARIABLE status)
file(REAL_PATH "${PREFIX}/lib/vst/Orvane.so" plugin)
string(FIND "${output}" "Plug-in        ${plugin}\n" found)
if(NOT status EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "the installed orvane did not use ${plugin}:\n${output}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
