# `cmake --install` puts the bundle in lib/vst3/Orvane.vst3 under the prefix,
# with the module in each folder named in FOLDERS (a ;-list).
# Takes BUILD_DIR, PREFIX and FOLDERS.
include("${CMAKE_CURRENT_LIST_DIR}/../install_into_prefix.cmake")
set(bundle "${PREFIX}/lib/vst3/Orvane.vst3")
foreach(folder IN LISTS FOLDERS)
  if(NOT EXISTS "${bundle}/Contents/${folder}/Orvane.so")
    message(FATAL_ERROR "Orvane.so was not installed in ${bundle}/Contents/${folder}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
