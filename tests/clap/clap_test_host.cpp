/*
 * A minimal CLAP host for tests: Library loads a .clap file once per path through its clap_entry
 * export and hands out the plug-in factory, and Host builds the clap_host record whose callbacks
 * log extension requests and params rescans. Events, OutStream and InStream back the event lists
 * and state streams with vectors. Instance creates a plug-in from a Library's factory and a Host's
 * record, then drives it through its function records: start, process or render, save and load
 * through the state extension, and stop plus destroy in the destructor. Each C callback is a
 * static member that casts the record's ctx or host_data back to its owning object, so that object
 * must outlive the record and keep its address.
 */
#include "tests/clap/clap_test_host.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "tests/support/plugin_loader.h"

namespace claphost {

Library* Library::open(const std::string& path) {
    // The cache holds successful opens only, so the same path always yields the same Library
    // pointer. A failed path is tried again, and reported again, on every call.
    static std::map<std::string, std::unique_ptr<Library>> opened;
    auto known = opened.find(path);
    if (known != opened.end()) return known->second.get();
    std::string error;
    const auto* entry = static_cast<const clap_plugin_entry*>(
        testhost::openPluginExport(path.c_str(), "clap_entry", error));
    if (entry == nullptr) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    // The short-circuit means init is never called on an entry whose major version is below 1.
    if (entry->clap_version.major < 1 || !entry->init(path.c_str())) {
        ADD_FAILURE() << path << ": entry version " << entry->clap_version.major
                      << " or init refused";
        return nullptr;
    }
    // Kept initialised to the end: deinit would have to come last.
    Library* library = new Library(path, entry);
    opened.emplace(path, std::unique_ptr<Library>(library));
    return library;
}

const clap_plugin_factory* Library::factory() const {
    // The factory is asked for on every call and may be null; Instance's constructor reports that
    // case.
    return static_cast<const clap_plugin_factory*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
}

Host::Host(bool offerParams, bool offerLatency)
    : offerParams_(offerParams), offerLatency_(offerLatency) {
    // Zeroing first leaves every field that is not set below as null.
    std::memset(&record_, 0, sizeof record_);
    record_.clap_version = {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION};
    // The static callbacks recover the Host from host_data, which is why Host cannot be copied: a
    // copy's record would still point at the original.
    record_.host_data = this;
    record_.name = "Orvane tests";
    record_.vendor = "";
    record_.url = "";
    record_.version = "1.0";
    record_.get_extension = getExtension;
    // The three request callbacks share one no-op.
    record_.request_restart = request;
    record_.request_process = request;
    record_.request_callback = request;
    // Aggregate order follows the clap_host_params fields: rescan, clear, request_flush.
    params_ = {rescan, clear, requestFlush};
    latency_ = {latencyChanged};
}

const void* CLAP_CALL Host::getExtension(const clap_host* host, const char* id) {
    Host* self = static_cast<Host*>(host->host_data);
    // Every request is logged before the answer is chosen, including a null ID, stored as
    // "(null)". Tests can then see which IDs were asked for even when the answer is null.
    self->askedExtensions.push_back(id != nullptr ? id : "(null)");
    if (id == nullptr) return nullptr;
    if (self->offerParams_ && std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &self->params_;
    if (self->offerLatency_ && std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &self->latency_;
    return nullptr;
}

void CLAP_CALL Host::rescan(const clap_host* host, std::uint32_t flags) {
    static_cast<Host*>(host->host_data)->rescans.push_back(flags);
}

clap_event_param_value paramEvent(std::uint32_t time, clap_id param, double value) {
    clap_event_param_value event;
    std::memset(&event, 0, sizeof event);
    event.header.size = sizeof event;
    event.header.time = time;
    event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    event.header.type = CLAP_EVENT_PARAM_VALUE;
    event.param_id = param;
    // -1 in note_id, port_index, channel and key makes the event address the parameter as a whole
    // rather than one note, port, channel or key.
    event.note_id = -1;
    event.port_index = -1;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

Events::Events() {
    // Both records carry this object as ctx, which size, get and tryPush cast back.
    list_ = {this, size, get};
    output_ = {this, tryPush};
}

void Events::add(std::uint32_t time, clap_id param, double value) {
    events_.push_back(paramEvent(time, param, value));
}

void Events::addForeign(std::uint32_t time, clap_id param, double value) {
    clap_event_param_value noteOn = paramEvent(time, param, value);
    noteOn.header.type = CLAP_EVENT_NOTE_ON;
    events_.push_back(noteOn);
    clap_event_param_value otherSpace = paramEvent(time, param, value);
    // A space ID other than the core one, with a type the core space would accept, so only the
    // space distinguishes it.
    otherSpace.header.space_id = 0x4f72;
    events_.push_back(otherSpace);
}

std::uint32_t CLAP_CALL Events::size(const clap_input_events* list) {
    return static_cast<std::uint32_t>(static_cast<const Events*>(list->ctx)->events_.size());
}

const clap_event_header* CLAP_CALL Events::get(const clap_input_events* list, std::uint32_t index) {
    const auto& events = static_cast<const Events*>(list->ctx)->events_;
    // An out-of-range index answers null rather than reading past the vector.
    return index < events.size() ? &events[index].header : nullptr;
}

bool CLAP_CALL Events::tryPush(const clap_output_events* list, const clap_event_header*) {
    // The pushed event is only counted, never stored, and the push always succeeds.
    ++static_cast<Events*>(list->ctx)->pushed;
    return true;
}

OutStream::OutStream(std::size_t chunk, std::int64_t failAfter)
    : chunk(chunk), failAfter(failAfter) {
    record = {this, write};
}

std::int64_t CLAP_CALL OutStream::write(const clap_ostream* stream, const void* buffer,
                                        std::uint64_t size) {
    OutStream* self = static_cast<OutStream*>(stream->ctx);
    // The failure test runs before writing, so a write may overshoot failAfter by up to chunk - 1.
    // With failAfter 10 and chunk 4, writes store 4, 4 and 4 bytes (12 in all), and the next call
    // answers -1. With failAfter 0, the first call fails.
    if (self->failAfter >= 0 && self->bytes.size() >= static_cast<std::size_t>(self->failAfter))
        return -1;
    // At most chunk bytes are taken per call and the count is returned, so the plug-in must loop
    // to write a larger buffer.
    const std::size_t now = static_cast<std::size_t>(std::min<std::uint64_t>(size, self->chunk));
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    self->bytes.insert(self->bytes.end(), bytes, bytes + now);
    return static_cast<std::int64_t>(now);
}

InStream::InStream(std::vector<std::uint8_t> bytes, std::size_t chunk, bool failAtEnd)
    : bytes(std::move(bytes)), chunk(chunk), failAtEnd(failAtEnd) {
    record = {this, read};
}

std::int64_t CLAP_CALL InStream::read(const clap_istream* stream, void* buffer,
                                      std::uint64_t size) {
    InStream* self = static_cast<InStream*>(stream->ctx);
    const std::size_t left = self->bytes.size() - self->position;
    // With 10 bytes and chunk 4, reads of any larger size return 4, 4, 2, then 0 (or -1 when
    // failAtEnd).
    if (left == 0) return self->failAtEnd ? -1 : 0;
    const std::size_t now =
        static_cast<std::size_t>(std::min<std::uint64_t>({size, self->chunk, left}));
    std::memcpy(buffer, self->bytes.data() + self->position, now);
    self->position += now;
    return static_cast<std::int64_t>(now);
}

Instance::Instance(Library& library, const char* pluginId, Host& host) {
    const clap_plugin_factory* factory = library.factory();
    if (factory == nullptr) {
        ADD_FAILURE() << library.path() << " has no plug-in factory";
        return;
    }
    // On any failure below, plugin_ stays or becomes null, which the destructor and the plugin()
    // check rely on.
    plugin_ = factory->create_plugin(factory, host.record(), pluginId);
    if (plugin_ == nullptr) {
        ADD_FAILURE() << library.path() << ": create_plugin(" << pluginId << ") answered null";
        return;
    }
    if (!plugin_->init(plugin_)) {
        ADD_FAILURE() << library.path() << ": init refused";
        // The plug-in was created, so it is destroyed even though init refused.
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
}

Instance::~Instance() {
    if (plugin_ == nullptr) return;
    // The plug-in is stopped and deactivated before destroy.
    stop();
    plugin_->destroy(plugin_);
}

bool Instance::start(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (!plugin_->activate(plugin_, sampleRate, minFrames, maxFrames)) return false;
    if (!plugin_->start_processing(plugin_)) {
        // Deactivating here keeps started_ false from meaning "still active": stop would otherwise
        // skip the deactivate.
        plugin_->deactivate(plugin_);
        return false;
    }
    started_ = true;
    return true;
}

void Instance::stop() {
    if (!started_) return;
    plugin_->stop_processing(plugin_);
    plugin_->deactivate(plugin_);
    started_ = false;
}

std::int32_t Instance::process(const float* const* in, float* const* out, std::uint32_t frames,
                               const Events* events, bool inPlace) {
    // A shared empty list stands in when the caller passes no events.
    static const Events none;
    if (events == nullptr) events = &none;
    float* inputs[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
    // In place, the input is first copied into the output buffers, and the input buffer then
    // points at that same memory, so the plug-in sees identical input and output pointers.
    if (inPlace) {
        std::copy(in[0], in[0] + frames, out[0]);
        std::copy(in[1], in[1] + frames, out[1]);
        inputs[0] = out[0];
        inputs[1] = out[1];
    }
    // Fields are data32, data64, channel_count, latency and constant_mask: two 32-bit channels,
    // none marked constant.
    clap_audio_buffer input{inputs, nullptr, 2, 0, 0};
    clap_audio_buffer output{const_cast<float**>(out), nullptr, 2, 0, 0};
    clap_process call;
    std::memset(&call, 0, sizeof call);
    call.steady_time = steadyTime_;
    call.frames_count = frames;
    call.transport = nullptr;
    call.audio_inputs = &input;
    call.audio_outputs = &output;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = 1;
    call.in_events = events->list();
    call.out_events = events->output();
    // steady_time advances by frames whatever process answers, so consecutive calls get contiguous
    // times.
    steadyTime_ += frames;
    return plugin_->process(plugin_, &call);
}

std::vector<std::vector<float>> Instance::render(
    const std::vector<std::vector<float>>& inputs, std::uint32_t block,
    const std::vector<clap_event_param_value>& automation) {
    // Length is taken from channel 0, and channel 1 must be at least as long.
    const std::size_t length = inputs[0].size();
    std::vector<std::vector<float>> outputs(2, std::vector<float>(length, 0.0f));
    std::size_t next = 0;
    for (std::size_t done = 0; done < length;) {
        // With length 1000 and block 256, the blocks are 256, 256, 256 and 232 frames.
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, length - done));
        Events events;
        // next only moves forward, so automation must be sorted by time. An event at time 300
        // falls in the second block (done 256, 300 < 512) and is added with time 44.
        for (; next < automation.size() && automation[next].header.time < done + frames; ++next) {
            events.add(static_cast<std::uint32_t>(automation[next].header.time - done),
                       automation[next].param_id, automation[next].value);
        }
        const float* in[2] = {inputs[0].data() + done, inputs[1].data() + done};
        float* out[2] = {outputs[0].data() + done, outputs[1].data() + done};
        EXPECT_EQ(process(in, out, frames, &events), CLAP_PROCESS_CONTINUE);
        done += frames;
    }
    return outputs;
}

std::vector<std::uint8_t> Instance::save(std::size_t chunk) {
    OutStream stream(chunk);
    // A refused save yields an empty vector; OutStream's default chunk lets each write take the
    // whole buffer.
    if (!state()->save(plugin_, &stream.record)) return {};
    return stream.bytes;
}

bool Instance::load(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
    InStream stream(bytes, chunk);
    return state()->load(plugin_, &stream.record);
}

double Instance::value(clap_id param) {
    // -1 is what the caller sees when get_value fails, alongside the reported expectation.
    double value = -1.0;
    EXPECT_TRUE(params()->get_value(plugin_, param, &value));
    return value;
}

}  // namespace claphost
