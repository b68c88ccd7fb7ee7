# Windows x86, cross-compiled with mingw-w64; tests run under Wine. SSE2
# arithmetic comes from the top-level CMakeLists for 32-bit targets.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ORVANE_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
