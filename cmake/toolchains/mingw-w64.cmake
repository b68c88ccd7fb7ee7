# Shared by the Windows toolchain files: the mingw-w64 cross compilers
# (Debian mingw-w64) of the target triple ORVANE_MINGW_TRIPLE, the POSIX
# thread model. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${ORVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVANE_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ORVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs link the C and C++ runtimes statically too, so that Wine
# needs no MinGW DLLs to run them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ORVANE_WINE wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ORVANE_WINE})
