// The VST 3 instance: one object with four faces (component, audio
// processor, edit controller, process context requirements), each a struct
// whose first word is its function table, as an interface pointer expects.
// The component's and the controller's tables point at different state
// functions, so the processing state and the controller's own (empty)
// state stay apart although both interfaces call theirs setState/getState.
//
// Values reach the engine only through process: each point of a parameter
// queue takes effect from its sample offset, the block being split there.
// The controller's view (getParamNormalized) shows what setParamNormalized,
// a loaded state or the last applied point set last. process allocates,
// locks and logs nothing; nor do the conversions hosts call on the audio
// thread.

#include "vst3/vst3_plugin.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "formats/engine_driver.h"
#include "formats/tail_length.h"
#include "vst3/vst3_parameters.h"
#include "vst3/vst3_state.h"

namespace orvane_vst3 {

namespace {

constexpr std::uint8_t kFUnknownIid[16] = VST3_IID_FUNKNOWN;
constexpr std::uint8_t kPluginBaseIid[16] = VST3_IID_PLUGIN_BASE;
constexpr std::uint8_t kComponentIid[16] = VST3_IID_COMPONENT;
constexpr std::uint8_t kAudioProcessorIid[16] = VST3_IID_AUDIO_PROCESSOR;
constexpr std::uint8_t kEditControllerIid[16] = VST3_IID_EDIT_CONTROLLER;
constexpr std::uint8_t kContextRequirementsIid[16] = VST3_IID_PROCESS_CONTEXT_REQUIREMENTS;

constexpr std::int32_t kChannels = 2;
// Queues of the six parameters and bypass followed at once in one block;
// a host sends one per parameter, further ones are ignored.
constexpr std::int32_t kMaxQueues = 16;
// The view's index for bypass, after the six.
constexpr std::int32_t kBypassSlot = flanger::kNumParams;

bool sameId(const std::uint8_t* a, const std::uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

class Plugin;

// One face of the object: its table, then the way back to the object (a
// host reads only the first word).
struct Face {
    const void* table;
    Plugin* plugin;
};

Plugin& of(void* self) { return *static_cast<Face*>(self)->plugin; }

// A parameter queue being read through a block.
struct QueueCursor {
    vst3_param_value_queue* queue;
    vst3_param_id id;
    std::int32_t count;
    std::int32_t next;        // the next point to apply
    std::int32_t nextOffset;  // its sample offset, kept within [0, numSamples]
};

class Plugin {
   public:
    explicit Plugin(std::unique_ptr<formats::EngineDriver> driver);

    Face component;
    Face processor;
    Face controller;
    Face contextRequirements;

    vst3_result query(const std::uint8_t* iid, void** obj);
    std::uint32_t addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    std::uint32_t release();

    // Nothing to set up: the instance is ready from its creation, and a
    // second call (Ardour's, through the controller) finds it so too.
    vst3_result initialize() { return VST3_RESULT_OK; }
    vst3_result terminate();

    vst3_result setActive(bool state);
    vst3_result setProcessing(bool state);
    vst3_result process(vst3_process_data* data);
    __attribute__((noinline)) vst3_result processCarefully(vst3_process_data* data);
    std::uint32_t tailSamples() const {
        return formats::tailSamples(currentValue(flanger::kFeedback));
    }

    vst3_result setComponentState(vst3_bstream* stream);
    vst3_result getComponentState(vst3_bstream* stream);
    vst3_result setControllerViewFromStream(vst3_bstream* stream);

    double viewValue(vst3_param_id id) const {
        return view[slotOf(id)].load(std::memory_order_relaxed);
    }
    vst3_result setViewValue(vst3_param_id id, double value);
    vst3_result setComponentHandler(vst3_component_handler* newHandler);

   private:
    static std::int32_t slotOf(vst3_param_id id) {
        return id == kBypassId ? kBypassSlot : static_cast<std::int32_t>(id);
    }
    float currentValue(std::int32_t index) const;
    void takeLoadedState();
    void applyPoint(vst3_param_id id, double value);
    void render(float* const* in, float* const* out, std::int32_t from, std::int32_t count);
    static bool stereoChannels(const vst3_audio_bus_buffers* buses, std::int32_t count,
                               float** channels);
    bool bypassed() const { return (detours.load(std::memory_order_relaxed) & kBypassed) != 0; }
    void setBypassed(bool on);
    bool stateWaiting() const {
        return (detours.load(std::memory_order_acquire) & kStateWaiting) != 0;
    }

    // Bits of `detours`.
    static constexpr std::uint8_t kBypassed = 1;      // bypass as processing applies it
    static constexpr std::uint8_t kStateWaiting = 2;  // a state set on the component waits

    std::atomic<std::uint32_t> references{1};
    std::unique_ptr<formats::EngineDriver> driver;  // the engine; touched by the audio thread
    vst3_component_handler* handler = nullptr;      // held from setComponentHandler to terminate

    // What turns a block away from the direct path, in one byte so that one
    // test covers both: bypass on (set and cleared by processing, read by
    // getState on the main thread) and a state waiting for the next process
    // (set by the main thread, cleared by the audio thread as it takes it).
    std::atomic<std::uint8_t> detours{0};
    // The waiting state.
    std::atomic<float> loaded[flanger::kNumParams] = {};
    std::atomic<bool> loadedBypass{false};
    // The controller's view of all seven, normalised. [any thread]
    std::atomic<double> view[kParameterCount] = {};

    static_assert(std::atomic<double>::is_always_lock_free, "the view is read on the audio thread");
};

// ---- FUnknown, shared by every face ----

vst3_result VST3_CALL queryInterface(void* self, const std::uint8_t* iid, void** obj) {
    return of(self).query(iid, obj);
}
std::uint32_t VST3_CALL addRef(void* self) { return of(self).addRef(); }
std::uint32_t VST3_CALL release(void* self) { return of(self).release(); }

vst3_result VST3_CALL initialize(void* self, vst3_funknown*) { return of(self).initialize(); }
vst3_result VST3_CALL terminate(void* self) { return of(self).terminate(); }

// ---- IComponent ----

// No separate controller class: this object is its own controller.
vst3_result VST3_CALL getControllerClassId(void*, std::uint8_t*) { return VST3_NOT_IMPLEMENTED; }

vst3_result VST3_CALL setIoMode(void*, std::int32_t) { return VST3_RESULT_OK; }

std::int32_t VST3_CALL getBusCount(void*, std::int32_t mediaType, std::int32_t direction) {
    const bool known = direction == VST3_BUS_INPUT || direction == VST3_BUS_OUTPUT;
    return known && mediaType == VST3_MEDIA_AUDIO ? 1 : 0;
}

vst3_result VST3_CALL getBusInfo(void*, std::int32_t mediaType, std::int32_t direction,
                                 std::int32_t index, vst3_bus_info* info) {
    const bool known = direction == VST3_BUS_INPUT || direction == VST3_BUS_OUTPUT;
    if (info == nullptr || mediaType != VST3_MEDIA_AUDIO || !known || index != 0)
        return VST3_INVALID_ARGUMENT;
    std::memset(info, 0, sizeof *info);
    info->mediaType = VST3_MEDIA_AUDIO;
    info->direction = direction;
    info->channelCount = kChannels;
    copyText(direction == VST3_BUS_INPUT ? "Stereo In" : "Stereo Out", info->name, VST3_STRING128);
    info->busType = VST3_BUS_MAIN;
    info->flags = VST3_BUS_DEFAULT_ACTIVE;
    return VST3_RESULT_OK;
}

vst3_result VST3_CALL getRoutingInfo(void*, vst3_routing_info*, vst3_routing_info*) {
    return VST3_NOT_IMPLEMENTED;
}

vst3_result VST3_CALL activateBus(void*, std::int32_t mediaType, std::int32_t direction,
                                  std::int32_t index, vst3_bool) {
    const bool known = direction == VST3_BUS_INPUT || direction == VST3_BUS_OUTPUT;
    return mediaType == VST3_MEDIA_AUDIO && known && index == 0 ? VST3_RESULT_OK
                                                                : VST3_INVALID_ARGUMENT;
}

vst3_result VST3_CALL setActive(void* self, vst3_bool state) {
    return of(self).setActive(state != 0);
}

vst3_result VST3_CALL componentSetState(void* self, vst3_bstream* stream) {
    return of(self).setComponentState(stream);
}

vst3_result VST3_CALL componentGetState(void* self, vst3_bstream* stream) {
    return of(self).getComponentState(stream);
}

constexpr vst3_component_table kComponentTable = {
    queryInterface,       addRef,    release,           initialize,       terminate,
    getControllerClassId, setIoMode, getBusCount,       getBusInfo,       getRoutingInfo,
    activateBus,          setActive, componentSetState, componentGetState};

// ---- IAudioProcessor ----

// One stereo input and one stereo output, nothing else.
vst3_result VST3_CALL setBusArrangements(void*, vst3_speaker_arrangement* inputs,
                                         std::int32_t numIns, vst3_speaker_arrangement* outputs,
                                         std::int32_t numOuts) {
    if (inputs == nullptr || outputs == nullptr || numIns != 1 || numOuts != 1)
        return VST3_RESULT_FALSE;
    return inputs[0] == VST3_STEREO && outputs[0] == VST3_STEREO ? VST3_RESULT_OK
                                                                 : VST3_RESULT_FALSE;
}

vst3_result VST3_CALL getBusArrangement(void*, std::int32_t direction, std::int32_t index,
                                        vst3_speaker_arrangement* arrangement) {
    const bool known = direction == VST3_BUS_INPUT || direction == VST3_BUS_OUTPUT;
    if (arrangement == nullptr || !known || index != 0) return VST3_INVALID_ARGUMENT;
    *arrangement = VST3_STEREO;
    return VST3_RESULT_OK;
}

vst3_result VST3_CALL canProcessSampleSize(void*, std::int32_t size) {
    return size == VST3_SAMPLE_32 ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

std::uint32_t VST3_CALL getLatencySamples(void*) { return 0; }

// The sweep is defined in samples: the rate and block size change nothing.
vst3_result VST3_CALL setupProcessing(void*, vst3_process_setup* setup) {
    if (setup == nullptr) return VST3_INVALID_ARGUMENT;
    return setup->symbolicSampleSize == VST3_SAMPLE_32 ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

vst3_result VST3_CALL setProcessing(void* self, vst3_bool state) {
    return of(self).setProcessing(state != 0);
}

vst3_result VST3_CALL process(void* self, vst3_process_data* data) {
    return of(self).process(data);
}

std::uint32_t VST3_CALL getTailSamples(void* self) { return of(self).tailSamples(); }

constexpr vst3_audio_processor_table kProcessorTable = {queryInterface,    addRef,
                                                        release,           setBusArrangements,
                                                        getBusArrangement, canProcessSampleSize,
                                                        getLatencySamples, setupProcessing,
                                                        setProcessing,     process,
                                                        getTailSamples};

// ---- IProcessContextRequirements: no field of the context is needed ----

std::uint32_t VST3_CALL getProcessContextRequirements(void*) { return 0; }

constexpr vst3_process_context_requirements_table kContextRequirementsTable = {
    queryInterface, addRef, release, getProcessContextRequirements};

// ---- IEditController ----

vst3_result VST3_CALL setComponentState(void* self, vst3_bstream* stream) {
    return of(self).setControllerViewFromStream(stream);
}

// The controller keeps nothing of its own: it writes and reads no bytes.
vst3_result VST3_CALL controllerSetState(void*, vst3_bstream*) { return VST3_RESULT_OK; }
vst3_result VST3_CALL controllerGetState(void*, vst3_bstream*) { return VST3_RESULT_OK; }

std::int32_t VST3_CALL getParameterCount(void*) { return kParameterCount; }

vst3_result VST3_CALL getParameterInfo(void*, std::int32_t index, vst3_parameter_info* info) {
    return parameterInfo(index, info) ? VST3_RESULT_OK : VST3_INVALID_ARGUMENT;
}

vst3_result VST3_CALL getParamStringByValue(void*, vst3_param_id id, vst3_param_value value,
                                            vst3_char16* out) {
    return valueToText(id, value, out) ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

vst3_result VST3_CALL getParamValueByString(void*, vst3_param_id id, vst3_char16* text,
                                            vst3_param_value* value) {
    return textToValue(id, text, value) ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

double VST3_CALL normalizedParamToPlain(void*, vst3_param_id id, vst3_param_value value) {
    return toPlain(id, value);
}

vst3_param_value VST3_CALL plainParamToNormalized(void*, vst3_param_id id, double plain) {
    return toNormalized(id, plain);
}

vst3_param_value VST3_CALL getParamNormalized(void* self, vst3_param_id id) {
    return isParameter(id) ? of(self).viewValue(id) : 0.0;
}

vst3_result VST3_CALL setParamNormalized(void* self, vst3_param_id id, vst3_param_value value) {
    return of(self).setViewValue(id, value);
}

vst3_result VST3_CALL setComponentHandler(void* self, vst3_component_handler* handler) {
    return of(self).setComponentHandler(handler);
}

// No editor: hosts show their own controls.
void* VST3_CALL createView(void*, const char*) { return nullptr; }

constexpr vst3_edit_controller_table kControllerTable = {queryInterface,
                                                         addRef,
                                                         release,
                                                         initialize,
                                                         terminate,
                                                         setComponentState,
                                                         controllerSetState,
                                                         controllerGetState,
                                                         getParameterCount,
                                                         getParameterInfo,
                                                         getParamStringByValue,
                                                         getParamValueByString,
                                                         normalizedParamToPlain,
                                                         plainParamToNormalized,
                                                         getParamNormalized,
                                                         setParamNormalized,
                                                         setComponentHandler,
                                                         createView};

// ---- The object ----

Plugin::Plugin(std::unique_ptr<formats::EngineDriver> driver)
    : component{&kComponentTable, this},
      processor{&kProcessorTable, this},
      controller{&kControllerTable, this},
      contextRequirements{&kContextRequirementsTable, this},
      driver(std::move(driver)) {
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        view[i].store(flanger::kDefaultValues[i], std::memory_order_relaxed);
    }
    view[kBypassSlot].store(0.0, std::memory_order_relaxed);
}

vst3_result Plugin::query(const std::uint8_t* iid, void** obj) {
    if (obj == nullptr) return VST3_INVALID_ARGUMENT;
    *obj = nullptr;
    if (iid == nullptr) return VST3_NO_INTERFACE;
    Face* face = nullptr;
    if (sameId(iid, kFUnknownIid) || sameId(iid, kPluginBaseIid) || sameId(iid, kComponentIid)) {
        face = &component;
    } else if (sameId(iid, kAudioProcessorIid)) {
        face = &processor;
    } else if (sameId(iid, kEditControllerIid)) {
        face = &controller;
    } else if (sameId(iid, kContextRequirementsIid)) {
        face = &contextRequirements;
    }
    if (face == nullptr) return VST3_NO_INTERFACE;
    addRef();
    *obj = face;
    return VST3_RESULT_OK;
}

std::uint32_t Plugin::release() {
    const std::uint32_t left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        if (handler != nullptr) handler->table->release(handler);
        delete this;
    }
    return left;
}

vst3_result Plugin::terminate() {
    // Called through both interfaces by some hosts: the second finds nothing
    // left to do.
    if (handler != nullptr) {
        handler->table->release(handler);
        handler = nullptr;
    }
    return VST3_RESULT_OK;
}

// Activation and the start of processing both empty the lines and restart
// the sweep: a session starts as a new instance does, with the values set.
// Either may come on the audio thread, and false without true before.
vst3_result Plugin::setActive(bool state) {
    if (state) driver->reset();
    return VST3_RESULT_OK;
}

vst3_result Plugin::setProcessing(bool state) {
    if (state) driver->reset();
    return VST3_RESULT_OK;
}

void Plugin::setBypassed(bool on) {
    if (on) {
        detours.fetch_or(kBypassed, std::memory_order_relaxed);
    } else {
        detours.fetch_and(static_cast<std::uint8_t>(~kBypassed), std::memory_order_relaxed);
    }
}

float Plugin::currentValue(std::int32_t index) const {
    if (stateWaiting()) {
        return loaded[index].load(std::memory_order_relaxed);
    }
    return driver->engineParameter(index);
}

// Hands a state set on the component to the engine. [audio thread]
void Plugin::takeLoadedState() {
    const std::uint8_t was =
        detours.fetch_and(static_cast<std::uint8_t>(~kStateWaiting), std::memory_order_acquire);
    if ((was & kStateWaiting) == 0) return;
    // The driver hands all six together, Max before Min, so the saved Min
    // (never above the saved Max) is not cut by the Max held before.
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        driver->setParameterEvent(i, loaded[i].load(std::memory_order_relaxed));
    }
    setBypassed(loadedBypass.load(std::memory_order_relaxed));
}

void Plugin::applyPoint(vst3_param_id id, double value) {
    const double normalized = clampedValue(value);
    if (std::isnan(normalized)) return;
    if (id == kBypassId) {
        setBypassed(bypassOn(normalized));
    } else {
        driver->setParameterEvent(static_cast<std::int32_t>(id), static_cast<float>(normalized));
    }
    view[slotOf(id)].store(normalized, std::memory_order_relaxed);
}

// Frames [from, from + count) of the block. Bypassed, the engine still runs
// (into its scratch output) so that the sound after bypass goes on as if it
// had never stopped, and the outputs take the inputs as they are.
void Plugin::render(float* const* in, float* const* out, std::int32_t from, std::int32_t count) {
    if (count <= 0) return;
    // A missing input reads as silence.
    const float* inputs[2] = {in[0] != nullptr ? in[0] + from : nullptr,
                              in[1] != nullptr ? in[1] + from : nullptr};
    if (!bypassed()) {
        float* outputs[2] = {out[0] + from, out[1] + from};
        driver->process(inputs, outputs, static_cast<std::uint32_t>(count));
        return;
    }
    float* const discard[2] = {nullptr, nullptr};
    driver->process(inputs, discard, static_cast<std::uint32_t>(count));
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
    for (int c = 0; c < kChannels; ++c) {
        if (in[c] == nullptr) {
            std::memset(out[c] + from, 0, bytes);
        } else if (out[c] != in[c]) {
            std::memmove(out[c] + from, in[c] + from, bytes);
        }
    }
}

bool Plugin::stereoChannels(const vst3_audio_bus_buffers* buses, std::int32_t count,
                            float** channels) {
    if (buses == nullptr || count < 1 || buses[0].numChannels < kChannels ||
        buses[0].buffers.channelBuffers32 == nullptr) {
        return false;
    }
    channels[0] = buses[0].buffers.channelBuffers32[0];
    channels[1] = buses[0].buffers.channelBuffers32[1];
    return channels[0] != nullptr && channels[1] != nullptr;
}

// The host's channel array of a bus of exactly two channels, both present;
// else null.
float* const* stereoPair(const vst3_audio_bus_buffers& bus) {
    float* const* channels = bus.buffers.channelBuffers32;
    if (bus.numChannels != kChannels || channels == nullptr || channels[0] == nullptr ||
        channels[1] == nullptr) {
        return nullptr;
    }
    return channels;
}

vst3_result Plugin::process(vst3_process_data* data) {
    if (data == nullptr) return VST3_INVALID_ARGUMENT;
    // The common call, with no points, nothing waiting, not bypassed and one
    // stereo bus each way in 32-bit samples, goes straight to the driver with
    // the host's channel arrays. The point count comes first: a host's call
    // keeps nothing of ours alive in registers then.
    vst3_parameter_changes* changes = data->inputParameterChanges;
    if (__builtin_expect(changes != nullptr && changes->table->getParameterCount(changes) != 0,
                         0)) {
        return processCarefully(data);
    }
    // Both bus counts, side by side in the record, in one comparison.
    static_assert(offsetof(vst3_process_data, numOutputs) ==
                      offsetof(vst3_process_data, numInputs) + sizeof(std::int32_t),
                  "the two counts are adjacent");
    std::uint64_t counts;
    std::memcpy(&counts, &data->numInputs, sizeof counts);
    constexpr std::uint64_t kOneEach = (std::uint64_t{1} << 32) | 1;
    const vst3_audio_bus_buffers* inputBus = data->inputs;
    vst3_audio_bus_buffers* outputBus = data->outputs;
    float* const* in = nullptr;
    float* const* out = nullptr;
    if (__builtin_expect(counts != kOneEach || data->numSamples <= 0 ||
                             data->symbolicSampleSize != VST3_SAMPLE_32 || inputBus == nullptr ||
                             outputBus == nullptr || (in = stereoPair(*inputBus)) == nullptr ||
                             (out = stereoPair(*outputBus)) == nullptr ||
                             detours.load(std::memory_order_relaxed) != 0,
                         0)) {
        return processCarefully(data);
    }
    outputBus->silenceFlags = 0;
    driver->processConnected(const_cast<const float* const*>(in), out,
                             static_cast<std::uint32_t>(data->numSamples), true);
    return VST3_RESULT_OK;
}

// process in general: points split the block, a state set meanwhile is
// taken, bypass copies, missing buffers are refused.
vst3_result Plugin::processCarefully(vst3_process_data* data) {
    takeLoadedState();
    const std::int32_t wanted = data->numSamples > 0 ? data->numSamples : 0;
    float* in[2] = {nullptr, nullptr};
    float* out[2] = {nullptr, nullptr};
    // The outputs are needed; inputs a host leaves out read as silence.
    const bool haveAudio = wanted > 0 && data->symbolicSampleSize == VST3_SAMPLE_32 &&
                           stereoChannels(data->outputs, data->numOutputs, out);
    if (haveAudio && !stereoChannels(data->inputs, data->numInputs, in)) {
        in[0] = nullptr;
        in[1] = nullptr;
    }
    // Without audio the points are still taken, at the end of nothing.
    const std::int32_t frames = haveAudio ? wanted : 0;

    // The queues of known parameters, each with its next point.
    QueueCursor cursors[kMaxQueues];
    std::int32_t queueCount = 0;
    vst3_parameter_changes* changes = data->inputParameterChanges;
    const std::int32_t changed =
        changes != nullptr ? changes->table->getParameterCount(changes) : 0;
    for (std::int32_t i = 0; i < changed && queueCount < kMaxQueues; ++i) {
        vst3_param_value_queue* queue = changes->table->getParameterData(changes, i);
        if (queue == nullptr) continue;
        const vst3_param_id id = queue->table->getParameterId(queue);
        const std::int32_t count = queue->table->getPointCount(queue);
        if (!isParameter(id) || count <= 0) continue;
        cursors[queueCount++] = {queue, id, count, 0, 0};
    }
    // Reads the point a cursor stands at; false when it is past its last.
    auto peek = [frames](QueueCursor& cursor, double* value) {
        while (cursor.next < cursor.count) {
            std::int32_t offset = 0;
            if (cursor.queue->table->getPoint(cursor.queue, cursor.next, &offset, value) ==
                VST3_RESULT_OK) {
                cursor.nextOffset = offset < 0 ? 0 : offset > frames ? frames : offset;
                return true;
            }
            ++cursor.next;  // a point the host cannot give is skipped
        }
        return false;
    };

    // Each point takes effect at its sample: the frames before it are
    // rendered with the values before it; points of one sample are handed
    // together (Max before Min). A point behind the block's progress (a
    // queue out of order) takes effect where the block has got to.
    std::int32_t done = 0;
    for (;;) {
        std::int32_t at = -1;
        double value = 0.0;
        for (std::int32_t q = 0; q < queueCount; ++q) {
            if (peek(cursors[q], &value) && (at < 0 || cursors[q].nextOffset < at)) {
                at = cursors[q].nextOffset;
            }
        }
        if (at < 0) break;
        if (at > done) {
            render(in, out, done, at - done);
            done = at;
        }
        for (std::int32_t q = 0; q < queueCount; ++q) {
            while (peek(cursors[q], &value) && cursors[q].nextOffset <= done) {
                applyPoint(cursors[q].id, value);
                ++cursors[q].next;
            }
        }
    }
    if (!haveAudio) {
        driver->applyParameters();
        return wanted == 0 ? VST3_RESULT_OK : VST3_INVALID_ARGUMENT;
    }
    render(in, out, done, frames - done);
    data->outputs[0].silenceFlags = 0;
    return VST3_RESULT_OK;
}

vst3_result Plugin::setComponentState(vst3_bstream* stream) {
    SavedState state;
    if (!readState(stream, &state)) return VST3_RESULT_FALSE;
    // May come while processing: the audio thread takes the values at its
    // next process, flush included.
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        loaded[i].store(state.values[i], std::memory_order_relaxed);
        view[i].store(state.values[i], std::memory_order_relaxed);
    }
    loadedBypass.store(state.bypass, std::memory_order_relaxed);
    view[kBypassSlot].store(state.bypass ? 1.0 : 0.0, std::memory_order_relaxed);
    detours.fetch_or(kStateWaiting, std::memory_order_release);
    return VST3_RESULT_OK;
}

vst3_result Plugin::getComponentState(vst3_bstream* stream) {
    SavedState state;
    const bool pending = stateWaiting();
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) state.values[i] = currentValue(i);
    state.bypass = pending ? loadedBypass.load(std::memory_order_relaxed) : bypassed();
    return writeState(stream, state) ? VST3_RESULT_OK : VST3_RESULT_FALSE;
}

vst3_result Plugin::setControllerViewFromStream(vst3_bstream* stream) {
    SavedState state;
    if (!readState(stream, &state)) return VST3_RESULT_FALSE;
    for (std::int32_t i = 0; i < flanger::kNumParams; ++i) {
        view[i].store(state.values[i], std::memory_order_relaxed);
    }
    view[kBypassSlot].store(state.bypass ? 1.0 : 0.0, std::memory_order_relaxed);
    return VST3_RESULT_OK;
}

vst3_result Plugin::setViewValue(vst3_param_id id, double value) {
    const double normalized = clampedValue(value);
    if (!isParameter(id) || std::isnan(normalized)) return VST3_INVALID_ARGUMENT;
    view[slotOf(id)].store(normalized, std::memory_order_relaxed);
    return VST3_RESULT_OK;
}

vst3_result Plugin::setComponentHandler(vst3_component_handler* newHandler) {
    if (newHandler == handler) return VST3_RESULT_OK;
    if (newHandler != nullptr) newHandler->table->addRef(newHandler);
    if (handler != nullptr) handler->table->release(handler);
    handler = newHandler;
    return VST3_RESULT_OK;
}

}  // namespace

vst3_result createInstance(const std::uint8_t* iid, void** obj) {
    if (obj == nullptr) return VST3_INVALID_ARGUMENT;
    *obj = nullptr;
    // The sweep is defined in samples: the rate given here changes nothing.
    std::unique_ptr<formats::EngineDriver> driver = formats::EngineDriver::create(44100.0);
    if (driver == nullptr) return VST3_OUT_OF_MEMORY;
    Plugin* plugin = new (std::nothrow) Plugin(std::move(driver));
    if (plugin == nullptr) return VST3_OUT_OF_MEMORY;
    const vst3_result result = plugin->query(iid, obj);
    plugin->release();  // the creation reference: the answered interface holds the object
    return result;
}

}  // namespace orvane_vst3
