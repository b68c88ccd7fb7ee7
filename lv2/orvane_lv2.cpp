// The LV2 plug-in: one descriptor whose instances each hold an EngineDriver
// and read their control ports at every run. The port layout and the
// conversions to engine values are in lv2_ports.h.

#include <lv2/core/lv2.h>

#include <cfloat>
#include <memory>
#include <new>

#include "formats/engine_driver.h"
#include "lv2/lv2_ports.h"

// The output is bit-exact only if every float and double operation rounds to
// its own width (see the build's SSE2 flags on 32-bit x86).
static_assert(FLT_EVAL_METHOD == 0, "floating point must be evaluated in its own width");

namespace {

using orvane_lv2::Port;

struct Instance {
    std::unique_ptr<formats::EngineDriver> driver;
    // Host memory, valid from connect_port until the next connect_port of the
    // same port; null until then. A null control keeps its last value, a
    // null audio buffer is silence in or output dropped.
    const float* audioIn[2] = {nullptr, nullptr};
    float* audioOut[2] = {nullptr, nullptr};
    const float* controls[flanger::kNumParams] = {};
};

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*,
                       const LV2_Feature* const*) {
    std::unique_ptr<formats::EngineDriver> driver = formats::EngineDriver::create(sampleRate);
    if (driver == nullptr) return nullptr;
    auto* instance = new (std::nothrow) Instance;
    if (instance == nullptr) return nullptr;
    instance->driver = std::move(driver);
    return instance;
}

// [audio thread] Stores the pointer; any port number beyond ours is ignored.
void connectPort(LV2_Handle handle, std::uint32_t port, void* data) {
    auto* instance = static_cast<Instance*>(handle);
    switch (port) {
        case orvane_lv2::kInputLeft: instance->audioIn[0] = static_cast<const float*>(data); break;
        case orvane_lv2::kInputRight: instance->audioIn[1] = static_cast<const float*>(data); break;
        case orvane_lv2::kOutputLeft: instance->audioOut[0] = static_cast<float*>(data); break;
        case orvane_lv2::kOutputRight: instance->audioOut[1] = static_cast<float*>(data); break;
        default:
            if (port >= orvane_lv2::kFirstControl && port < orvane_lv2::kNumPorts) {
                instance->controls[port - orvane_lv2::kFirstControl] =
                    static_cast<const float*>(data);
            }
            break;
    }
}

// [main thread] A host re-activates after deactivate to start over: the
// lines empty and the sweep at its start, as in a new instance, with the
// control values kept. Allocates nothing, so it cannot fail.
void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->driver->reset(); }

// [audio thread] Hands the engine the control values that changed since the
// last run, then processes. Allocates, locks and blocks on nothing.
void run(LV2_Handle handle, std::uint32_t sampleCount) {
    auto* instance = static_cast<Instance*>(handle);
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        const float* control = instance->controls[index];
        if (control == nullptr) continue;
        const auto parameter = static_cast<flanger::Parameter>(index);
        instance->driver->setParameter(index, orvane_lv2::toEngineValue(parameter, *control));
    }
    instance->driver->process(instance->audioIn, instance->audioOut, sampleCount);
}

void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

const void* extensionData(const char*) { return nullptr; }

const LV2_Descriptor kDescriptor = {
    orvane_lv2::kPluginUri,
    instantiate,
    connectPort,
    activate,
    run,
    nullptr,  // deactivate: nothing to stop; the next activate starts over
    cleanup,
    extensionData,
};

}  // namespace

// The library's one export: the plug-in at index 0, null after it.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(
    std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
