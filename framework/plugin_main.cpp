#include <cfloat>

#include "framework/effect_base.h"
#include "framework/plugin_entry.h"

// The output is bit-exact only if every float and double operation rounds to
// its own width: SSE2 arithmetic, not the x87 unit's extended precision.
// CMakeLists.txt adds -msse2 -mfpmath=sse on 32-bit x86; this stops a build
// that lost them.
static_assert(FLT_EVAL_METHOD == 0, "floating point must be evaluated in its own width");

// The library's one export. A C++ function may not be called `main` and
// return a pointer, so the entry has its own name here and is given the symbol
// name "main": by an assembler label on ELF targets, by the module-definition
// file on Windows.
#if defined(_WIN32)
extern "C" AEffect* VST2_CALL pluginMain(HostCallback host);
#else
extern "C" __attribute__((visibility("default"))) AEffect* pluginMain(HostCallback host) __asm__(
    "main");
#endif

extern "C" AEffect* VST2_CALL pluginMain(HostCallback host) {
    // A host that answers 0 has no interface version we can work with.
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) {
        return nullptr;
    }
    EffectBase* instance = createEffectInstance(host);
    return instance != nullptr ? instance->getRecord() : nullptr;
}
