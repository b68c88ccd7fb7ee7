/*
 * Finds and opens the plug-in under test. testedPlugin chooses an environment override or the
 * built path, openPluginExport loads that library and looks up a named export, and openPluginEntry
 * converts the address of `main` into the entry function type.
 */
#include "tests/support/plugin_loader.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace testhost {

const char* testedPlugin(const char* variable, const char* built) {
    const char* named = std::getenv(variable);
    // A variable that is set but empty counts as unset.
    return named != nullptr && *named != '\0' ? named : built;
}

void* openPluginExport(const char* path, const char* name, std::string& error) {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path);
    if (library == nullptr) {
        error = std::string("cannot load ") + path + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
    // GetProcAddress answers a generic function pointer; callers convert it
    // back to the export's own type.
    void* found = reinterpret_cast<void*>(GetProcAddress(library, name));
#else
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
    // reason; RTLD_LOCAL keeps the plug-in's symbols out of lookups for libraries loaded later.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        error = std::string("cannot load ") + path + ": " + dlerror();
        return nullptr;
    }
    void* found = dlsym(library, name);
#endif
    if (found == nullptr) error = std::string("no export \"") + name + "\" in " + path;
    return found;
}

PluginEntryProc openPluginEntry(const char* path, std::string& error) {
    void* found = openPluginExport(path, "main", error);
    if (found == nullptr) return nullptr;
    PluginEntryProc entry;
    // The bits are copied rather than cast, because C++ only conditionally supports converting an
    // object pointer to a function pointer.
    std::memcpy(&entry, &found, sizeof entry);
    return entry;
}

}  // namespace testhost
