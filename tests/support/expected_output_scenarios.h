// The scenarios whose whole output is kept in data/expected_output.txt: the
// same input and settings must give the same bits on every platform and in
// every build type.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/signals.h"

namespace expected {

struct Scenario {
    const char* name;
    std::vector<std::pair<std::int32_t, float>> settings;  // parameter index, value
    std::vector<std::int32_t> blocks;
    bool accumulate;
};

// 3000 frames each: past one trip round the 1024-sample lines.
constexpr std::size_t kFrames = 3000;

inline const std::vector<Scenario>& scenarios() {
    using namespace flanger;  // the parameter indices
    static const std::vector<Scenario> all = {
        {"defaults", {}, {512}, false},
        {"feedback and phase, swapped",
         {{kFeedback, 0.7f}, {kPhase, 0.5f}, {kSwap, 1.0f}},
         {64, 1, 300},
         false},
        {"fast wide sweep", {{kRate, 1.0f}, {kMin, 0.0f}, {kMax, 1.0f}}, {4096}, false},
        {"near the write position",
         {{kMax, 0.004f}, {kMin, 0.0f}, {kRate, 1.0f}, {kFeedback, 0.9f}},
         {17},
         false},
        {"accumulating", {{kFeedback, 0.3f}}, {1000}, true},
    };
    return all;
}

// Runs a scenario on a fresh instance; the outputs start as a ramp so that
// the accumulating case shows what it adds.
inline std::vector<std::vector<float>> run(const Scenario& scenario) {
    testhost::Instance instance;
    for (const auto& setting : scenario.settings) instance.set(setting.first, setting.second);
    const std::vector<float> in0 = signals::noise(kFrames, 1234),
                             in1 = signals::noise(kFrames, 5678);
    std::vector<std::vector<float>> out(2, std::vector<float>(kFrames));
    for (std::size_t i = 0; i < kFrames; ++i) {
        out[0][i] = static_cast<float>(i) / 4096.0f;
        out[1][i] = -static_cast<float>(i) / 4096.0f;
    }
    std::size_t done = 0;
    for (std::size_t b = 0; done < kFrames; ++b) {
        const auto count = static_cast<std::int32_t>(std::min<std::size_t>(
            static_cast<std::size_t>(scenario.blocks[b % scenario.blocks.size()]), kFrames - done));
        float* ins[2] = {const_cast<float*>(in0.data()) + done,
                         const_cast<float*>(in1.data()) + done};
        float* outs[2] = {out[0].data() + done, out[1].data() + done};
        AEffect* record = instance.record();
        (scenario.accumulate ? record->process : record->processReplacing)(record, ins, outs,
                                                                           count);
        done += static_cast<std::size_t>(count);
    }
    return out;
}

}  // namespace expected
