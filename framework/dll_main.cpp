// The library's load hook on Windows. The loader calls it when a process or
// thread attaches to or detaches from the library; the plug-in keeps no
// per-process or per-thread state, so every notification succeeds and
// nothing else happens here (which also keeps it clear of the loader lock's
// restrictions).

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
