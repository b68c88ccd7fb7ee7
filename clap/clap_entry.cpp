// The library's one export, `clap_entry`, and the plug-in factory behind it.

#include <cfloat>
#include <cstring>

#include "clap/clap_abi.h"
#include "clap/clap_plugin.h"

// The output is bit-exact only if every float and double operation rounds to
// its own width: SSE2 arithmetic, not the x87 unit's extended precision.
static_assert(FLT_EVAL_METHOD == 0, "floating point must be evaluated in its own width");

namespace {

// Hosts may call init again before deinit (a wrapper and its host in one
// process); only the first init and the last deinit would do work, and
// neither has any to do: instances share nothing.
int initCount = 0;

// [any thread, never concurrently with another call into the library]
bool CLAP_CALL entryInit(const char*) {
    ++initCount;
    return true;
}

// [any thread, never concurrently with another call into the library]
void CLAP_CALL entryDeinit() {
    if (initCount > 0) --initCount;
}

// [any thread]
std::uint32_t CLAP_CALL factoryCount(const clap_plugin_factory*) { return 1; }

// [any thread]
const clap_plugin_descriptor* CLAP_CALL factoryDescriptor(const clap_plugin_factory*,
                                                          std::uint32_t index) {
    return index == 0 ? &orvane_clap::kDescriptor : nullptr;
}

// [any thread]
const clap_plugin* CLAP_CALL factoryCreate(const clap_plugin_factory*, const clap_host* host,
                                           const char* pluginId) {
    // Interface versions below 1.0 were pre-releases with other layouts.
    if (host == nullptr || host->clap_version.major < 1 || pluginId == nullptr ||
        std::strcmp(pluginId, orvane_clap::kPluginId) != 0) {
        return nullptr;
    }
    return orvane_clap::createInstance(host);
}

constexpr clap_plugin_factory kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// [any thread]
const void* CLAP_CALL entryGetFactory(const char* factoryId) {
    if (factoryId != nullptr && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &kFactory;
    return nullptr;
}

}  // namespace

// A const object at namespace scope would have internal linkage in C++:
// `extern "C"` gives it the plain external name hosts look up. Exported by
// the version script on ELF targets, by the module-definition file on Windows.
extern "C" {
#if !defined(_WIN32)
__attribute__((visibility("default")))
#endif
extern const clap_plugin_entry clap_entry;

const clap_plugin_entry clap_entry = {
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    entryInit,
    entryDeinit,
    entryGetFactory,
};
}
