// The engine holder that the plug-in formats beside VST 2 share: it must give
// exactly what FlangerEffect gives when driven directly with the same values,
// hand Min and Max over in the order that keeps both, ignore NaN, and stand
// in for buffers a host left unconnected.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "flanger/flanger_effect.h"
#include "formats/engine_driver.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace {

using formats::EngineDriver;
using signals::Stereo;
using testsupport::sameBits;
using Signal = std::vector<float>;

// A FlangerEffect driven directly, as the VST 2 library drives it.
struct DirectEngine {
    FlangerEffect effect{nullptr};
    Stereo run(const Stereo& input) {
        Stereo output{Signal(input.left.size()), Signal(input.left.size())};
        float* in[2] = {const_cast<float*>(input.left.data()),
                        const_cast<float*>(input.right.data())};
        float* out[2] = {output.left.data(), output.right.data()};
        effect.processReplacing(in, out, static_cast<std::int32_t>(input.left.size()));
        return output;
    }
};

Stereo runDriver(EngineDriver& driver, const Stereo& input) {
    Stereo output{Signal(input.left.size()), Signal(input.left.size())};
    const float* in[2] = {input.left.data(), input.right.data()};
    float* out[2] = {output.left.data(), output.right.data()};
    driver.process(in, out, static_cast<std::uint32_t>(input.left.size()));
    return output;
}

TEST(EngineDriver, MaxIsHandedBeforeMinSoThatBothHold) {
    // From the start values (Min 0.03, Max 0.22), a Min of 0.5 handed before
    // a Max of 0.8 would be cut to 0.22.
    auto driver = EngineDriver::create(44100.0);
    ASSERT_NE(driver, nullptr);
    driver->setParameter(flanger::kMin, 0.5f);
    driver->setParameter(flanger::kMax, 0.8f);
    driver->applyParameters();
    EXPECT_EQ(driver->engineParameter(flanger::kMin), 0.5f);
    EXPECT_EQ(driver->engineParameter(flanger::kMax), 0.8f);

    // A Min above Max alone is cut, and stays cut when Max rises later:
    // only changed values reach the engine, as from a VST 2 host.
    driver->setParameter(flanger::kMin, 0.9f);
    driver->applyParameters();
    EXPECT_EQ(driver->engineParameter(flanger::kMin), 0.8f);
    driver->setParameter(flanger::kMax, 1.0f);
    driver->applyParameters();
    EXPECT_EQ(driver->engineParameter(flanger::kMin), 0.8f);
    EXPECT_EQ(driver->engineParameter(flanger::kMax), 1.0f);
}

TEST(EngineDriver, AnEventIsHandedEvenWhenItRepeatsTheLastValue) {
    // Min cut by a lower Max, then sent again with its old value after Max
    // rose: an event takes effect, where an unchanged port value does not.
    auto driver = EngineDriver::create(44100.0);
    ASSERT_NE(driver, nullptr);
    driver->setParameterEvent(flanger::kMin, 0.1f);
    driver->applyParameters();
    driver->setParameterEvent(flanger::kMax, 0.05f);
    driver->applyParameters();
    ASSERT_EQ(driver->engineParameter(flanger::kMin), 0.05f);
    driver->setParameterEvent(flanger::kMax, 0.3f);
    driver->setParameterEvent(flanger::kMin, 0.1f);
    driver->applyParameters();
    EXPECT_EQ(driver->engineParameter(flanger::kMin), 0.1f);
    EXPECT_EQ(driver->engineParameter(flanger::kMax), 0.3f);
    driver->setParameterEvent(flanger::kRate, std::numeric_limits<float>::quiet_NaN());
    driver->applyParameters();
    EXPECT_EQ(driver->engineParameter(flanger::kRate), flanger::kDefaultValues[flanger::kRate]);
}

TEST(EngineDriver, OutputEqualsTheEngineDrivenDirectly) {
    const Stereo input = signals::stereoNoise(6000, 1);
    auto driver = EngineDriver::create(48000.0);
    ASSERT_NE(driver, nullptr);
    DirectEngine direct;
    const float values[flanger::kNumParams] = {0.3f, 0.01f, 0.6f, 1.0f, 0.5f, 0.7f};
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        driver->setParameter(index, values[index]);
    }
    direct.effect.setParameter(flanger::kMax, values[flanger::kMax]);
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        direct.effect.setParameter(index, values[index]);
    }
    const Stereo expected = direct.run(input);
    const Stereo actual = runDriver(*driver, input);
    EXPECT_TRUE(sameBits(expected.left, actual.left));
    EXPECT_TRUE(sameBits(expected.right, actual.right));
}

TEST(EngineDriver, NotANumberKeepsThePreviousValue) {
    auto driver = EngineDriver::create(44100.0);
    ASSERT_NE(driver, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        SCOPED_TRACE(index);
        driver->setParameter(index, 0.125f);
        driver->setParameter(index, nan);
        driver->setParameter(index, -nan);
        driver->applyParameters();
        EXPECT_EQ(driver->engineParameter(index), 0.125f);
    }
    // Indices out of range change nothing and read 0.
    driver->setParameter(flanger::kNumParams, 0.5f);
    driver->setParameter(-1, 0.5f);
    EXPECT_EQ(driver->engineParameter(flanger::kNumParams), 0.0f);
    EXPECT_EQ(driver->engineParameter(-1), 0.0f);
}

TEST(EngineDriver, MissingBuffersReadAsSilenceAndAreWrittenNowhere) {
    // 1000 frames: several of the driver's scratch stretches, and a partial one.
    const Stereo input = signals::stereoNoise(1000, 2);
    const Stereo silentRight{input.left, Signal(input.left.size(), 0.0f)};
    DirectEngine direct;
    const Stereo expected = direct.run(silentRight);

    auto driver = EngineDriver::create(44100.0);
    ASSERT_NE(driver, nullptr);
    Signal left(input.left.size());
    const float* in[2] = {input.left.data(), nullptr};
    float* out[2] = {left.data(), nullptr};
    driver->process(in, out, static_cast<std::uint32_t>(left.size()));
    EXPECT_TRUE(sameBits(expected.left, left));

    // Nothing connected at all: the state still advances as with silence.
    const float* none[2] = {nullptr, nullptr};
    float* nowhere[2] = {nullptr, nullptr};
    driver->process(none, nowhere, 300);
    const Stereo after = signals::stereoNoise(500, 3);
    direct.run(Stereo{Signal(300, 0.0f), Signal(300, 0.0f)});
    const Stereo expectedAfter = direct.run(after);
    const Stereo actualAfter = runDriver(*driver, after);
    EXPECT_TRUE(sameBits(expectedAfter.left, actualAfter.left));
    EXPECT_TRUE(sameBits(expectedAfter.right, actualAfter.right));
}

TEST(EngineDriver, ResetEmptiesTheEngineInPlaceAndKeepsTheValues) {
    const Stereo input = signals::stereoNoise(3000, 5);
    auto driver = EngineDriver::create(44100.0);
    ASSERT_NE(driver, nullptr);
    driver->setParameter(flanger::kFeedback, 0.9f);
    driver->setParameter(flanger::kRate, 0.6f);
    runDriver(*driver, input);
    driver->reset();
    EXPECT_EQ(driver->engineParameter(flanger::kFeedback), 0.9f);

    DirectEngine fresh;
    fresh.effect.setParameter(flanger::kFeedback, 0.9f);
    fresh.effect.setParameter(flanger::kRate, 0.6f);
    const Stereo expected = fresh.run(input);
    const Stereo actual = runDriver(*driver, input);
    EXPECT_TRUE(sameBits(expected.left, actual.left));
    EXPECT_TRUE(sameBits(expected.right, actual.right));
}

}  // namespace
