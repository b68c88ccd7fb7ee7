// A small CLAP host for the tests: loads a .clap library as a host does
// (dlopen or LoadLibrary, the data export `clap_entry`, init, the plug-in
// factory), offers a host record with no extensions unless a test asks for
// the params one, and drives instances through their records only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap_abi.h"
#include "tests/support/plugin_loader.h"

namespace claphost {

#ifdef ORVANE_CLAP_PATH
// The Orvane.clap the suites test: the one this build made, or the copy
// that ORVANE_TEST_CLAP names (an installed one).
inline const char* orvaneClapPath() {
    return testhost::testedPlugin("ORVANE_TEST_CLAP", ORVANE_CLAP_PATH);
}
#endif

// A .clap library, opened and initialised once per path for the test
// program's life (hosts keep them loaded too).
class Library {
   public:
    // Null after reporting a failure when the file cannot be loaded, has no
    // entry or its init refuses.
    static Library* open(const std::string& path);

    const clap_plugin_entry* entry() const { return entry_; }
    const clap_plugin_factory* factory() const;
    const std::string& path() const { return path_; }

   private:
    Library(std::string path, const clap_plugin_entry* entry)
        : path_(std::move(path)), entry_(entry) {}
    std::string path_;
    const clap_plugin_entry* entry_;
};

// The host record handed to create_plugin. Answers no extension unless
// asked to: with `offerParams` the params extension, counting rescan calls;
// with `offerLatency` the latency extension, whose `changed` does nothing.
class Host {
   public:
    explicit Host(bool offerParams = false, bool offerLatency = false);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    const clap_host* record() const { return &record_; }
    std::vector<std::uint32_t> rescans;        // flags of each params rescan
    std::vector<std::string> askedExtensions;  // every ID the plug-in asked for

   private:
    static const void* CLAP_CALL getExtension(const clap_host* host, const char* id);
    static void CLAP_CALL request(const clap_host*) {}
    static void CLAP_CALL rescan(const clap_host* host, std::uint32_t flags);
    static void CLAP_CALL clear(const clap_host*, clap_id, std::uint32_t) {}
    static void CLAP_CALL requestFlush(const clap_host*) {}
    static void CLAP_CALL latencyChanged(const clap_host*) {}

    clap_host record_;
    clap_host_params params_;
    clap_host_latency latency_;
    bool offerParams_;
    bool offerLatency_;
};

// Param value events for one block or flush, in the order added.
class Events {
   public:
    Events();
    void add(std::uint32_t time, clap_id param, double value);
    // A note-on in the core space and a value event in another space: both
    // are to be ignored by an effect.
    void addForeign(std::uint32_t time, clap_id param, double value);
    const clap_input_events* list() const { return &list_; }
    const clap_output_events* output() const { return &output_; }
    std::size_t pushed = 0;  // events the plug-in pushed to the output list

   private:
    static std::uint32_t CLAP_CALL size(const clap_input_events* list);
    static const clap_event_header* CLAP_CALL get(const clap_input_events* list,
                                                  std::uint32_t index);
    static bool CLAP_CALL tryPush(const clap_output_events* list, const clap_event_header* event);

    std::vector<clap_event_param_value> events_;
    clap_input_events list_;
    clap_output_events output_;
};

// Streams over memory that move at most `chunk` bytes per call, as hosts may.
struct OutStream {
    explicit OutStream(std::size_t chunk = SIZE_MAX, std::int64_t failAfter = -1);
    static std::int64_t CLAP_CALL write(const clap_ostream* stream, const void* buffer,
                                        std::uint64_t size);
    clap_ostream record;
    std::vector<std::uint8_t> bytes;
    std::size_t chunk;
    std::int64_t failAfter;  // bytes after which write answers -1; -1 for never
};

struct InStream {
    explicit InStream(std::vector<std::uint8_t> bytes, std::size_t chunk = SIZE_MAX,
                      bool failAtEnd = false);
    static std::int64_t CLAP_CALL read(const clap_istream* stream, void* buffer,
                                       std::uint64_t size);
    clap_istream record;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t chunk;
    bool failAtEnd;  // answer -1 instead of 0 at the end
};

// One plug-in instance: created and initialised by the constructor (check
// `plugin()` for null), deactivated and destroyed by the destructor.
class Instance {
   public:
    Instance(Library& library, const char* pluginId, Host& host);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin* plugin() const { return plugin_; }
    template <typename Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }
    const clap_plugin_params* params() const {
        return extension<clap_plugin_params>(CLAP_EXT_PARAMS);
    }
    const clap_plugin_state* state() const { return extension<clap_plugin_state>(CLAP_EXT_STATE); }

    // activate and start_processing; false when either refuses.
    bool start(double sampleRate = 44100.0, std::uint32_t minFrames = 1,
               std::uint32_t maxFrames = 4096);
    // stop_processing and deactivate, when started.
    void stop();

    // One process call over `frames` frames of the two channels: separate
    // input and output buffers unless `inPlace`. Answers the status.
    std::int32_t process(const float* const* in, float* const* out, std::uint32_t frames,
                         const Events* events = nullptr, bool inPlace = false);
    // Processes the inputs in blocks of `block` frames, with the events of
    // every block taken from `automation` (times relative to the whole run).
    std::vector<std::vector<float>> render(
        const std::vector<std::vector<float>>& inputs, std::uint32_t block,
        const std::vector<clap_event_param_value>& automation = {});

    // Saves the state into memory; empty after a failure.
    std::vector<std::uint8_t> save(std::size_t chunk = SIZE_MAX);
    bool load(const std::vector<std::uint8_t>& bytes, std::size_t chunk = SIZE_MAX);
    double value(clap_id param);

   private:
    const clap_plugin* plugin_ = nullptr;
    bool started_ = false;
    std::int64_t steadyTime_ = 0;
};

// A param value event for Instance::render.
clap_event_param_value paramEvent(std::uint32_t time, clap_id param, double value);

}  // namespace claphost
