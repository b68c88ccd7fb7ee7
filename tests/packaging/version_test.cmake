# The version of project() reaches everything that states one: `orvane
# --version`, the CLAP descriptor, the LV2 description (1.m.p as minor m + 2,
# micro p) and the man page's header.
# Takes VERSION, ORVANE, CLAP, LV2_TTL (may be missing in builds without
# LV2) and MAN_PAGE.
execute_process(COMMAND "${ORVANE}" --version OUTPUT_VARIABLE said RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT said STREQUAL "orvane ${VERSION}\n")
  message(FATAL_ERROR "orvane --version said '${said}' (${status}), not 'orvane ${VERSION}'")
endif()

file(STRINGS "${CLAP}" clap_strings REGEX "^${VERSION}$")
if(NOT clap_strings)
  message(FATAL_ERROR "${CLAP} holds no string '${VERSION}'")
endif()

string(REPLACE "." ";" parts "${VERSION}")
list(GET parts 1 minor)
list(GET parts 2 patch)
math(EXPR lv2_minor "${minor} + 2")
if(EXISTS "${LV2_TTL}")
  file(READ "${LV2_TTL}" turtle)
  string(FIND "${turtle}" "lv2:minorVersion ${lv2_minor} ;\n\tlv2:microVersion ${patch} ;" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${LV2_TTL} does not state version ${lv2_minor}.${patch}")
  endif()
endif()

file(STRINGS "${MAN_PAGE}" header REGEX "^\\.TH ")
if(NOT header MATCHES "\"Orvane ${VERSION}\"")
  message(FATAL_ERROR "the man page's header names another version: ${header}")
endif()
message("version ${VERSION} everywhere (LV2 ${lv2_minor}.${patch})")
