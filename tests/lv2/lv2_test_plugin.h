// Loads the built LV2 binary as an LV2 host does (dlopen, lv2_descriptor)
// and drives instances through the descriptor alone, with control ports in
// the host's own memory.
#pragma once

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>

#include <cstdint>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace lv2test {

using Signal = std::vector<float>;
using signals::Stereo;

// The descriptor at `index` of the bundle's binary, opened once per process.
const LV2_Descriptor* descriptor(std::uint32_t index = 0);

// The control ports' defaults as orvane.ttl declares them, as a host reads
// them into floats: Rate, Min, Max, Swap chan, L/R Phase, Feedback.
constexpr float kPortDefaults[flanger::kNumParams] = {0.16f, 15.36f, 112.64f, 0.0f, 0.0f, 0.0f};

// One instance, activated, with every control port connected to `controls`
// at the defaults and no audio port connected; cleaned up when destroyed.
class Instance {
   public:
    explicit Instance(double sampleRate = 44100.0);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    LV2_Handle handle() const { return handle_; }
    void connect(std::uint32_t port, void* data);
    // Connects the audio ports to `input` and `output` (which may be the same
    // signal: in place) and runs `frames`.
    void run(const Stereo& input, Stereo& output, std::uint32_t frames);
    void run(Stereo& inOut, std::uint32_t frames);

    float controls[flanger::kNumParams];  // the control ports' memory

   private:
    LV2_Handle handle_;
};

// Signals and comparison.
using signals::stereoNoise;
Stereo silence(std::size_t frames);
bool allFinite(const Stereo& signal);
using testsupport::sameBits;

}  // namespace lv2test
