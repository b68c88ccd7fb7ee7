#include "framework/effect_base.h"
#include "framework/plugin_entry.h"

// The library's one export. A C++ function may not be called `main` and
// return a pointer, so the entry has its own name here and is given the symbol
// name "main": by an assembler label on ELF targets, by the module-definition
// file on Windows.
#if defined(_WIN32)
extern "C" AEffect* VST2_CALL pluginMain(HostCallback host);
#else
extern "C" __attribute__((visibility("default"))) AEffect* pluginMain(HostCallback host) __asm__("main");
#endif

extern "C" AEffect* VST2_CALL pluginMain(HostCallback host) {
    // A host that answers 0 has no interface version we can work with.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    EffectBase* instance = createEffectInstance(host);
    return instance != nullptr ? instance->getRecord() : nullptr;
}
