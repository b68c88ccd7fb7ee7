# Windows x86 with the mingw-w64 cross compilers (Debian mingw-w64),
# the POSIX thread model. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs link the C and C++ runtimes statically too, so that Wine
# needs no MinGW DLLs to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ORVANE_WINE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_WINE})
