// run, the LV2 audio-thread call, allocates nothing: not when control ports
// change to ordinary or extreme values, not for any sample count, not when a
// buffer is missing. The counter in tests/support/allocation_counter.cpp sees every
// allocation in this process, the LV2 binary's included.

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>

#include "lv2/lv2_ports.h"
#include "tests/lv2/lv2_test_plugin.h"
#include "tests/support/allocation_counter.h"

namespace {

TEST(Lv2Allocations, CounterSeesTheBinarysOwnAllocations) {
    // The instance, its driver, the engine and its two lines are made inside
    // the binary; a counter that missed them would prove nothing below.
    ASSERT_NE(lv2test::descriptor(), nullptr);
    allocation_counter::start();
    { lv2test::Instance instance; }
    EXPECT_GE(allocation_counter::stop(), 5u);
}

TEST(Lv2Allocations, NoneInRun) {
    const float inf = std::numeric_limits<float>::infinity();
    const float portValues[] = {0.0f,   1.0f,  90.0f,
                                300.0f, 1e30f, -1e30f,
                                inf,    -inf,  std::numeric_limits<float>::quiet_NaN()};
    const std::uint32_t counts[] = {0, 1, 7, 512, 4096, 300};
    lv2test::Instance instance(48000.0);
    lv2test::Stereo input = lv2test::stereoNoise(4096, 1);
    lv2test::Stereo output = lv2test::silence(4096);
    const LV2_Descriptor* plugin = lv2test::descriptor();

    allocation_counter::start();
    std::size_t step = 0;
    for (const float value : portValues) {
        for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
            instance.controls[index] = value;
            const std::uint32_t frames = counts[step++ % std::size(counts)];
            instance.run(input, output, frames);
            instance.run(input, frames);  // in place
            instance.connect(orvane_lv2::kOutputRight, nullptr);
            plugin->run(instance.handle(), frames);  // one output missing
        }
    }
    EXPECT_EQ(allocation_counter::stop(), 0u) << "heap allocations in run";
}

}  // namespace
