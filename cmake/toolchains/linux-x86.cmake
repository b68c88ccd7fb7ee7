# 32-bit x86 Linux on a 64-bit Debian machine, with the multilib compilers
# (gcc-multilib, g++-multilib). The top-level CMakeLists.txt adds SSE2
# arithmetic (-msse2 -mfpmath=sse) for every 4-byte-pointer target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# A 64-bit kernel runs the 32-bit test programs directly.
set(CMAKE_CROSSCOMPILING_EMULATOR "")
