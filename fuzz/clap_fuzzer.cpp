// A libFuzzer target for the CLAP plug-in: a saved state is untrusted input
// (sessions travel between machines), and so are the events and buffers a
// host hands to process. The input plays one instance's life: a state to
// load, then host calls in whatever order the input says, through the
// plug-in record and its extensions only. The plug-in's objects are linked
// in, built with the fuzzer's coverage and the sanitizers, and reached
// through `clap_entry` as a host reaches them.
//
// Input format, read front to back (past the end every byte reads as 0):
//   state    length:u8, then that many bytes, chunk:u8 (bytes per read; 0 = all)
//   active:u8 (bit 0: load the state after activating, so that it waits for
//            the audio thread)
// then operations, each one byte (taken modulo their number) and operands:
//   0 process     frames:u16 (modulo 4097) events buffers:u8 signal
//   1 flush       events
//   2 reset
//   3 restart     (deactivate, activate again)
//   4 load        a state as above
//   5 round trip  (save, load into a new instance, save again)
// events = count:u8 (modulo 17), each kind:u8 time:u16 id:u8 value:f64 (any
// bit pattern), where kind % 6 is 0 param value, 1 param mod, 2 gesture
// begin, 3 note on, 4 param value of another event space, 5 param value
// whose size is too short; kind bit 3 writes `time` as is, else it is taken
// modulo the block's frames (+1); an id of 255 reads a whole id:u32 after it.
// buffers: bit 0 in place, bit 1 no output port, bit 2 one channel only,
// bit 3 a null channel pointer. signal = form:u8, then 0 noise scaled by an
// f32, 1 a constant f32, 2 silence.
//
// The sample loop's variant is the input's length modulo their number, as in
// the VST 2 target.
//
// Invariants checked beside the sanitizers: process answers continue with
// two stereo ports and error without; finite input gives finite output (the
// values are always finite: the plug-in keeps them within [0, 1]); every
// value reads back as a number in [0, 1]; a state the plug-in refuses leaves
// the values as they were; a saved state loads into a new instance, which
// saves the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "clap/clap_abi.h"
#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/signals.h"

extern "C" const clap_plugin_entry clap_entry;

namespace {

using fuzzinput::InputReader;
using fuzzinput::require;

constexpr std::uint32_t kMaxFrames = 4096;
constexpr std::size_t kMaxEvents = 16;

enum Operation : std::uint8_t { kProcess, kFlush, kReset, kRestart, kLoad, kRoundTrip, kCount };

const clap_host* fuzzHost() {
    static const clap_host host = [] {
        clap_host record;
        std::memset(&record, 0, sizeof record);
        record.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
        record.name = "orvane fuzz";
        record.vendor = "";
        record.url = "";
        record.version = "1";
        record.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
        record.request_restart = record.request_process =
            record.request_callback = [](const clap_host*) {};
        return record;
    }();
    return &host;
}

// Events for one call, each in storage of a whole param value event.
class EventList {
   public:
    EventList() {
        list_ = {this, size, get};
        output_ = {this, [](const clap_output_events*, const clap_event_header*) { return true; }};
    }

    void read(InputReader& in, std::uint32_t frames) {
        events_.clear();
        const std::size_t count = in.u8() % (kMaxEvents + 1);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t kind = in.u8();
            const std::uint16_t time = in.u16();
            std::uint32_t id = in.u8();
            if (id == 255) id = in.u32();
            clap_event_param_value event;
            std::memset(&event, 0, sizeof event);
            event.header.size = sizeof event;
            event.header.time = (kind & 8) != 0 ? time : time % (frames + 1);
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.param_id = id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = in.f64();
            switch (kind % 6) {
                case 1: event.header.type = CLAP_EVENT_PARAM_MOD; break;
                case 2:
                    event.header.type = CLAP_EVENT_PARAM_GESTURE_BEGIN;
                    event.header.size = 20;
                    break;
                case 3: event.header.type = CLAP_EVENT_NOTE_ON; break;
                case 4: event.header.space_id = 0x4f72; break;
                case 5: event.header.size = sizeof(clap_event_header) + 4; break;
                default: break;
            }
            events_.push_back(event);
        }
    }

    const clap_input_events* input() const { return &list_; }
    const clap_output_events* output() const { return &output_; }

   private:
    static std::uint32_t CLAP_CALL size(const clap_input_events* list) {
        return static_cast<std::uint32_t>(static_cast<const EventList*>(list->ctx)->events_.size());
    }
    static const clap_event_header* CLAP_CALL get(const clap_input_events* list,
                                                  std::uint32_t index) {
        const auto& events = static_cast<const EventList*>(list->ctx)->events_;
        return index < events.size() ? &events[index].header : nullptr;
    }

    std::vector<clap_event_param_value> events_;
    clap_input_events list_;
    clap_output_events output_;
};

struct ByteStream {
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t chunk = 0;  // bytes per call; 0 for all that are asked

    static std::int64_t CLAP_CALL read(const clap_istream* stream, void* buffer,
                                       std::uint64_t size) {
        auto* self = static_cast<ByteStream*>(stream->ctx);
        std::uint64_t now = std::min<std::uint64_t>(size, self->bytes.size() - self->position);
        if (self->chunk != 0) now = std::min<std::uint64_t>(now, self->chunk);
        if (now == 0) return 0;
        std::memcpy(buffer, self->bytes.data() + self->position, static_cast<std::size_t>(now));
        self->position += static_cast<std::size_t>(now);
        return static_cast<std::int64_t>(now);
    }

    static std::int64_t CLAP_CALL write(const clap_ostream* stream, const void* buffer,
                                        std::uint64_t size) {
        auto* self = static_cast<ByteStream*>(stream->ctx);
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        if (size == 0) return 0;
        self->bytes.insert(self->bytes.end(), bytes, bytes + size);
        return static_cast<std::int64_t>(size);
    }
};

bool allFinite(const float* samples, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
    }
    return true;
}

class Plugin {
   public:
    Plugin() {
        const auto* factory =
            static_cast<const clap_plugin_factory*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
        require(factory != nullptr, "the factory is there");
        plugin_ = factory->create_plugin(factory, fuzzHost(), "org.orvane.flanger");
        require(plugin_ != nullptr && plugin_->init(plugin_), "an instance is made");
        params_ = static_cast<const clap_plugin_params*>(
            plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
        state_ =
            static_cast<const clap_plugin_state*>(plugin_->get_extension(plugin_, CLAP_EXT_STATE));
        require(params_ != nullptr && state_ != nullptr, "params and state are offered");
    }
    ~Plugin() {
        setActive(false);
        plugin_->destroy(plugin_);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    void setActive(bool active) {
        if (active == active_) return;
        if (active) {
            require(plugin_->activate(plugin_, 44100.0, 1, kMaxFrames) &&
                        plugin_->start_processing(plugin_),
                    "activate and start_processing succeed");
        } else {
            plugin_->stop_processing(plugin_);
            plugin_->deactivate(plugin_);
        }
        active_ = active;
    }

    std::vector<double> values() const {
        std::vector<double> all(flanger::kNumParams);
        for (std::uint32_t id = 0; id < flanger::kNumParams; ++id) {
            require(params_->get_value(plugin_, id, &all[id]), "get_value answers");
            require(all[id] >= 0.0 && all[id] <= 1.0, "every value is a number in [0, 1]");
        }
        return all;
    }

    bool load(std::vector<std::uint8_t> bytes, std::size_t chunk) {
        ByteStream stream{std::move(bytes), 0, chunk};
        const clap_istream record{&stream, ByteStream::read};
        const std::vector<double> before = values();
        const bool loaded = state_->load(plugin_, &record);
        if (!loaded) require(values() == before, "a refused state changes no value");
        return loaded;
    }

    std::vector<std::uint8_t> save() const {
        ByteStream stream;
        const clap_ostream record{&stream, ByteStream::write};
        require(state_->save(plugin_, &record), "save succeeds");
        return stream.bytes;
    }

    void flush(const EventList& events) {
        params_->flush(plugin_, events.input(), events.output());
    }
    void reset() {
        if (active_) plugin_->reset(plugin_);
    }
    std::int32_t process(const clap_process& call) {
        setActive(true);
        return plugin_->process(plugin_, &call);
    }

   private:
    const clap_plugin* plugin_ = nullptr;
    const clap_plugin_params* params_ = nullptr;
    const clap_plugin_state* state_ = nullptr;
    bool active_ = false;
};

std::vector<std::uint8_t> readStateBytes(InputReader& in, std::size_t* chunk) {
    std::vector<std::uint8_t> bytes(in.u8());
    for (std::uint8_t& byte : bytes) byte = in.u8();
    *chunk = in.u8();
    return bytes;
}

void fillSignal(InputReader& in, std::vector<float>* channels, std::uint32_t frames) {
    const std::uint8_t form = in.u8() % 3;
    const float operand = form == 2 ? 0.0f : in.f32();
    const std::vector<float> noise = signals::noise(2 * std::size_t{frames}, 0x9e3779b9u);
    for (std::size_t c = 0; c < 2; ++c) {
        // At least one sample, so that a block of none still has channels.
        channels[c].assign(std::max<std::size_t>(frames, 1), 0.0f);
        for (std::size_t i = 0; i < frames; ++i) {
            channels[c][i] = form == 0 ? noise[c * frames + i] * operand : operand;
        }
    }
}

void processBlock(InputReader& in, Plugin& plugin, EventList& events) {
    const std::uint32_t frames = in.u16() % (kMaxFrames + 1);
    events.read(in, frames);
    const std::uint8_t buffers = in.u8();
    std::vector<float> input[2];
    fillSignal(in, input, frames);
    const std::size_t length = std::max<std::uint32_t>(frames, 1);
    std::vector<float> separate[2] = {std::vector<float>(length, NAN),
                                      std::vector<float>(length, NAN)};
    const bool inPlace = (buffers & 1) != 0;
    float* ins[2] = {input[0].data(), input[1].data()};
    float* outs[2] = {inPlace ? ins[0] : separate[0].data(), inPlace ? ins[1] : separate[1].data()};
    const bool inputFinite = allFinite(ins[0], frames) && allFinite(ins[1], frames);
    if ((buffers & 8) != 0) outs[1] = nullptr;

    clap_audio_buffer inputPort{ins, nullptr, (buffers & 4) != 0 ? 1u : 2u, 0, 0};
    clap_audio_buffer outputPort{outs, nullptr, 2, 0, 0};
    clap_process call;
    std::memset(&call, 0, sizeof call);
    call.steady_time = -1;
    call.frames_count = frames;
    call.audio_inputs = &inputPort;
    call.audio_outputs = (buffers & 2) != 0 ? nullptr : &outputPort;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = (buffers & 2) != 0 ? 0 : 1;
    call.in_events = events.input();
    call.out_events = events.output();
    const bool stereo = (buffers & (2 | 4 | 8)) == 0;
    const std::int32_t status = plugin.process(call);
    require(status == (stereo ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR),
            "process answers continue with two stereo ports, error without");
    if (stereo && inputFinite) {
        require(allFinite(outs[0], frames) && allFinite(outs[1], frames),
                "finite input gives finite output");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = clap_entry.init("orvane-fuzz.clap");
    require(initialised, "the entry's init succeeds");
    constexpr std::size_t kVariants = static_cast<std::size_t>(flanger::SimdLevel::kWidest) + 1;
    flanger::limitSimdLevel(static_cast<flanger::SimdLevel>(size % kVariants));

    InputReader in(data, size);
    Plugin plugin;
    std::size_t chunk = 0;
    std::vector<std::uint8_t> state = readStateBytes(in, &chunk);
    if ((in.u8() & 1) != 0) plugin.setActive(true);
    plugin.load(std::move(state), chunk);

    EventList events;
    while (!in.atEnd()) {
        switch (in.u8() % kCount) {
            case kProcess: processBlock(in, plugin, events); break;
            case kFlush:
                events.read(in, 0);
                plugin.flush(events);
                break;
            case kReset: plugin.reset(); break;
            case kRestart:
                plugin.setActive(false);
                plugin.setActive(true);
                break;
            case kLoad: {
                state = readStateBytes(in, &chunk);
                plugin.load(std::move(state), chunk);
                break;
            }
            case kRoundTrip: {
                const std::vector<std::uint8_t> saved = plugin.save();
                Plugin fresh;
                require(fresh.load(saved, 0), "a saved state loads");
                require(fresh.save() == saved, "a loaded state saves the same bytes");
                break;
            }
            default: break;
        }
        plugin.values();
    }
    return 0;
}
