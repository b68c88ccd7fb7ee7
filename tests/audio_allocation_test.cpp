// The audio thread never touches the heap: processing and parameter changes,
// made through the record of the loaded library, allocate nothing. The
// counter in support/allocation_counter.cpp sees every allocation in this process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/plugin_host.h"
#include "tests/support/signals.h"

using testhost::Instance;

namespace {

TEST(AudioThreadAllocations, CounterSeesTheLibrarysOwnAllocations) {
    // Making an instance allocates it and its two delay lines inside the
    // library, so a counter that misses them would prove nothing below.
    testhost::PluginLibrary::instance();
    allocation_counter::start();
    {
        Instance instance;
        ASSERT_NE(instance.record(), nullptr);
    }
    EXPECT_GE(allocation_counter::stop(), 3u);

    if (allocation_counter::countsMalloc()) {
        // strdup allocates inside the C library, through malloc.
        allocation_counter::start();
        std::free(strdup("counted"));
        EXPECT_EQ(allocation_counter::stop(), 1u);
    }
}

TEST(AudioThreadAllocations, NoneWhileProcessingWithParameterChanges) {
    constexpr std::int32_t kLongestBlock = 8192;
    // Every block length a host might send, including nothing and less.
    const std::int32_t blockSizes[] = {1, 7, 64, 512, 4096, kLongestBlock, 0, -1, 333};
    const float inf = std::numeric_limits<float>::infinity();
    // Ordinary settings, and values that steer the engine into its rare
    // paths (sweep positions far out, divisions by zero, NaN ignored).
    const float values[] = {0.0f,
                            0.5f,
                            1.0f,
                            0.03f,
                            0.97f,
                            -1.0f / 256,
                            1e30f,
                            -1e30f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN(),
                            1e-40f};

    Instance instance;
    AEffect* effect = instance.record();
    instance.dispatch(effOpen);
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    instance.dispatch(effSetBlockSize, 0, kLongestBlock);
    instance.dispatch(effMainsChanged, 0, 1);
    std::vector<float> in[2] = {signals::noise(kLongestBlock, 1), signals::noise(kLongestBlock, 2)};
    std::vector<float> out[2] = {std::vector<float>(kLongestBlock),
                                 std::vector<float>(kLongestBlock)};
    float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};

    allocation_counter::start();
    std::size_t step = 0;
    for (const float value : values) {
        for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
            effect->setParameter(effect, index, value);
            effect->getParameter(effect, index);
            const std::int32_t frames = blockSizes[step++ % std::size(blockSizes)];
            effect->processReplacing(effect, inputs, outputs, frames);
            effect->process(effect, inputs, outputs, frames);
            effect->processReplacing(effect, inputs, inputs, frames);  // in place
        }
    }
    const std::size_t allocated = allocation_counter::stop();
    EXPECT_EQ(allocated, 0u) << "heap allocations on the audio thread";
}

}  // namespace
