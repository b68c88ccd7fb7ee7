# `cmake --install` puts the bundle in lib/lv2/Orvane.lv2 under the prefix,
# where lilv finds it with the binary inside it.
# Takes BUILD_DIR, PREFIX, LV2INFO and SPEC_DIR.
include("${CMAKE_CURRENT_LIST_DIR}/../install_into_prefix.cmake")
set(bundle "${PREFIX}/lib/lv2/Orvane.lv2")
foreach(file manifest.ttl orvane.ttl orvane_lv2.so)
  if(NOT EXISTS "${bundle}/${file}")
    message(FATAL_ERROR "${file} was not installed in ${bundle}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env "LV2_PATH=${PREFIX}/lib/lv2:${SPEC_DIR}"
                        ${LV2INFO} urn:orvane:flanger
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
string(FIND "${output}" "Binary:            file://${bundle}/orvane_lv2.so\n" found)
if(NOT status EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "lv2info did not find the installed bundle:\n${output}${errors}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
