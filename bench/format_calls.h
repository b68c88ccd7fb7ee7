// One instance of each plug-in format built from the engine, loaded as its
// hosts load it, behind one shape: `format(frames)` processes the first
// `frames` frames of host buffers set up once. Hosts keep their buffers, port
// connections and process records from call to call, so each call here does
// what a host's call does and nothing more: the rows of the per-call
// benchmark differ only in what the format's own call costs.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clap/clap_abi.h"
#include "framework/vst2_abi.h"
#include "tests/support/plugin_loader.h"
#include "tests/support/signals.h"

#include "tests/vst3/vst3_test_host.h"

#if defined(ORVANE_LV2_BINARY_PATH)
#include <lv2/core/lv2.h>

#include "lv2/lv2_ports.h"
#endif

namespace formatcalls {

// The longest call the benchmarks make.
constexpr std::uint32_t kMaxFrames = 4096;

// Two channels of noise in and two channels out, kMaxFrames long.
struct HostBuffers {
    HostBuffers()
        : in{signals::noise(kMaxFrames, 1), signals::noise(kMaxFrames, 2)},
          out{std::vector<float>(kMaxFrames), std::vector<float>(kMaxFrames)},
          inputs{in[0].data(), in[1].data()},
          outputs{out[0].data(), out[1].data()} {}
    std::vector<float> in[2];
    std::vector<float> out[2];
    float* inputs[2];
    float* outputs[2];
};

inline void* openExport(const char* path, const char* name) {
    std::string error;
    void* found = testhost::openPluginExport(path, name, error);
    if (found == nullptr) std::fprintf(stderr, "%s\n", error.c_str());
    return found;
}

// The VST 2 library: processReplacing through the record.
class Vst2Call {
   public:
    explicit Vst2Call(HostBuffers& buffers) : buffers(buffers) {
        auto entry = reinterpret_cast<PluginEntryProc>(openExport(ORVANE_PLUGIN_PATH, "main"));
        effect = entry != nullptr ? entry(host) : nullptr;
    }
    ~Vst2Call() {
        if (effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    }
    bool ready() const { return effect != nullptr; }
    void operator()(std::uint32_t frames) {
        effect->processReplacing(effect, buffers.inputs, buffers.outputs,
                                 static_cast<std::int32_t>(frames));
    }

   private:
    static intptr_t VST2_CALL host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        return opcode == audioMasterVersion ? 2400 : 0;
    }
    HostBuffers& buffers;
    AEffect* effect = nullptr;
};

#if defined(ORVANE_LV2_BINARY_PATH)
// The LV2 bundle: run, with every port connected once to host memory (the
// six controls side by side in one array, at the defaults).
class Lv2Call {
   public:
    explicit Lv2Call(HostBuffers& buffers) {
        using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
        auto function = reinterpret_cast<DescriptorFunction>(
            openExport(ORVANE_LV2_BINARY_PATH, "lv2_descriptor"));
        descriptor = function != nullptr ? function(0) : nullptr;
        if (descriptor == nullptr) return;
        const LV2_Feature* const noFeatures[] = {nullptr};
        handle = descriptor->instantiate(descriptor, 44100.0, "", noFeatures);
        if (handle == nullptr) return;
        descriptor->connect_port(handle, orvane_lv2::kInputLeft, buffers.inputs[0]);
        descriptor->connect_port(handle, orvane_lv2::kInputRight, buffers.inputs[1]);
        descriptor->connect_port(handle, orvane_lv2::kOutputLeft, buffers.outputs[0]);
        descriptor->connect_port(handle, orvane_lv2::kOutputRight, buffers.outputs[1]);
        for (std::uint32_t i = 0; i < flanger::kNumParams; ++i) {
            controls[i] = flanger::kDefaultValues[i] * flanger::kParameters[i].lv2Scale;
            descriptor->connect_port(handle, orvane_lv2::kFirstControl + i, &controls[i]);
        }
        if (descriptor->activate != nullptr) descriptor->activate(handle);
    }
    ~Lv2Call() {
        if (handle == nullptr) return;
        if (descriptor->deactivate != nullptr) descriptor->deactivate(handle);
        descriptor->cleanup(handle);
    }
    bool ready() const { return handle != nullptr; }
    void operator()(std::uint32_t frames) { descriptor->run(handle, frames); }

   private:
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle handle = nullptr;
    float controls[flanger::kNumParams];
};
#endif

// The CLAP plug-in: process with a process record set up once, an empty
// event list and the steady time counted on.
class ClapCall {
   public:
    explicit ClapCall(HostBuffers& buffers) {
        entry = static_cast<const clap_plugin_entry*>(openExport(ORVANE_CLAP_PATH, "clap_entry"));
        if (entry == nullptr || !entry->init(ORVANE_CLAP_PATH)) return;
        const auto* factory =
            static_cast<const clap_plugin_factory*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        std::memset(&host, 0, sizeof host);
        host.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
        host.name = "orvane_bench";
        host.vendor = "";
        host.url = "";
        host.version = "1";
        host.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process =
            host.request_callback = [](const clap_host*) {};
        plugin = factory != nullptr ? factory->create_plugin(factory, &host, "org.orvane.flanger")
                                    : nullptr;
        if (plugin == nullptr) return;
        if (!plugin->init(plugin) || !plugin->activate(plugin, 44100.0, 1, kMaxFrames) ||
            !plugin->start_processing(plugin)) {
            plugin->destroy(plugin);
            plugin = nullptr;
            return;
        }
        input = {buffers.inputs, nullptr, 2, 0, 0};
        output = {buffers.outputs, nullptr, 2, 0, 0};
        inEvents = {nullptr, [](const clap_input_events*) -> std::uint32_t { return 0; },
                    [](const clap_input_events*, std::uint32_t) -> const clap_event_header* {
                        return nullptr;
                    }};
        outEvents = {nullptr,
                     [](const clap_output_events*, const clap_event_header*) { return false; }};
        std::memset(&call, 0, sizeof call);
        call.audio_inputs = &input;
        call.audio_outputs = &output;
        call.audio_inputs_count = 1;
        call.audio_outputs_count = 1;
        call.in_events = &inEvents;
        call.out_events = &outEvents;
    }
    ~ClapCall() {
        if (plugin == nullptr) return;
        plugin->stop_processing(plugin);
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    bool ready() const { return plugin != nullptr; }
    void operator()(std::uint32_t frames) {
        call.frames_count = frames;
        plugin->process(plugin, &call);
        call.steady_time += frames;
    }

   private:
    const clap_plugin_entry* entry = nullptr;
    clap_host host;
    const clap_plugin* plugin = nullptr;
    clap_audio_buffer input, output;
    clap_input_events inEvents;
    clap_output_events outEvents;
    clap_process call;
};

// The VST 3 plug-in: process with a process record set up once, an empty
// list of parameter changes and the project time counted on.
class Vst3Call {
   public:
    explicit Vst3Call(HostBuffers& buffers) {
        std::string error;
        vst3host::Module* module = vst3host::Module::open(ORVANE_VST3_MODULE_PATH, error);
        if (module == nullptr) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        instance = std::make_unique<vst3host::Instance>(*module);
        if (!instance->ok() || !instance->start(44100.0, static_cast<std::int32_t>(kMaxFrames))) {
            std::fprintf(stderr, "%s\n", instance->error().c_str());
            instance.reset();
            return;
        }
        processor = instance->processor();
        input.numChannels = 2;
        input.buffers.channelBuffers32 = buffers.inputs;
        output.numChannels = 2;
        output.buffers.channelBuffers32 = buffers.outputs;
        context.sampleRate = 44100.0;
        data.processMode = VST3_PROCESS_REALTIME;
        data.symbolicSampleSize = VST3_SAMPLE_32;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = changes.record();
        data.processContext = &context;
    }
    bool ready() const { return instance != nullptr; }
    void operator()(std::uint32_t frames) {
        data.numSamples = static_cast<std::int32_t>(frames);
        processor->table->process(processor, &data);
        context.projectTimeSamples += frames;
    }

   private:
    std::unique_ptr<vst3host::Instance> instance;
    vst3_audio_processor* processor = nullptr;
    vst3host::ParameterChanges changes;
    vst3_audio_bus_buffers input{}, output{};
    vst3_process_context context{};
    vst3_process_data data{};
};

}  // namespace formatcalls
