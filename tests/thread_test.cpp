// Hosts call one instance from several threads at once: automation or the
// user interface changes parameters and reads their texts while the audio
// thread processes, and a multi-threaded engine processes separate instances
// in parallel. Run under the tsan preset these tests fail on any data race.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

using flanger::kFeedback, flanger::kMax, flanger::kMin, flanger::kNumParams, flanger::kRate;
using signals::allFinite;
using signals::noise;
using testhost::Instance;
using testsupport::sameBits;
using Signal = std::vector<float>;

namespace {

TEST(ParameterThreads, WritesAndTextsWhileProcessing) {
    constexpr int kBlocks = 400;
    constexpr std::int32_t kBlock = 256;
    Instance instance;
    AEffect* effect = instance.record();
    const Signal in[2] = {noise(kBlock, 3), noise(kBlock, 4)};
    std::atomic<int> writes{0};
    std::atomic<bool> processing{true};

    // Automation: every parameter swept through [0, 1], until the audio
    // thread is done.
    std::thread automation([&] {
        for (int step = 0; processing.load() || step < kNumParams; ++step) {
            const float value = static_cast<float>(step % 101) / 100.0f;
            effect->setParameter(effect, step % kNumParams, value);
            writes.fetch_add(1);
        }
    });

    bool finite = true;
    std::thread audio([&] {
        while (writes.load() == 0) std::this_thread::yield();  // start amid the writes
        Signal out[2] = {Signal(kBlock), Signal(kBlock)};
        float* inputs[2] = {const_cast<float*>(in[0].data()), const_cast<float*>(in[1].data())};
        float* outputs[2] = {out[0].data(), out[1].data()};
        for (int block = 0; block < kBlocks; ++block) {
            if (block % 2 == 0) {
                effect->processReplacing(effect, inputs, outputs, kBlock);
            } else {
                effect->process(effect, inputs, outputs, kBlock);  // adds: may grow, stays finite
            }
            finite = finite && allFinite(out[0]) && allFinite(out[1]);
        }
        processing.store(false);
    });

    // The user interface: values and their texts.
    while (processing.load() || writes.load() == 0) {
        for (std::int32_t index = 0; index < kNumParams; ++index) {
            instance.get(index);
            instance.text(effGetParamDisplay, index);
        }
    }
    audio.join();
    automation.join();
    EXPECT_TRUE(finite);
    // Min is never seen above Max, however the writes interleave.
    EXPECT_LE(instance.get(kMin), instance.get(kMax));
}

TEST(ParameterThreads, InstancesProcessedInParallelShareNoState) {
    constexpr std::size_t kLength = 20000;
    const Signal in[2] = {noise(kLength, 5), noise(kLength, 6)};
    const std::vector<std::int32_t> blocks = {64, 1000, 7};
    auto configure = [](Instance& instance, float rate) {
        instance.set(kRate, rate);
        instance.set(kFeedback, 0.8f);
    };

    // What each instance gives alone.
    std::vector<std::vector<Signal>> alone;
    for (const float rate : {0.3f, 0.9f}) {
        Instance instance;
        configure(instance, rate);
        alone.push_back(instance.render({in[0], in[1]}, blocks));
    }

    Instance first, second;
    configure(first, 0.3f);
    configure(second, 0.9f);
    std::vector<Signal> together[2];
    std::thread other([&] { together[1] = second.render({in[0], in[1]}, blocks); });
    together[0] = first.render({in[0], in[1]}, blocks);
    other.join();

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first instance" : "second instance");
        EXPECT_TRUE(sameBits(alone[i][0], together[i][0]));
        EXPECT_TRUE(sameBits(alone[i][1], together[i][1]));
    }
}

}  // namespace
