// A small VST 3 host for the tests, the benchmarks and the fuzzer, written
// from the interface's declarations in vst3/vst3_abi.h: loads a module as a
// host does (dlopen or LoadLibrary, ModuleEntry or InitDll, GetPluginFactory),
// creates an instance through the factory, and drives it through its
// interfaces only: initialize (through the component and, as Ardour does,
// the controller), buses, setupProcessing, setActive, setProcessing, process
// with parameter queues, state through memory streams, and back down to
// terminate, release and the module's exit. Plain C++ (no test framework):
// failures are answered as results and texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst3/vst3_abi.h"

namespace vst3host {

// A loaded module. Opened once per path and kept loaded for the program's
// life, as hosts keep them; exit() calls the module's exit early.
class Module {
   public:
    // The module binary at `path`, entered; null with the reason in `error`.
    static Module* open(const std::string& path, std::string& error);

    // The factory, with the reference GetPluginFactory gave released again
    // (the factory is the module's, valid while it is loaded).
    vst3_plugin_factory* factory() const { return factory_; }
    // ModuleExit or ExitDll; false when the module has none or it refused.
    bool exit();
    // ModuleEntry or InitDll again, as hosts that scan and then load do.
    bool enter();

   private:
    Module() = default;
    void* library_ = nullptr;
    vst3_plugin_factory* factory_ = nullptr;
};

// The path of the module binary inside a bundle for this build's platform:
// BUNDLE/Contents/x86_64-linux/Orvane.so and the like.
std::string moduleInBundle(const std::string& bundle, const std::string& name);

// A memory stream as a host gives one: reads and writes move at most
// `chunk` bytes per call; it may start with bytes of the host's own.
class MemoryStream {
   public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes = {}, std::size_t chunk = SIZE_MAX);
    vst3_bstream* record() { return reinterpret_cast<vst3_bstream*>(&face_); }
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t chunk;
    bool failWrites = false;  // write answers an error
    bool failReads = false;   // read answers an error

   private:
    struct Face {
        const vst3_bstream_table* table;
        MemoryStream* self;
    } face_;
};

// The points of one process call, by parameter: one queue per parameter ID,
// points kept in the order added.
class ParameterChanges {
   public:
    ParameterChanges();
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;
    void add(vst3_param_id id, std::int32_t offset, double value);
    bool empty() const { return queues_.empty(); }
    vst3_parameter_changes* record() { return reinterpret_cast<vst3_parameter_changes*>(&face_); }

    struct Queue {
        const vst3_param_value_queue_table* table;
        vst3_param_id id;
        std::vector<std::pair<std::int32_t, double>> points;
    };

   private:
    struct Face {
        const vst3_parameter_changes_table* table;
        ParameterChanges* self;
    } face_;
    std::vector<std::unique_ptr<Queue>> queues_;

    friend struct ChangesAccess;
};

// One point of automation over a whole render: from sample `time` (counted
// from the render's start) on, parameter `id` has normalised value `value`.
struct Point {
    std::uint32_t time;
    vst3_param_id id;
    double value;
};

using Channels = std::vector<std::vector<float>>;

// One instance: created, initialised through both interfaces, answered its
// interfaces; stopped, terminated and released by the destructor.
class Instance {
   public:
    // Check ok() and error() after construction.
    explicit Instance(Module& module);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    vst3_component* component() const { return component_; }
    vst3_audio_processor* processor() const { return processor_; }
    vst3_edit_controller* controller() const { return controller_; }

    // Stereo buses, setupProcessing, setActive(true), setProcessing(true);
    // false (with error()) when the plug-in refuses a step.
    bool start(double sampleRate = 44100.0, std::int32_t maxBlock = 4096,
               std::int32_t processMode = VST3_PROCESS_REALTIME);
    // setProcessing(false), setActive(false), when started.
    void stop();

    // One process call over `frames` frames: separate input and output
    // buffers unless `inPlace` (the inputs are copied into the outputs
    // first). Answers the plug-in's result.
    vst3_result process(const float* const* in, float* const* out, std::int32_t frames,
                        ParameterChanges* changes = nullptr, bool inPlace = false,
                        std::int32_t processMode = VST3_PROCESS_REALTIME);
    // A process call with no samples and no buffers: the changes alone.
    vst3_result flush(ParameterChanges* changes);
    // The inputs in blocks of `block` frames, each block given the points
    // of `automation` (sorted by time) that fall in it.
    Channels render(const Channels& inputs, std::int32_t block,
                    const std::vector<Point>& automation = {}, bool inPlace = false);

    // IComponent::getState into memory; empty after a failure.
    std::vector<std::uint8_t> save();
    // IComponent::setState, then, when it took them, the controller's
    // setComponentState with the same bytes, as hosts do.
    vst3_result load(const std::vector<std::uint8_t>& bytes, std::size_t chunk = SIZE_MAX);

   private:
    bool fail(const std::string& what);

    vst3_component* component_ = nullptr;
    vst3_audio_processor* processor_ = nullptr;
    vst3_edit_controller* controller_ = nullptr;
    bool started_ = false;
    std::int64_t time_ = 0;
    std::string error_;
};

// The UTF-16 text as ASCII (other characters as '?').
std::string narrow(const vst3_char16* text);
std::u16string widen(const std::string& text);

// The 16 bytes of an identifier as hosts print it on Linux and Windows
// alike: 32 hex digits of the four words.
std::string uidText(const std::uint8_t* uid);

}  // namespace vst3host
