// The LV2 plug-in: one descriptor whose instances each hold an EngineDriver
// and read their control ports at every run, converting a control only when
// its value changed. The port layout and the conversions to engine values are
// in lv2_ports.h.

#include <lv2/core/lv2.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "formats/engine_driver.h"
#include "lv2/lv2_ports.h"

// The output is bit-exact only if every float and double operation rounds to
// its own width (see the build's SSE2 flags on 32-bit x86).
static_assert(FLT_EVAL_METHOD == 0, "floating point must be evaluated in its own width");

namespace {

using orvane_lv2::Port;

std::uint32_t bitsOf(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

struct Instance {
    Instance() {
        for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
            taken[i] = std::numeric_limits<float>::quiet_NaN();
            controls[i] = &taken[i];
        }
    }

    std::unique_ptr<formats::EngineDriver> driver;
    // Host memory, valid from connect_port until the next connect_port of the
    // same port; null until then. A null audio buffer is silence in or output
    // dropped.
    const float* audioIn[2] = {nullptr, nullptr};
    float* audioOut[2] = {nullptr, nullptr};
    bool audioConnected = false;  // none of the four is null
    // Each control's value as last handed to the driver (bit for bit, before
    // the conversion; NaN until the first run, which a NaN at the port
    // matches harmlessly: the driver ignores NaN anyway).
    float taken[flanger::kNumParams];
    // The host's memory of each control, or its own `taken` entry while the
    // host has connected none (or null): such a control never reads as
    // changed and keeps its last value.
    const float* controls[flanger::kNumParams];
    // The six controls' memory when the host put them side by side in port
    // order (as hosts that keep one array of port values do) and connected
    // all four audio ports, else null: the run that finds it set and no
    // control changed goes straight to the driver.
    const float* controlBlock = nullptr;
};

// Whether some control's bits differ from those last taken: each read once,
// without a branch per control. [audio thread]
bool controlsChanged(const Instance& instance) {
    std::uint32_t differ = 0;
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        differ |= bitsOf(*instance.controls[i]) ^ bitsOf(instance.taken[i]);
    }
    return differ != 0;
}

// Converts the controls whose bits changed and hands them to the driver; the
// others were handed before, and handing them again would change nothing.
// [audio thread]
void takeControls(Instance& instance) {
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        const float value = *instance.controls[index];
        if (bitsOf(value) == bitsOf(instance.taken[index])) continue;
        instance.taken[index] = value;
        const auto parameter = static_cast<flanger::Parameter>(index);
        instance.driver->setParameter(index, orvane_lv2::toEngineValue(parameter, value));
    }
}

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
                const std::uint32_t index = port - orvane_lv2::kFirstControl;
                instance->controls[index] =
                    data != nullptr ? static_cast<const float*>(data) : &instance->taken[index];
            }
            break;
    }
    instance->audioConnected = instance->audioIn[0] != nullptr && instance->audioIn[1] != nullptr &&
                               instance->audioOut[0] != nullptr && instance->audioOut[1] != nullptr;
    // Compared as addresses: the six may be separate objects of the host's.
    const auto first = reinterpret_cast<std::uintptr_t>(instance->controls[0]);
    instance->controlBlock = instance->audioConnected ? instance->controls[0] : nullptr;
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        if (reinterpret_cast<std::uintptr_t>(instance->controls[i]) != first + i * sizeof(float) ||
            instance->controls[i] == &instance->taken[i]) {
            instance->controlBlock = nullptr;
        }
    }
}

// [main thread] A host re-activates after deactivate to start over: the
// lines empty and the sweep at its start, as in a new instance, with the
// control values kept. Allocates nothing, so it cannot fail.
void activate(LV2_Handle handle) { static_cast<Instance*>(handle)->driver->reset(); }

// [audio thread] Hands the engine the control values that changed since the
// last run, then processes. Allocates, locks and blocks on nothing.
void process(Instance& instance, std::uint32_t sampleCount) {
    instance.driver->processConnected(instance.audioIn, instance.audioOut, sampleCount,
                                      instance.audioConnected);
}

// run after a control changed: out of line, so that a run with none changed
// saves no registers.
__attribute__((noinline)) void takeControlsAndProcess(Instance& instance,
                                                      std::uint32_t sampleCount) {
    takeControls(instance);
    process(instance, sampleCount);
}

void run(LV2_Handle handle, std::uint32_t sampleCount) {
    auto* instance = static_cast<Instance*>(handle);
    // The common case, a few instructions: the six controls compared at once.
    const float* block = instance->controlBlock;
    if (__builtin_expect(block != nullptr, 1) &&
        std::memcmp(block, instance->taken, sizeof instance->taken) == 0) {
        instance->driver->processConnected(instance->audioIn, instance->audioOut, sampleCount,
                                           true);
        return;
    }
    if (controlsChanged(*instance)) {
        takeControlsAndProcess(*instance, sampleCount);
        return;
    }
    process(*instance, sampleCount);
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
