// The CLAP plug-in's audio-thread calls (process with parameter events,
// reset, flush while active) allocate nothing. Runs in the allocation test
// binary, whose counter sees every allocation in the process.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "tests/clap/clap_test_host.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/signals.h"

namespace {

TEST(ClapAudioThreadAllocations, NoneInProcessResetOrFlush) {
    constexpr std::uint32_t kLongestBlock = 4096;
    claphost::Library* library = claphost::Library::open(claphost::orvaneClapPath());
    ASSERT_NE(library, nullptr);
    claphost::Host host(/*offerParams=*/true);
    claphost::Instance clap(*library, "org.orvane.flanger", host);
    ASSERT_NE(clap.plugin(), nullptr);
    ASSERT_TRUE(clap.start(48000.0, 1, kLongestBlock));

    // Events at every position of interest, values ordinary and not.
    claphost::Events events;
    const double values[] = {0.0, 1.0, 0.5, -4.0, 9.0, std::numeric_limits<double>::quiet_NaN(),
                             0.03};
    std::uint32_t time = 0;
    for (double value : values) {
        for (clap_id id = 0; id < 7; ++id) events.add(time, id, value);
        time += 500;
    }
    events.addForeign(3000, 0, 0.5);
    std::vector<float> in[2] = {signals::noise(kLongestBlock, 1), signals::noise(kLongestBlock, 2)};
    std::vector<float> out[2] = {std::vector<float>(kLongestBlock),
                                 std::vector<float>(kLongestBlock)};
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data(), out[1].data()};

    allocation_counter::start();
    for (std::uint32_t frames : {kLongestBlock, 1u, 64u, 0u}) {
        clap.process(inputs, outputs, frames, &events);
        clap.process(inputs, outputs, frames, &events, /*inPlace=*/true);
    }
    clap.plugin()->reset(clap.plugin());
    clap.params()->flush(clap.plugin(), events.list(), events.output());
    const std::size_t allocated = allocation_counter::stop();
    EXPECT_EQ(allocated, 0u) << "heap allocations on the audio thread";
}

}  // namespace
