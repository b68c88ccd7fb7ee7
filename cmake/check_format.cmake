# Fails when a tracked C or C++ source differs from what clang-format makes of
# it with the repository's .clang-format, and names those files.
#
#   cmake -DSOURCE_DIR=<repository> -P cmake/check_format.cmake
#
# Only clang-format 14 is used (Debian 12's): other versions lay out the same
# configuration differently, so with none of version 14 present the check
# prints a line starting "Skipped:" and passes, which CTest reports as skipped.
# To fix what it finds: clang-format -i $(git ls-files '*.cpp' '*.h' '*.c')

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository> -P check_format.cmake")
endif()

set(required_major 14)
find_program(CLANG_FORMAT NAMES clang-format-${required_major} clang-format)
if(NOT CLANG_FORMAT)
  message("Skipped: clang-format not found (install clang-format ${required_major}: "
          "scripts/install-deps.sh --all)")
  return()
endif()
execute_process(COMMAND ${CLANG_FORMAT} --version
                OUTPUT_VARIABLE version_text OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REGEX MATCH "version ([0-9]+)" version_match "${version_text}")
if(NOT CMAKE_MATCH_1 STREQUAL "${required_major}")
  message("Skipped: ${CLANG_FORMAT} is '${version_text}'; the layout is checked with "
          "clang-format ${required_major} only")
  return()
endif()

# The tracked sources, as git lists them; in a tree that is not a checkout,
# every source outside build folders.
find_program(GIT NAMES git)
set(files "")
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} ls-files -- *.cpp *.h *.c
                  RESULT_VARIABLE git_result OUTPUT_VARIABLE listed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(git_result EQUAL 0)
    string(REPLACE "\n" ";" files "${listed}")
  endif()
endif()
if(NOT files)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.c)
  list(FILTER files EXCLUDE REGEX "^build")
endif()
list(LENGTH files file_count)
if(file_count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
endif()

# One clang-format run for all files; each difference is reported as
# "file:line:column: error: code should be clang-formatted".
execute_process(COMMAND ${CLANG_FORMAT} --style=file --dry-run --Werror ${files}
                WORKING_DIRECTORY ${SOURCE_DIR}
                RESULT_VARIABLE format_result OUTPUT_VARIABLE out ERROR_VARIABLE report)
if(format_result EQUAL 0)
  message("${file_count} files follow .clang-format")
  return()
endif()

string(REGEX MATCHALL "[^\n]+:[0-9]+:[0-9]+: error: code should be clang-formatted" places "${report}")
if(NOT places)
  message(FATAL_ERROR "clang-format failed (${format_result}):\n${report}")
endif()
set(unformatted "")
foreach(place IN LISTS places)
  string(REGEX REPLACE ":[0-9]+:[0-9]+: error: .*" "" file "${place}")
  list(APPEND unformatted "${file}")
endforeach()
list(REMOVE_DUPLICATES unformatted)
list(LENGTH unformatted unformatted_count)
list(JOIN unformatted "\n  " listing)
message(FATAL_ERROR "${unformatted_count} of ${file_count} files differ from what clang-format "
                    "makes of them:\n  ${listing}\n"
                    "Fix with: clang-format -i $(git ls-files '*.cpp' '*.h' '*.c')")
