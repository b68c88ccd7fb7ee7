/*
 * A small VST 3 host for the tests. It loads a module, creates an instance of the module's first
 * class and makes the calls a host makes. Each host-side object (host application, memory stream,
 * parameter change list, value queue) is a struct whose first field points to a constant function
 * table, so the plug-in calls back into static functions that recover the C++ object from the
 * pointer it was given. Module::open keeps each opened module in a static map by path. Instance
 * creates and initialises the component, processor and controller, and passes the component's
 * state to the controller. It must be started before process or render, and the destructor stops,
 * terminates and releases it.
 */
#include "tests/vst3/vst3_test_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vst3host {

namespace {

// Each interface ID is kept as a 16-byte array so sameId can compare it bytewise, and queryOwn can
// take its address as a template argument.
constexpr std::uint8_t kComponentIid[16] = VST3_IID_COMPONENT;
constexpr std::uint8_t kAudioProcessorIid[16] = VST3_IID_AUDIO_PROCESSOR;
constexpr std::uint8_t kEditControllerIid[16] = VST3_IID_EDIT_CONTROLLER;
constexpr std::uint8_t kFUnknownIid[16] = VST3_IID_FUNKNOWN;
constexpr std::uint8_t kHostApplicationIid[16] = VST3_IID_HOST_APPLICATION;
constexpr std::uint8_t kBStreamIid[16] = VST3_IID_BSTREAM;
constexpr std::uint8_t kParameterChangesIid[16] = VST3_IID_PARAMETER_CHANGES;
constexpr std::uint8_t kParamValueQueueIid[16] = VST3_IID_PARAM_VALUE_QUEUE;
constexpr std::uint8_t kFactoryIid[16] = VST3_IID_PLUGIN_FACTORY;

// Both pointers must reach at least 16 bytes; the compare is exact, with no reordering of the
// words.
bool sameId(const void* a, const std::uint8_t* b) { return std::memcmp(a, b, 16) == 0; }

// Host objects live on the test's stack or heap for as long as the plug-in
// may use them; their counts mean nothing.
std::uint32_t VST3_CALL fixedAddRef(void*) { return 1; }
std::uint32_t VST3_CALL fixedRelease(void*) { return 1; }

// Answers with the object itself for FUnknown and for the one interface named by the template
// argument. A null iid or any other ID sets *obj to null. No reference is added, which matches the
// fixed counts above.
template <const std::uint8_t* kIid>
vst3_result VST3_CALL queryOwn(void* self, const std::uint8_t* iid, void** obj) {
    if (iid != nullptr && (sameId(iid, kFUnknownIid) || sameId(iid, kIid))) {
        *obj = self;
        return VST3_RESULT_OK;
    }
    *obj = nullptr;
    return VST3_NO_INTERFACE;
}

// ---- IHostApplication ----

vst3_result VST3_CALL hostName(void*, vst3_char16* out) {
    // sizeof counts the terminating NUL, so 13 code units are copied and the name arrives
    // terminated in the caller's buffer.
    const char name[] = "Orvane tests";
    for (std::size_t i = 0; i < sizeof name; ++i) out[i] = static_cast<vst3_char16>(name[i]);
    return VST3_RESULT_OK;
}

// The host creates no objects for the plug-in: every request answers null with VST3_RESULT_FALSE.
vst3_result VST3_CALL hostCreateInstance(void*, std::uint8_t*, std::uint8_t*, void** obj) {
    *obj = nullptr;
    return VST3_RESULT_FALSE;
}

constexpr vst3_host_application_table kHostTable = {queryOwn<kHostApplicationIid>, fixedAddRef,
                                                    fixedRelease, hostName, hostCreateInstance};
// Passed to initialize as the context; it passes as an FUnknown because its only field is the
// table pointer.
vst3_host_application hostApplication = {&kHostTable};

// ---- IBStream over memory ----

struct StreamFace {
    // The table pointer must come first, since the plug-in reaches the functions through the
    // struct's address; self leads back to the owning MemoryStream.
    const vst3_bstream_table* table;
    MemoryStream* self;
};
MemoryStream& streamOf(void* self) { return *static_cast<StreamFace*>(self)->self; }

// Reads the smallest of the request, chunk and the bytes left, so a small chunk forces short
// reads. For example, with 10 bytes, position 8, chunk 4 and size 16, 2 bytes are read. At or past
// the end it reads nothing and still answers OK with done 0.
vst3_result VST3_CALL streamRead(void* self, void* buffer, std::int32_t size, std::int32_t* done) {
    MemoryStream& stream = streamOf(self);
    if (done != nullptr) *done = 0;
    if (stream.failReads || size < 0) return VST3_INTERNAL_ERROR;
    // Clamping position keeps the subtraction from wrapping when a seek has left the position
    // beyond the end.
    const std::size_t left = stream.bytes.size() - std::min(stream.position, stream.bytes.size());
    const std::size_t now = std::min({static_cast<std::size_t>(size), stream.chunk, left});
    if (now > 0) std::memcpy(buffer, stream.bytes.data() + stream.position, now);
    stream.position += now;
    if (done != nullptr) *done = static_cast<std::int32_t>(now);
    return VST3_RESULT_OK;
}

// Writes at most chunk bytes per call and grows the vector to cover them. A position beyond the
// end leaves a zero-filled gap: writing 3 bytes at position 12 of 10 gives 15 bytes, with bytes 10
// and 11 zero.
vst3_result VST3_CALL streamWrite(void* self, void* buffer, std::int32_t size, std::int32_t* done) {
    MemoryStream& stream = streamOf(self);
    if (done != nullptr) *done = 0;
    if (stream.failWrites || size < 0) return VST3_INTERNAL_ERROR;
    const std::size_t now = std::min(static_cast<std::size_t>(size), stream.chunk);
    if (stream.bytes.size() < stream.position + now) stream.bytes.resize(stream.position + now);
    std::memcpy(stream.bytes.data() + stream.position, buffer, now);
    stream.position += now;
    if (done != nullptr) *done = static_cast<std::int32_t>(now);
    return VST3_RESULT_OK;
}

// Any mode other than current or end is taken from the start. A target past the end is accepted,
// but a negative one is refused and the position is left unchanged.
vst3_result VST3_CALL streamSeek(void* self, std::int64_t position, std::int32_t mode,
                                 std::int64_t* result) {
    MemoryStream& stream = streamOf(self);
    std::int64_t base = 0;
    if (mode == VST3_SEEK_CURRENT) base = static_cast<std::int64_t>(stream.position);
    if (mode == VST3_SEEK_END) base = static_cast<std::int64_t>(stream.bytes.size());
    if (base + position < 0) return VST3_INVALID_ARGUMENT;
    stream.position = static_cast<std::size_t>(base + position);
    if (result != nullptr) *result = static_cast<std::int64_t>(stream.position);
    return VST3_RESULT_OK;
}

vst3_result VST3_CALL streamTell(void* self, std::int64_t* position) {
    if (position == nullptr) return VST3_INVALID_ARGUMENT;
    *position = static_cast<std::int64_t>(streamOf(self).position);
    return VST3_RESULT_OK;
}

constexpr vst3_bstream_table kStreamTable = {
    queryOwn<kBStreamIid>, fixedAddRef, fixedRelease, streamRead,
    streamWrite,           streamSeek,  streamTell};

// ---- IParamValueQueue and IParameterChanges ----

using Queue = ParameterChanges::Queue;
// A Queue is itself the plug-in's queue object: its first field is the table pointer, as
// ParameterChanges::add builds it.
Queue& queueOf(void* self) { return *static_cast<Queue*>(self); }

vst3_param_id VST3_CALL queueId(void* self) { return queueOf(self).id; }

std::int32_t VST3_CALL queuePointCount(void* self) {
    return static_cast<std::int32_t>(queueOf(self).points.size());
}

// Points come back in the order they were added, unsorted and with duplicates kept. A bad index or
// a null out-pointer is refused.
vst3_result VST3_CALL queueGetPoint(void* self, std::int32_t index, std::int32_t* offset,
                                    vst3_param_value* value) {
    const Queue& queue = queueOf(self);
    if (index < 0 || static_cast<std::size_t>(index) >= queue.points.size() || offset == nullptr ||
        value == nullptr) {
        return VST3_INVALID_ARGUMENT;
    }
    *offset = queue.points[index].first;
    *value = queue.points[index].second;
    return VST3_RESULT_OK;
}

// Output queues are not offered: an effect without output parameters
// never adds any.
vst3_result VST3_CALL queueAddPoint(void*, std::int32_t, vst3_param_value, std::int32_t* index) {
    if (index != nullptr) *index = -1;
    return VST3_RESULT_FALSE;
}

// The entries follow the table's field order; a swap would send the plug-in to the wrong function.
constexpr vst3_param_value_queue_table kQueueTable = {queryOwn<kParamValueQueueIid>,
                                                      fixedAddRef,
                                                      fixedRelease,
                                                      queueId,
                                                      queuePointCount,
                                                      queueGetPoint,
                                                      queueAddPoint};

}  // namespace

// Adapts ParameterChanges to the parameter-changes table by reaching its queues_ list.
struct ChangesAccess {
    static ParameterChanges& of(void* self) {
        // Mirrors the layout of ParameterChanges' face_: the table pointer, then the back pointer.
        // The plug-in's pointer is the face's address.
        struct Face {
            const vst3_parameter_changes_table* table;
            ParameterChanges* self;
        };
        return *static_cast<Face*>(self)->self;
    }
    static std::int32_t VST3_CALL count(void* self) {
        return static_cast<std::int32_t>(of(self).queues_.size());
    }
    // Hands out the Queue itself, which works because its first field is the table pointer. An
    // index out of range gives null.
    static vst3_param_value_queue* VST3_CALL data(void* self, std::int32_t index) {
        auto& queues = of(self).queues_;
        if (index < 0 || static_cast<std::size_t>(index) >= queues.size()) return nullptr;
        return reinterpret_cast<vst3_param_value_queue*>(queues[index].get());
    }
    // The list takes no new queues from the plug-in: index -1 and null.
    static vst3_param_value_queue* VST3_CALL add(void*, const vst3_param_id*, std::int32_t* index) {
        if (index != nullptr) *index = -1;
        return nullptr;
    }
};

namespace {
constexpr vst3_parameter_changes_table kChangesTable = {
    queryOwn<kParameterChangesIid>, fixedAddRef,         fixedRelease,
    ChangesAccess::count,           ChangesAccess::data, ChangesAccess::add};
}  // namespace

// face_ stores this, so a copied or moved stream would still lead the plug-in to the original's
// address.
MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes, std::size_t chunk)
    : bytes(std::move(bytes)), chunk(chunk), face_{&kStreamTable, this} {}

ParameterChanges::ParameterChanges() : face_{&kChangesTable, this} {}

// Points for one ID collect in one queue in call order, and a new ID appends a queue. For example,
// add(kRate, 5), add(kMax, 0), add(kRate, 9) gives two queues: kRate with offsets 5 and 9, and
// kMax with 0. Nothing is sorted or merged.
void ParameterChanges::add(vst3_param_id id, std::int32_t offset, double value) {
    for (auto& queue : queues_) {
        if (queue->id == id) {
            queue->points.emplace_back(offset, value);
            return;
        }
    }
    queues_.push_back(std::unique_ptr<Queue>(new Queue{&kQueueTable, id, {{offset, value}}}));
}

// ---- Module ----

#if defined(_WIN32)
template <typename Function>
Function lookUp(void* library, const char* name) {
    // memcpy turns the looked-up address into the function pointer type without a direct cast; a
    // lookup that finds nothing gives null.
    FARPROC found = GetProcAddress(static_cast<HMODULE>(library), name);
    Function function;
    std::memcpy(&function, &found, sizeof function);
    return found != nullptr ? function : nullptr;
}
#else
template <typename Function>
Function lookUp(void* library, const char* name) {
    void* found = dlsym(library, name);
    Function function;
    std::memcpy(&function, &found, sizeof function);
    return found != nullptr ? function : nullptr;
}
#endif

// A path opened before returns the cached Module. A failure caches nothing, so a later open tries
// again.
Module* Module::open(const std::string& path, std::string& error) {
    static std::map<std::string, std::unique_ptr<Module>> opened;
    auto known = opened.find(path);
    if (known != opened.end()) return known->second.get();
    std::unique_ptr<Module> module(new Module);
#if defined(_WIN32)
    module->library_ = LoadLibraryA(path.c_str());
    if (module->library_ == nullptr) {
        error = "cannot load " + path + ": error " + std::to_string(GetLastError());
        return nullptr;
    }
#else
    module->library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->library_ == nullptr) {
        error = "cannot load " + path + ": " + dlerror();
        return nullptr;
    }
#endif
    if (!module->enter()) {
        error = path + ": the module entry is missing or refused";
        return nullptr;
    }
    auto getFactory = lookUp<vst3_get_plugin_factory>(module->library_, "GetPluginFactory");
    if (getFactory == nullptr) {
        error = path + " has no export GetPluginFactory";
        return nullptr;
    }
    vst3_plugin_factory* factory = getFactory();
    if (factory == nullptr) {
        error = path + ": GetPluginFactory answered null";
        return nullptr;
    }
    void* asked = nullptr;
    if (factory->table->queryInterface(factory, kFactoryIid, &asked) != VST3_RESULT_OK ||
        asked != factory) {
        error = path + ": the factory does not answer IPluginFactory";
        return nullptr;
    }
    factory->table->release(factory);
    factory->table->release(factory);
    module->factory_ = factory;
    Module* result = module.get();
    opened.emplace(path, std::move(module));
    return result;
}

// On Windows InitDll is optional and its absence counts as success. Elsewhere ModuleEntry must
// exist and receives the library handle.
bool Module::enter() {
#if defined(_WIN32)
    auto entry = lookUp<vst3_init_dll>(library_, "InitDll");
    return entry == nullptr || entry();
#else
    auto entry = lookUp<vst3_module_entry>(library_, "ModuleEntry");
    return entry != nullptr && entry(library_);
#endif
}

// A missing exit function counts as a failure, just like one that answers false.
bool Module::exit() {
#if defined(_WIN32)
    auto exitFunction = lookUp<vst3_exit_dll>(library_, "ExitDll");
#else
    auto exitFunction = lookUp<vst3_module_exit>(library_, "ModuleExit");
#endif
    return exitFunction != nullptr && exitFunction();
}

// Builds the platform's path inside a bundle, choosing the Linux architecture by pointer width.
// For bundle "B" and name "N" on 64-bit Linux this gives "B/Contents/x86_64-linux/N.so".
std::string moduleInBundle(const std::string& bundle, const std::string& name) {
#if defined(_WIN32) && defined(_WIN64)
    return bundle + "/Contents/x86_64-win/" + name + ".vst3";
#elif defined(_WIN32)
    return bundle + "/Contents/x86-win/" + name + ".vst3";
#elif UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
#else
    return bundle + "/Contents/i386-linux/" + name + ".so";
#endif
}

// ---- Instance ----

bool Instance::fail(const std::string& what) {
    // Only the first error is kept, so later failures that follow from it do not hide the cause.
    // It returns false so callers can write return fail(...).
    if (error_.empty()) error_ = what;
    return false;
}

Instance::Instance(Module& module) {
    // Each step that fails records why and returns, leaving the later pointers null; ok() then
    // reports the failure and the destructor skips what was never obtained.
    vst3_plugin_factory* factory = module.factory();
    vst3_class_info info;
    if (factory->table->getClassInfo(factory, 0, &info) != VST3_RESULT_OK) {
        fail("getClassInfo(0) failed");
        return;
    }
    void* object = nullptr;
    if (factory->table->createInstance(factory, reinterpret_cast<const char*>(info.cid),
                                       reinterpret_cast<const char*>(kComponentIid),
                                       &object) != VST3_RESULT_OK ||
        object == nullptr) {
        fail("createInstance(IComponent) failed");
        return;
    }
    component_ = static_cast<vst3_component*>(object);
    // The global hostApplication is handed over as the FUnknown context for both initialize calls.
    auto* context = reinterpret_cast<vst3_funknown*>(&hostApplication);
    if (component_->table->initialize(component_, context) != VST3_RESULT_OK) {
        fail("IComponent::initialize failed");
        return;
    }
    if (component_->table->queryInterface(component_, kAudioProcessorIid, &object) !=
        VST3_RESULT_OK) {
        fail("no IAudioProcessor");
        return;
    }
    processor_ = static_cast<vst3_audio_processor*>(object);
    if (component_->table->queryInterface(component_, kEditControllerIid, &object) !=
        VST3_RESULT_OK) {
        fail("no IEditController on the component");
        return;
    }
    controller_ = static_cast<vst3_edit_controller*>(object);
    // As Ardour does: the controller is initialised too, although it is
    // the same object.
    if (controller_->table->initialize(controller_, context) != VST3_RESULT_OK) {
        fail("IEditController::initialize failed");
        return;
    }
    // The controller learns the component's state, as hosts tell it.
    MemoryStream stream;
    if (component_->table->getState(component_, stream.record()) != VST3_RESULT_OK) {
        fail("IComponent::getState failed");
        return;
    }
    // Rewinds so the controller reads from the first byte getState wrote.
    stream.position = 0;
    if (controller_->table->setComponentState(controller_, stream.record()) != VST3_RESULT_OK)
        fail("IEditController::setComponentState refused the component's own state");
}

// Stops processing first, then terminates and releases the controller before releasing the
// processor and terminating the component.
Instance::~Instance() {
    stop();
    if (controller_ != nullptr) {
        controller_->table->terminate(controller_);
        controller_->table->release(controller_);
    }
    if (processor_ != nullptr) processor_->table->release(processor_);
    if (component_ != nullptr) {
        component_->table->terminate(component_);
        component_->table->release(component_);
    }
}

// Follows the host's order: bus arrangements, bus activation, processing setup, then setActive and
// setProcessing. It does nothing on an instance that failed to construct. Any refusal records the
// error and leaves started_ false, so stop will not undo a partial start.
bool Instance::start(double sampleRate, std::int32_t maxBlock, std::int32_t processMode) {
    if (!ok()) return false;
    vst3_speaker_arrangement in = VST3_STEREO, out = VST3_STEREO;
    if (processor_->table->setBusArrangements(processor_, &in, 1, &out, 1) != VST3_RESULT_OK)
        return fail("setBusArrangements(stereo, stereo) refused");
    for (std::int32_t direction : {VST3_BUS_INPUT, VST3_BUS_OUTPUT}) {
        if (component_->table->activateBus(component_, VST3_MEDIA_AUDIO, direction, 0, 1) !=
            VST3_RESULT_OK)
            return fail("activateBus refused");
    }
    vst3_process_setup setup{processMode, VST3_SAMPLE_32, maxBlock, sampleRate};
    if (processor_->table->setupProcessing(processor_, &setup) != VST3_RESULT_OK)
        return fail("setupProcessing refused");
    if (component_->table->setActive(component_, 1) != VST3_RESULT_OK)
        return fail("setActive(true) refused");
    if (processor_->table->setProcessing(processor_, 1) != VST3_RESULT_OK)
        return fail("setProcessing(true) refused");
    started_ = true;
    return true;
}

// Undoes start in reverse order, and only after a full start, so the destructor can always call
// it.
void Instance::stop() {
    if (!started_) return;
    processor_->table->setProcessing(processor_, 0);
    component_->table->setActive(component_, 0);
    started_ = false;
}

vst3_result Instance::process(const float* const* in, float* const* out, std::int32_t frames,
                              ParameterChanges* changes, bool inPlace, std::int32_t processMode) {
    // In place, the input is first copied into the output buffers, and both buses then point to
    // the same memory.
    float* inputs[2] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
    if (inPlace) {
        std::copy(in[0], in[0] + frames, out[0]);
        std::copy(in[1], in[1] + frames, out[1]);
        inputs[0] = out[0];
        inputs[1] = out[1];
    }
    vst3_audio_bus_buffers input{};
    input.numChannels = 2;
    input.buffers.channelBuffers32 = inputs;
    vst3_audio_bus_buffers output{};
    output.numChannels = 2;
    output.buffers.channelBuffers32 = const_cast<float**>(out);
    vst3_process_context context{};
    // The context always reports 44100 whatever rate start set up. Its time counts every frame
    // processed by this instance, and stop does not reset it.
    context.sampleRate = 44100.0;
    context.projectTimeSamples = time_;
    vst3_process_data data{};
    data.processMode = processMode;
    data.symbolicSampleSize = VST3_SAMPLE_32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = changes != nullptr ? changes->record() : nullptr;
    data.processContext = &context;
    // The time advances before the call, so a refused block still moves it on.
    time_ += frames;
    return processor_->table->process(processor_, &data);
}

// A call with no samples and no buses that carries only parameter changes; it has no process
// context and does not move the time.
vst3_result Instance::flush(ParameterChanges* changes) {
    vst3_process_data data{};
    data.processMode = VST3_PROCESS_REALTIME;
    data.symbolicSampleSize = VST3_SAMPLE_32;
    data.inputParameterChanges = changes != nullptr ? changes->record() : nullptr;
    return processor_->table->process(processor_, &data);
}

// Cuts the input into blocks of block frames, the last one shorter: 24000 samples in blocks of 512
// gives 46 full blocks and one of 448. Points must be sorted by time. Each point goes into the
// block whose end first passes its time, with an offset relative to that block: block 64 and time
// 100 give the second block, offset 36. Points at or after the input's length are never sent. A
// refused block is recorded and rendering goes on.
Channels Instance::render(const Channels& inputs, std::int32_t block,
                          const std::vector<Point>& automation, bool inPlace) {
    const std::size_t length = inputs[0].size();
    Channels outputs(2, std::vector<float>(length, 0.0f));
    std::size_t next = 0;
    for (std::size_t done = 0; done < length;) {
        const auto frames = static_cast<std::int32_t>(
            std::min<std::size_t>(static_cast<std::size_t>(block), length - done));
        ParameterChanges changes;
        for (; next < automation.size() && automation[next].time < done + frames; ++next) {
            changes.add(automation[next].id,
                        static_cast<std::int32_t>(automation[next].time - done),
                        automation[next].value);
        }
        const float* in[2] = {inputs[0].data() + done, inputs[1].data() + done};
        float* out[2] = {outputs[0].data() + done, outputs[1].data() + done};
        if (process(in, out, frames, &changes, inPlace) != VST3_RESULT_OK)
            fail("process failed at sample " + std::to_string(done));
        done += static_cast<std::size_t>(frames);
    }
    return outputs;
}

// An empty vector means getState failed.
std::vector<std::uint8_t> Instance::save() {
    MemoryStream stream;
    if (component_->table->getState(component_, stream.record()) != VST3_RESULT_OK) return {};
    return stream.bytes;
}

// The component and the controller each read their own stream over the same bytes, both with reads
// limited to chunk. If the component refuses, the controller is not touched.
vst3_result Instance::load(const std::vector<std::uint8_t>& bytes, std::size_t chunk) {
    MemoryStream stream(bytes, chunk);
    const vst3_result result = component_->table->setState(component_, stream.record());
    if (result != VST3_RESULT_OK) return result;
    MemoryStream again(bytes, chunk);
    return controller_->table->setComponentState(controller_, again.record());
}

// Reads up to the NUL; each code unit of 128 or more becomes '?'.
std::string narrow(const vst3_char16* text) {
    std::string out;
    for (; *text != 0; ++text) out += *text < 128 ? static_cast<char>(*text) : '?';
    return out;
}

// Each byte becomes one UTF-16 unit of the same value, so bytes of 128 and above map as Latin-1.
std::u16string widen(const std::string& text) {
    std::u16string out;
    for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

// Gives 32 uppercase hex digits without separators.
std::string uidText(const std::uint8_t* uid) {
    std::uint8_t words[16];
    std::memcpy(words, uid, 16);
#if defined(_WIN32)
    // COM's layout: the first word and both halves of the second low byte first.
    const std::uint8_t order[8] = {3, 2, 1, 0, 5, 4, 7, 6};
    for (int i = 0; i < 8; ++i) words[i] = uid[order[i]];
#endif
    char text[33];
    // Each snprintf writes two digits and a NUL, and the last NUL lands in text[32], hence 33
    // bytes.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", words[i]);
    return std::string(text, 32);
}

}  // namespace vst3host
