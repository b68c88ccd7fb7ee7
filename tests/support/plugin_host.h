// A minimal host for the tests: loads the built plug-in as a host does
// (plugin_loader.h, with a callback of our own) and from then on drives each
// instance only through the five entries of its record. Independent of the
// orvane tool's host code on purpose; plugin_loader.h says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/vst2_abi.h"

namespace testhost {

// One call the plug-in made to the host callback.
struct HostCall {
    AEffect* effect;
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    void* ptr;
    float opt;
};

// What the host callback answers and records. One per test; the callback is
// a plain function, so it finds this through a global.
struct HostLog {
    std::intptr_t versionAnswer = 2400;
    std::vector<HostCall> calls;
};

HostLog& hostLog();

intptr_t VST2_CALL recordingHost(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                 void* ptr, float opt);

// The plug-in library, opened once per test binary.
class PluginLibrary {
   public:
    static PluginLibrary& instance();
    PluginEntryProc entry() const { return entry_; }

   private:
    PluginLibrary();
    PluginEntryProc entry_ = nullptr;
};

// One instance made through the entry; closed with effClose when destroyed
// unless the test closed it already.
class Instance {
   public:
    explicit Instance(HostCallback host = recordingHost);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    AEffect* record() const { return effect_; }
    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index = 0, std::intptr_t value = 0,
                           void* ptr = nullptr, float opt = 0.0f);
    void set(std::int32_t index, float value);
    float get(std::int32_t index);
    std::string text(std::int32_t opcode, std::int32_t index = 0);
    // Closes the instance; answers what the dispatcher answered.
    std::intptr_t close();

    // Runs `frames` samples of the two inputs through processReplacing in
    // blocks of the given sizes (cycled), answering the two outputs.
    std::vector<std::vector<float>> render(const std::vector<std::vector<float>>& inputs,
                                           const std::vector<std::int32_t>& blockSizes = {512});

   private:
    AEffect* effect_;
};

// The VST 2 library's display text of parameter `index` at `value`, without
// padding, followed by a space and its label (Swap chan has none): what the
// other formats show as a value with its unit.
std::string displayWithUnit(std::int32_t index, float value);

// A parameter change another format's host sends at a sample of the block:
// `index` is the VST 2 parameter index (others are left out), `value` is
// what the VST 2 library is given.
struct TimedChange {
    std::uint32_t time;
    std::int32_t index;
    float value;
};

// The VST 2 library over `inputs`, split at every change's sample (changes
// sorted by time). The values of one sample are stored before the samples
// from that time on, Max before Min, the last one given for a parameter
// winning: a Min and a higher Max set together both hold. The reference the
// other formats' renders with changes inside blocks must equal.
std::vector<std::vector<float>> renderSplitAtChanges(const std::vector<std::vector<float>>& inputs,
                                                     const std::vector<TimedChange>& changes);

}  // namespace testhost
