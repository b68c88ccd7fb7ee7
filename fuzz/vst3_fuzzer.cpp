// A libFuzzer target for the VST 3 plug-in: a saved state is untrusted input
// (sessions travel between machines), and so are the parameter queues and
// buffers a host hands to process. The input plays one instance's life: a
// state to set, then host calls in whatever order the input says, through
// the plug-in's interfaces only. The plug-in's objects are linked in, built
// with the fuzzer's coverage and the sanitizers, and reached through
// `GetPluginFactory` as a host reaches them; the streams and parameter
// queues are the tests' host's (tests/vst3/vst3_test_host.h).
//
// Input format, read front to back (past the end every byte reads as 0):
//   state    length:u8, then that many bytes, chunk:u8 (bytes per read; 0 = all)
// then operations, each one byte (taken modulo their number) and operands:
//   0 process     frames:u16 (modulo 4097) changes buffers:u8 mode:u8 signal
//   1 flush       changes (a process call with no samples and no buffers)
//   2 set state   a state as above, to the component and (when it takes
//                 it) to the controller, as hosts do
//   3 round trip  (getState, setState on a new instance, getState again)
//   4 restart     (setProcessing and setActive off, then on again)
//   5 controller  id:u8 value:f64 (setParamNormalized, any bit pattern)
// changes = count:u8 (modulo 17) points, each id:u8 offset:i32 value:f64
// (any offset and value; points of one ID form its queue, in the order
// read); an id of 255 reads a whole id:u32 after it, 254 stands for bypass.
// buffers: bit 0 in place, bit 1 no output bus, bit 2 one input channel
// only, bit 3 a null channel pointer, bit 4 64-bit samples announced.
// mode % 3 is the process mode (realtime, prefetch, offline). signal =
// form:u8, then 0 noise scaled by an f32, 1 a constant f32, 2 silence.
//
// The sample loop's variant is the input's length modulo their number, as in
// the VST 2 target.
//
// Invariants checked beside the sanitizers: process answers ok with a
// stereo 32-bit output bus (a missing input reads as silence) or no
// samples, and an error otherwise; finite input
// gives finite output; every parameter reads back as a number in [0, 1]; a
// state the component refuses leaves the state it saves as it was; a saved
// state sets a new instance, which saves the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/signals.h"
#include "tests/vst3/vst3_test_host.h"
#include "vst3/vst3_abi.h"
#include "vst3/vst3_parameters.h"

extern "C" vst3_plugin_factory* GetPluginFactory();

namespace {

using fuzzinput::InputReader;
using fuzzinput::require;

constexpr std::int32_t kMaxFrames = 4096;
constexpr std::size_t kMaxPoints = 16;
constexpr std::uint8_t kComponentIid[16] = VST3_IID_COMPONENT;
constexpr std::uint8_t kAudioProcessorIid[16] = VST3_IID_AUDIO_PROCESSOR;
constexpr std::uint8_t kEditControllerIid[16] = VST3_IID_EDIT_CONTROLLER;

enum Operation : std::uint8_t {
    kProcess,
    kFlush,
    kSetState,
    kRoundTrip,
    kRestart,
    kController,
    kCount
};

bool allFinite(const float* samples, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
    }
    return true;
}

class Plugin {
   public:
    Plugin() {
        vst3_plugin_factory* factory = GetPluginFactory();
        require(factory != nullptr, "the factory is there");
        vst3_class_info info;
        require(factory->table->getClassInfo(factory, 0, &info) == VST3_RESULT_OK,
                "the class is described");
        void* object = nullptr;
        require(factory->table->createInstance(factory, reinterpret_cast<const char*>(info.cid),
                                               reinterpret_cast<const char*>(kComponentIid),
                                               &object) == VST3_RESULT_OK,
                "an instance is made");
        component_ = static_cast<vst3_component*>(object);
        require(component_->table->initialize(component_, nullptr) == VST3_RESULT_OK &&
                    component_->table->queryInterface(component_, kAudioProcessorIid, &object) ==
                        VST3_RESULT_OK,
                "the component initialises and processes");
        processor_ = static_cast<vst3_audio_processor*>(object);
        require(component_->table->queryInterface(component_, kEditControllerIid, &object) ==
                    VST3_RESULT_OK,
                "the component is its controller");
        controller_ = static_cast<vst3_edit_controller*>(object);
        require(controller_->table->initialize(controller_, nullptr) == VST3_RESULT_OK,
                "the controller initialises");
        vst3_speaker_arrangement in = VST3_STEREO, out = VST3_STEREO;
        require(
            processor_->table->setBusArrangements(processor_, &in, 1, &out, 1) == VST3_RESULT_OK,
            "stereo buses are taken");
        vst3_process_setup setup{VST3_PROCESS_REALTIME, VST3_SAMPLE_32, kMaxFrames, 44100.0};
        require(processor_->table->setupProcessing(processor_, &setup) == VST3_RESULT_OK,
                "setupProcessing succeeds");
        setRunning(true);
    }
    ~Plugin() {
        setRunning(false);
        controller_->table->terminate(controller_);
        controller_->table->release(controller_);
        processor_->table->release(processor_);
        component_->table->terminate(component_);
        component_->table->release(component_);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void setRunning(bool on) {
        if (on) {
            require(component_->table->setActive(component_, 1) == VST3_RESULT_OK &&
                        processor_->table->setProcessing(processor_, 1) == VST3_RESULT_OK,
                    "setActive and setProcessing succeed");
        } else {
            processor_->table->setProcessing(processor_, 0);
            component_->table->setActive(component_, 0);
        }
    }

    void checkValues() const {
        for (std::int32_t index = 0; index < orvane_vst3::kParameterCount; ++index) {
            const auto id = static_cast<vst3_param_id>(orvane_vst3::idAtIndex(index));
            const double value = controller_->table->getParamNormalized(controller_, id);
            require(value >= 0.0 && value <= 1.0, "every parameter reads as a number in [0, 1]");
        }
    }

    std::vector<std::uint8_t> save() const {
        vst3host::MemoryStream stream;
        require(component_->table->getState(component_, stream.record()) == VST3_RESULT_OK,
                "getState succeeds");
        return stream.bytes;
    }

    bool load(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
        const std::vector<std::uint8_t> before = save();
        vst3host::MemoryStream stream(bytes, chunk == 0 ? SIZE_MAX : chunk);
        if (component_->table->setState(component_, stream.record()) != VST3_RESULT_OK) {
            require(save() == before, "a refused state changes nothing");
            return false;
        }
        vst3host::MemoryStream again(bytes, chunk == 0 ? SIZE_MAX : chunk);
        controller_->table->setComponentState(controller_, again.record());
        return true;
    }

    void setFromController(vst3_param_id id, double value) {
        controller_->table->setParamNormalized(controller_, id, value);
    }

    vst3_result process(vst3_process_data& data) {
        return processor_->table->process(processor_, &data);
    }

   private:
    vst3_component* component_ = nullptr;
    vst3_audio_processor* processor_ = nullptr;
    vst3_edit_controller* controller_ = nullptr;
};

vst3_param_id readId(InputReader& in) {
    const std::uint8_t id = in.u8();
    if (id == 255) return in.u32();
    if (id == 254) return orvane_vst3::kBypassId;
    return id;
}

void readChanges(InputReader& in, vst3host::ParameterChanges& changes) {
    const std::size_t count = in.u8() % (kMaxPoints + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const vst3_param_id id = readId(in);
        const std::int32_t offset = in.i32();
        changes.add(id, offset, in.f64());
    }
}

std::vector<std::uint8_t> readStateBytes(InputReader& in, std::size_t* chunk) {
    std::vector<std::uint8_t> bytes(in.u8());
    for (std::uint8_t& byte : bytes) byte = in.u8();
    *chunk = in.u8();
    return bytes;
}

void processBlock(InputReader& in, Plugin& plugin) {
    const std::int32_t frames = in.u16() % (kMaxFrames + 1);
    vst3host::ParameterChanges changes;
    readChanges(in, changes);
    const std::uint8_t buffers = in.u8();
    const std::int32_t mode = in.u8() % 3;
    const std::uint8_t form = in.u8() % 3;
    const float operand = form == 2 ? 0.0f : in.f32();
    // At least one sample, so that a block of none still has channels.
    const auto length = static_cast<std::size_t>(std::max(frames, 1));
    const std::vector<float> noise = signals::noise(2 * length, 0x9e3779b9u);
    std::vector<float> input[2], separate[2];
    for (std::size_t c = 0; c < 2; ++c) {
        input[c].resize(length);
        for (std::size_t i = 0; i < length; ++i)
            input[c][i] = form == 0 ? noise[c * length + i] * operand : operand;
        separate[c].assign(length, NAN);
    }
    const bool inputFinite =
        allFinite(input[0].data(), frames) && allFinite(input[1].data(), frames);
    const bool inPlace = (buffers & 1) != 0;
    float* ins[2] = {input[0].data(), input[1].data()};
    float* outs[2] = {inPlace ? ins[0] : separate[0].data(), inPlace ? ins[1] : separate[1].data()};
    if ((buffers & 8) != 0) outs[1] = nullptr;

    vst3_audio_bus_buffers inputBus{};
    inputBus.numChannels = (buffers & 4) != 0 ? 1 : 2;
    inputBus.buffers.channelBuffers32 = ins;
    vst3_audio_bus_buffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.buffers.channelBuffers32 = outs;
    vst3_process_data data{};
    data.processMode = mode;
    data.symbolicSampleSize = (buffers & 16) != 0 ? VST3_SAMPLE_64 : VST3_SAMPLE_32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = (buffers & 2) != 0 ? 0 : 1;
    data.inputs = &inputBus;
    data.outputs = (buffers & 2) != 0 ? nullptr : &outputBus;
    data.inputParameterChanges = changes.record();
    // A missing input (one channel only) reads as silence; the output bus
    // must be there, stereo, with both channels, in 32-bit samples.
    const bool output = (buffers & (2 | 8 | 16)) == 0;
    const vst3_result result = plugin.process(data);
    require((result == VST3_RESULT_OK) == (output || frames == 0),
            "process answers ok with a stereo 32-bit output bus or no samples, an error otherwise");
    if (output && inputFinite) {
        require(allFinite(outs[0], frames) && allFinite(outs[1], frames),
                "finite input gives finite output");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kVariants = static_cast<std::size_t>(flanger::SimdLevel::kWidest) + 1;
    flanger::limitSimdLevel(static_cast<flanger::SimdLevel>(size % kVariants));

    InputReader in(data, size);
    Plugin plugin;
    std::size_t chunk = 0;
    plugin.load(readStateBytes(in, &chunk), chunk);
    while (!in.atEnd()) {
        switch (in.u8() % kCount) {
            case kProcess: processBlock(in, plugin); break;
            case kFlush: {
                vst3host::ParameterChanges changes;
                readChanges(in, changes);
                vst3_process_data flush{};
                flush.symbolicSampleSize = VST3_SAMPLE_32;
                flush.inputParameterChanges = changes.record();
                require(plugin.process(flush) == VST3_RESULT_OK, "a flush answers ok");
                break;
            }
            case kSetState: {
                const std::vector<std::uint8_t> bytes = readStateBytes(in, &chunk);
                plugin.load(bytes, chunk);
                break;
            }
            case kRoundTrip: {
                const std::vector<std::uint8_t> saved = plugin.save();
                Plugin fresh;
                require(fresh.load(saved, 0), "a saved state sets a new instance");
                require(fresh.save() == saved, "a set state saves the same bytes");
                break;
            }
            case kRestart:
                plugin.setRunning(false);
                plugin.setRunning(true);
                break;
            case kController: {
                const vst3_param_id id = readId(in);
                plugin.setFromController(id, in.f64());
                break;
            }
            default: break;
        }
        plugin.checkValues();
    }
    return 0;
}
