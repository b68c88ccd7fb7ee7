/*
 * Opens the built LV2 binary with dlopen and finds its lv2_descriptor entry point, then drives one
 * plugin instance only through that descriptor. The constructor copies the port defaults into the
 * instance's own controls array and connects every control port to it, so a test changes a control
 * by writing that array before a run. Each run reconnects all four audio ports first, so the
 * buffers passed last are the ones the plugin uses. Destruction deactivates and cleans up the
 * handle.
 */
#include "tests/lv2/lv2_test_plugin.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>

#include "lv2/lv2_ports.h"
#include "tests/support/signals.h"

namespace lv2test {

const LV2_Descriptor* descriptor(std::uint32_t index) {
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    // The lambda runs only once, because it initialises a function-local static. If the binary
    // cannot be opened, one failure is recorded and every later call returns null.
    static const DescriptorFunction function = [] {
        void* library = dlopen(ORVANE_LV2_BINARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            ADD_FAILURE() << "cannot open " << ORVANE_LV2_BINARY << ": " << dlerror();
            return DescriptorFunction{nullptr};
        }
        return reinterpret_cast<DescriptorFunction>(dlsym(library, "lv2_descriptor"));
    }();
    return function != nullptr ? function(index) : nullptr;
}

Instance::Instance(double sampleRate) {
    std::memcpy(controls, kPortDefaults, sizeof controls);
    const LV2_Descriptor* plugin = descriptor();
    handle_ = plugin != nullptr ? plugin->instantiate(plugin, sampleRate, "/nonexistent/", nullptr)
                                : nullptr;
    if (handle_ == nullptr) {
        ADD_FAILURE() << "no instance";
        return;
    }
    for (std::uint32_t index = 0; index < flanger::kNumParams; ++index) {
        connect(orvane_lv2::kFirstControl + index, &controls[index]);
    }
    if (plugin->activate != nullptr) plugin->activate(handle_);
}

Instance::~Instance() {
    if (handle_ == nullptr) return;
    const LV2_Descriptor* plugin = descriptor();
    if (plugin->deactivate != nullptr) plugin->deactivate(handle_);
    plugin->cleanup(handle_);
}

void Instance::connect(std::uint32_t port, void* data) {
    descriptor()->connect_port(handle_, port, data);
}

void Instance::run(const Stereo& input, Stereo& output, std::uint32_t frames) {
    connect(orvane_lv2::kInputLeft, const_cast<float*>(input.left.data()));
    connect(orvane_lv2::kInputRight, const_cast<float*>(input.right.data()));
    connect(orvane_lv2::kOutputLeft, output.left.data());
    connect(orvane_lv2::kOutputRight, output.right.data());
    descriptor()->run(handle_, frames);
}

void Instance::run(Stereo& inOut, std::uint32_t frames) { run(inOut, inOut, frames); }

Stereo silence(std::size_t frames) { return Stereo{Signal(frames, 0.0f), Signal(frames, 0.0f)}; }

bool allFinite(const Stereo& signal) {
    return signals::allFinite(signal.left) && signals::allFinite(signal.right);
}

}  // namespace lv2test
