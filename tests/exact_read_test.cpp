// Reads from the delay lines whose answers are known without the arithmetic
// of the engine: a ramp through the interpolation, and positions far outside
// the line. Each variant of the sample loop (portable, SSE2, AVX2) is forced in
// turn, since each has its own read; blocks of 64, 7 and 1 frames take both
// the vector steps and the single samples between them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "flanger/flanger_effect.h"
#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "tests/support/signals.h"

namespace {

using flanger::kDefaultValues, flanger::kMax, flanger::kMin, flanger::kPhase, flanger::kSwap;
using flanger::SimdLevel;
using signals::nonzero;
using signals::Taps;
using Signal = std::vector<float>;
using Settings = std::vector<std::pair<std::int32_t, float>>;

// Runs `check` once with each variant this CPU and build support forced.
template <typename Check>
void onEveryVariant(Check check) {
    const char* const names[] = {"portable", "SSE2", "AVX2", "AVX-512"};
    for (SimdLevel level :
         {SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2, SimdLevel::kAvx512}) {
        if (level > flanger::supportedSimdLevel()) continue;
        SCOPED_TRACE(names[static_cast<int>(level)]);
        flanger::limitSimdLevel(level);
        check();
    }
    flanger::limitSimdLevel(SimdLevel::kWidest);
}

// The outputs of a new instance with `settings` applied in order, for the two
// inputs given.
std::vector<Signal> render(const Settings& settings, const Signal& in0, const Signal& in1) {
    FlangerEffect effect(nullptr);
    for (const auto& setting : settings) effect.setParameter(setting.first, setting.second);
    std::vector<Signal> out(2, Signal(in0.size()));
    const std::size_t blocks[] = {64, 7, 1};
    for (std::size_t done = 0, b = 0; done < in0.size(); done += blocks[b++ % 3]) {
        const auto count = static_cast<std::int32_t>(std::min(blocks[b % 3], in0.size() - done));
        float* ins[2] = {const_cast<float*>(in0.data()) + done,
                         const_cast<float*>(in1.data()) + done};
        float* outs[2] = {out[0].data() + done, out[1].data() + done};
        effect.processReplacing(ins, outs, count);
    }
    return out;
}

// Linear interpolation reproduces a ramp exactly: a ramp of whole numbers read
// at position x comes back as x rounded once to a float, whatever the
// fraction. Min = Max holds the sweep still, so each line reads at one fixed
// distance; Swap with the other channel silent puts exactly half the delayed
// sample on each output.
TEST(ExactRead, InterpolatingARampGivesTheRampAtTheReadPosition) {
    struct Case {
        const char* name;
        float max;  // Min follows it down
    };
    const Case cases[] = {
        {"15.36 samples back on both lines", 0.03f},
        // Line 0 stays where both sweeps start, 0.03 × 512 samples back; line
        // 1 is reflected off Max to 2 × Max − 0.03.
        {"line 1 5.12 samples back", 0.02f},
        {"line 1 1.84 samples back, within one vector step", 0.0168f},
        {"line 1 1.024 samples back", 0.016f},
    };
    const std::size_t length = 1024;  // one trip: every entry read holds its ramp value
    Signal ramp(length);
    for (std::size_t i = 0; i < length; ++i) ramp[i] = static_cast<float>(i);
    const Signal silence(length, 0.0f);
    const float start = kDefaultValues[kMin];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double delay[2] = {512.0 * start, 512.0 * static_cast<float>(2.0 * c.max - start)};
        const Settings settings = {{kMax, c.max}, {kMin, c.max}, {kSwap, 1.0f}};
        onEveryVariant([&] {
            for (int channel = 0; channel < 2; ++channel) {
                SCOPED_TRACE(testing::Message() << "ramp on channel " << channel);
                const auto out = channel == 0 ? render(settings, ramp, silence)
                                              : render(settings, silence, ramp);
                // From sample 16 on, every read lies within the ramp.
                for (std::size_t i = 16; i < length; ++i) {
                    const auto delayed =
                        static_cast<float>(static_cast<double>(i) - delay[channel]);
                    ASSERT_EQ(out[channel][i], 0.5f * delayed) << "sample " << i;
                }
            }
        });
    }
}

// A read position further than 2^24 samples away is reduced modulo the line
// length before it is split into entry and fraction; one that is not a number
// after that (an infinite distance) reads at the write position, the entry
// written one line length ago. An impulse on channel 1 shows where line 1 read.
TEST(ExactRead, FarPositionsWrapModuloTheLineLength) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        Settings settings;
        std::size_t echo;  // samples between the impulse and its echo
    };
    const Case cases[] = {
        // Min = Max = 65536 holds the sweep: line 1 is reflected off Min to
        // 2 × 65536 − 0.03, stored as 131071.96875. 512 × that is 67108848 =
        // 65536 × 1024 − 16 samples back, the same entry as 16 ahead, which is
        // 1008 back.
        {"2^26 - 16 samples back", {{kMax, 65536.0f}, {kMin, 65536.0f}}, 1008},
        // Reflected off Max to −131072.03125: 67108880 = 65536 × 1024 + 16
        // samples ahead, again 1008 back.
        {"2^26 + 16 samples ahead", {{kMax, -65536.0f}, {kMin, -65536.0f}}, 1008},
        // An infinite phase throws line 1's position to infinity.
        {"infinitely far", {{kPhase, inf}}, 1024},
    };
    const Signal silence(2100, 0.0f);
    const Signal impulse = signals::impulse(2100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onEveryVariant([&] {
            EXPECT_EQ(nonzero(render(c.settings, silence, impulse)[1]),
                      (Taps{{0, 0.5f}, {c.echo, 0.5f}}));
        });
    }
}

}  // namespace
