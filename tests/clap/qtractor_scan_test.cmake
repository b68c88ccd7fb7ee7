# Runs Qtractor's plug-in scanner on PLUGIN as Qtractor does (the line
# "CLAP:PATH" on its standard input, one description line per plug-in on its
# standard output) and fails unless it lists Orvane with 2 audio inputs, 2
# audio outputs, no MIDI, 6 parameters to set, none only to read, and the
# flag EXT, which Qtractor sets for a plug-in with the state extension.
# SCANNER may be empty or missing: then the test says SKIPPED.
if(NOT SCANNER OR NOT EXISTS "${SCANNER}")
  message("SKIPPED: qtractor_plugin_scan not found (apt-get install qtractor)")
  return()
endif()
set(request "${WORK_DIR}/qtractor-scan-request.txt")
file(WRITE "${request}" "CLAP:${PLUGIN}\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${SCANNER}"
  INPUT_FILE "${request}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qtractor_plugin_scan failed (${status}): ${errors}")
endif()
# CLAP|name|audio in:out|MIDI in:out|parameters in:out|flags|path|index|id
string(REGEX MATCH "CLAP\\|Orvane\\|2:2\\|0:0\\|6:0\\|([A-Z,]*)\\|([^|]*)\\|0\\|" line "${listing}")
if(NOT line)
  message(FATAL_ERROR "Qtractor's scanner did not list Orvane as expected; it wrote:\n${listing}${errors}")
endif()
set(flags "${CMAKE_MATCH_1}")
if(NOT "${CMAKE_MATCH_2}" STREQUAL "${PLUGIN}")
  message(FATAL_ERROR "the scanner listed another path: ${CMAKE_MATCH_2}")
endif()
if(NOT flags MATCHES "(^|,)EXT(,|$)")
  message(FATAL_ERROR "the scanner saw no state (flags '${flags}'): ${line}")
endif()
message("Qtractor lists: ${line}")
