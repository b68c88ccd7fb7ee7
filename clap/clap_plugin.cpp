// The CLAP instance: a FlangerEffect driven through the plug-in record and
// the audio-ports, params, state and tail extensions. Parameter events split the
// block at their sample, so automation takes effect exactly where the host
// put it. Nothing here calls a host extension that the host may lack, and
// process allocates, locks and logs nothing.

#include "clap/clap_plugin.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "clap/clap_parameters.h"
#include "clap/clap_state.h"
#include "flanger/flanger_parameter_index.h"
#include "formats/engine_driver.h"
#include "formats/tail_length.h"

namespace orvane_clap {

namespace {

constexpr const char* kFeatures[] = {"audio-effect", "flanger", "stereo", nullptr};

constexpr clap_id kPortId = 0;
constexpr std::uint32_t kChannels = 2;

struct Instance {
    explicit Instance(const clap_host* host) : host(host) {}

    clap_plugin record{};
    const clap_host* host;
    // Found in init; null when the host lacks it.
    const clap_host_params* hostParams = nullptr;
    // The engine, handed the values of each stretch of a block right before it.
    std::unique_ptr<formats::EngineDriver> driver;
    // A state loaded while the instance is active waits here until the audio
    // thread takes it at its next process or flush (set by the main thread).
    std::atomic<float> loaded[flanger::kNumParams] = {};
    std::atomic<bool> loadPending{false};
    bool active = false;  // between activate and deactivate; written by the main thread
};

Instance& self(const clap_plugin* plugin) { return *static_cast<Instance*>(plugin->plugin_data); }

// ---- Parameter events ----

// Applies a param value event; every other event is ignored. The event is
// copied out first: a host's event storage need not be aligned for doubles.
void applyEvent(Instance& instance, const clap_event_header* header) {
    if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID ||
        header->type != CLAP_EVENT_PARAM_VALUE || header->size < sizeof(clap_event_param_value)) {
        return;
    }
    clap_event_param_value event;
    std::memcpy(&event, header, sizeof event);
    float value = 0.0f;
    if (!isParameterId(event.param_id) || !engineValue(event.value, &value)) return;
    instance.driver->setParameterEvent(static_cast<std::int32_t>(event.param_id), value);
}

// Hands a state loaded while active to the driver. [audio thread]
void takeLoadedState(Instance& instance) {
    if (!instance.loadPending.exchange(false, std::memory_order_acquire)) return;
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        instance.driver->setParameterEvent(i, instance.loaded[i].load(std::memory_order_relaxed));
    }
}

std::uint32_t eventCount(const clap_input_events* events) {
    return events != nullptr && events->size != nullptr && events->get != nullptr
               ? events->size(events)
               : 0;
}

// ---- Plug-in record ----

// Looks up the host's params extension for rescans after a state load.
// [main thread]
bool CLAP_CALL pluginInit(const clap_plugin* plugin) {
    Instance& instance = self(plugin);
    const clap_host* host = instance.host;
    if (host->get_extension != nullptr) {
        instance.hostParams =
            static_cast<const clap_host_params*>(host->get_extension(host, CLAP_EXT_PARAMS));
    }
    return true;
}

// [main thread, inactive]
void CLAP_CALL pluginDestroy(const clap_plugin* plugin) { delete &self(plugin); }

// The sweep is defined in samples: the sample rate and block sizes change
// nothing, and the engine needs no memory beyond its lines. [main thread]
bool CLAP_CALL pluginActivate(const clap_plugin* plugin, double, std::uint32_t, std::uint32_t) {
    Instance& instance = self(plugin);
    if (instance.active) return false;
    instance.active = true;
    return true;
}

// [main thread]
void CLAP_CALL pluginDeactivate(const clap_plugin* plugin) {
    Instance& instance = self(plugin);
    // A state loaded since the last block goes to the engine now: nothing
    // processes any more.
    takeLoadedState(instance);
    instance.driver->applyParameters();
    instance.active = false;
}

// Processing needs no preparation beyond activation. [audio thread]
bool CLAP_CALL pluginStartProcessing(const clap_plugin* plugin) { return self(plugin).active; }

// [audio thread]
void CLAP_CALL pluginStopProcessing(const clap_plugin*) {}

// Empties the lines and restarts the sweep; the values stay. [audio thread]
void CLAP_CALL pluginReset(const clap_plugin* plugin) { self(plugin).driver->reset(); }

// The two channels of the main port, or false when the host passed no such port.
bool stereoChannels(const clap_audio_buffer* buffers, std::uint32_t count, float** channels) {
    if (buffers == nullptr || count < 1 || buffers[0].channel_count < kChannels ||
        buffers[0].data32 == nullptr) {
        return false;
    }
    channels[0] = buffers[0].data32[0];
    channels[1] = buffers[0].data32[1];
    return channels[0] != nullptr && channels[1] != nullptr;
}

// Runs frames [from, from + count) of the block through the engine, with the
// values set so far.
void render(formats::EngineDriver& driver, float* const* in, float* const* out, std::uint32_t from,
            std::uint32_t count) {
    const float* inputs[2] = {in[0] + from, in[1] + from};
    float* outputs[2] = {out[0] + from, out[1] + from};
    driver.process(inputs, outputs, count);
}

// process in general: events split the block, a state loaded meanwhile is
// taken, missing buffers refused. [audio thread]
__attribute__((noinline)) std::int32_t processCarefully(Instance& instance,
                                                        const clap_process* process) {
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    const bool haveAudio =
        stereoChannels(process->audio_inputs, process->audio_inputs_count, in) &&
        stereoChannels(process->audio_outputs, process->audio_outputs_count, out);
    const std::uint32_t frames = haveAudio ? process->frames_count : 0;
    takeLoadedState(instance);
    // Each event takes effect at its sample: the frames before it are
    // rendered with the values before it; values of one sample are handed
    // together, Max before Min. Events arrive sorted by time; one out of
    // order takes effect where the block has got to.
    std::uint32_t done = 0;
    const std::uint32_t count = eventCount(process->in_events);
    for (std::uint32_t i = 0; i < count; ++i) {
        const clap_event_header* header = process->in_events->get(process->in_events, i);
        if (header == nullptr) continue;
        const std::uint32_t at = header->time < frames ? header->time : frames;
        if (at > done) {
            render(*instance.driver, in, out, done, at - done);
            done = at;
        }
        applyEvent(instance, header);
    }
    if (!haveAudio) {
        instance.driver->applyParameters();
        return CLAP_PROCESS_ERROR;
    }
    render(*instance.driver, in, out, done, frames - done);
    process->audio_outputs[0].constant_mask = 0;
    return CLAP_PROCESS_CONTINUE;
}

// Whether the first port has at least two channels, both present.
bool isStereo(const clap_audio_buffer* buffers, std::uint32_t count) {
    return buffers != nullptr && count >= 1 && buffers[0].channel_count >= kChannels &&
           buffers[0].data32 != nullptr && buffers[0].data32[0] != nullptr &&
           buffers[0].data32[1] != nullptr;
}

// [audio thread]
std::int32_t CLAP_CALL pluginProcess(const clap_plugin* plugin, const clap_process* process) {
    if (process == nullptr) return CLAP_PROCESS_ERROR;
    // The common call, without events or a loaded state and with both ports
    // in place, goes straight to the driver with the host's channel arrays.
    // The event count comes first: a host's call keeps nothing of ours alive
    // in registers then.
    const clap_input_events* events = process->in_events;
    if (__builtin_expect(events == nullptr || events->size == nullptr || events->size(events) != 0,
                         0)) {
        return processCarefully(self(plugin), process);
    }
    Instance& instance = self(plugin);
    if (__builtin_expect(!isStereo(process->audio_inputs, process->audio_inputs_count) ||
                             !isStereo(process->audio_outputs, process->audio_outputs_count) ||
                             instance.loadPending.load(std::memory_order_relaxed),
                         0)) {
        return processCarefully(instance, process);
    }
    process->audio_outputs[0].constant_mask = 0;
    instance.driver->processConnected(process->audio_inputs[0].data32,
                                      process->audio_outputs[0].data32, process->frames_count,
                                      true);
    return CLAP_PROCESS_CONTINUE;
}

const void* CLAP_CALL pluginGetExtension(const clap_plugin* plugin, const char* id);

// Nothing asks for it. [main thread]
void CLAP_CALL pluginOnMainThread(const clap_plugin*) {}

// ---- Audio ports: one stereo input and output that may share buffers ----

// [main thread]
std::uint32_t CLAP_CALL portCount(const clap_plugin*, bool) { return 1; }

// [main thread]
bool CLAP_CALL portGet(const clap_plugin*, std::uint32_t index, bool isInput,
                       clap_audio_port_info* info) {
    if (index != 0 || info == nullptr) return false;
    std::memset(info, 0, sizeof *info);
    info->id = kPortId;
    std::strcpy(info->name, isInput ? "Stereo In" : "Stereo Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = kChannels;
    info->port_type = CLAP_PORT_STEREO;
    // The engine reads each input sample before it writes that sample's outputs.
    info->in_place_pair = kPortId;
    return true;
}

constexpr clap_plugin_audio_ports kAudioPorts = {portCount, portGet};

// ---- Params ----

// [main thread]
std::uint32_t CLAP_CALL paramsCount(const clap_plugin*) { return flanger::kNumParams; }

// [main thread]
bool CLAP_CALL paramsGetInfo(const clap_plugin*, std::uint32_t index, clap_param_info* info) {
    return parameterInfo(index, info);
}

// The value the engine holds, or the loaded one still on its way to it.
float currentValue(Instance& instance, std::int32_t index) {
    if (instance.loadPending.load(std::memory_order_acquire)) {
        return instance.loaded[index].load(std::memory_order_relaxed);
    }
    return instance.driver->engineParameter(index);
}

// [main thread]
bool CLAP_CALL paramsGetValue(const clap_plugin* plugin, clap_id id, double* value) {
    if (value == nullptr || !isParameterId(id)) return false;
    *value = currentValue(self(plugin), static_cast<std::int32_t>(id));
    return true;
}

// [main thread]
bool CLAP_CALL paramsValueToText(const clap_plugin*, clap_id id, double value, char* out,
                                 std::uint32_t capacity) {
    return valueToText(id, value, out, capacity);
}

// [main thread]
bool CLAP_CALL paramsTextToValue(const clap_plugin*, clap_id id, const char* text, double* value) {
    return textToValue(id, text, value);
}

// [audio thread if active, else main thread; never during process]
void CLAP_CALL paramsFlush(const clap_plugin* plugin, const clap_input_events* in,
                           const clap_output_events*) {
    Instance& instance = self(plugin);
    takeLoadedState(instance);
    const std::uint32_t count = eventCount(in);
    for (std::uint32_t i = 0; i < count; ++i) applyEvent(instance, in->get(in, i));
    instance.driver->applyParameters();
}

constexpr clap_plugin_params kParams = {paramsCount,       paramsGetInfo,     paramsGetValue,
                                        paramsValueToText, paramsTextToValue, paramsFlush};

// ---- State ----

// [main thread]
bool CLAP_CALL stateSave(const clap_plugin* plugin, const clap_ostream* stream) {
    Instance& instance = self(plugin);
    StateValues values;
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) values[i] = currentValue(instance, i);
    const StateBytes bytes = encodeState(values);
    return writeAll(stream, bytes.data(), bytes.size());
}

// [main thread]
bool CLAP_CALL stateLoad(const clap_plugin* plugin, const clap_istream* stream) {
    Instance& instance = self(plugin);
    StateBytes bytes;
    StateValues values;
    if (!readState(stream, &bytes) || !decodeState(bytes, &values)) return false;
    // The driver hands all six together, Max before Min, so the saved Min
    // (never above the saved Max) is not cut by the Max held before.
    if (instance.active) {
        for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
            instance.loaded[i].store(values[i], std::memory_order_relaxed);
        }
        instance.loadPending.store(true, std::memory_order_release);
    } else {
        // Nothing processes while inactive: straight to the engine.
        for (std::int32_t i = 0; i < flanger::kNumParams; ++i)
            instance.driver->setParameterEvent(i, values[i]);
        instance.driver->applyParameters();
    }
    if (instance.hostParams != nullptr && instance.hostParams->rescan != nullptr) {
        instance.hostParams->rescan(instance.host, CLAP_PARAM_RESCAN_VALUES);
    }
    return true;
}

constexpr clap_plugin_state kState = {stateSave, stateLoad};

// ---- Tail: from the Feedback the engine holds (or is about to) ----

// [main thread, audio thread]
std::uint32_t CLAP_CALL tailGet(const clap_plugin* plugin) {
    return formats::tailSamples(currentValue(self(plugin), flanger::kFeedback));
}

constexpr clap_plugin_tail kTail = {tailGet};

// [any thread]
const void* CLAP_CALL pluginGetExtension(const clap_plugin*, const char* id) {
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    return nullptr;
}

}  // namespace

const clap_plugin_descriptor kDescriptor = {
    {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION},
    kPluginId,
    "Orvane",
    "Orvane",
    "",
    "",
    "",
    ORVANE_VERSION,
    "Stereo flanger: two 1024-sample delay lines swept between Min and Max, with feedback",
    kFeatures,
};

const clap_plugin* createInstance(const clap_host* host) {
    auto* instance = new (std::nothrow) Instance(host);
    if (instance == nullptr) return nullptr;
    // The sweep is defined in samples: the rate given here changes nothing.
    instance->driver = formats::EngineDriver::create(44100.0);
    if (instance->driver == nullptr) {
        delete instance;
        return nullptr;
    }
    clap_plugin& record = instance->record;
    record.desc = &kDescriptor;
    record.plugin_data = instance;
    record.init = pluginInit;
    record.destroy = pluginDestroy;
    record.activate = pluginActivate;
    record.deactivate = pluginDeactivate;
    record.start_processing = pluginStartProcessing;
    record.stop_processing = pluginStopProcessing;
    record.reset = pluginReset;
    record.process = pluginProcess;
    record.get_extension = pluginGetExtension;
    record.on_main_thread = pluginOnMainThread;
    return &record;
}

}  // namespace orvane_clap
