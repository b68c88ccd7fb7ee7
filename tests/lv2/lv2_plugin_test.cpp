// The LV2 binary driven directly, as an LV2 host drives it: every output
// must equal what FlangerEffect gives for the engine values that the ports
// stand for, handed over as a VST 2 host hands them (Max before Min when
// both change), whatever the host does with buffers, counts and values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "flanger/flanger_effect.h"
#include "lv2/lv2_ports.h"
#include "tests/lv2/lv2_test_plugin.h"

namespace {

using flanger::Parameter;
using lv2test::Instance;
using lv2test::Stereo;

// Each control port's scale, written out here rather than read from the
// wrapper: port value / scale = engine value.
constexpr float kPortScale[flanger::kNumParams] = {4.0f, 512.0f, 512.0f, 1.0f, 180.0f, 100.0f};

// One control port set to a value, and the engine value it stands for,
// written out here rather than computed by the wrapper's conversion.
struct PortChange {
    Parameter parameter;
    float portValue;
    float engineValue;
};

// FlangerEffect driven directly with engine values, as the VST 2 library is.
class Reference {
   public:
    explicit Reference(double sampleRate = 44100.0) {
        effect.setSampleRate(static_cast<float>(sampleRate));
    }

    // Max first, then the rest in index order.
    void apply(std::vector<PortChange> changes) {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const PortChange& a, const PortChange& b) {
                             return a.parameter == flanger::kMax && b.parameter != flanger::kMax;
                         });
        for (const PortChange& change : changes)
            effect.setParameter(change.parameter, change.engineValue);
    }

    Stereo run(const Stereo& input) {
        Stereo output = lv2test::silence(input.left.size());
        float* in[2] = {const_cast<float*>(input.left.data()),
                        const_cast<float*>(input.right.data())};
        float* out[2] = {output.left.data(), output.right.data()};
        effect.processReplacing(in, out, static_cast<std::int32_t>(input.left.size()));
        return output;
    }

    FlangerEffect effect{nullptr};
};

void setPorts(Instance& instance, const std::vector<PortChange>& changes) {
    for (const PortChange& change : changes) instance.controls[change.parameter] = change.portValue;
}

Stereo runSeparate(Instance& instance, const Stereo& input) {
    Stereo output = lv2test::silence(input.left.size());
    instance.run(input, output, static_cast<std::uint32_t>(input.left.size()));
    return output;
}

TEST(Lv2Descriptor, OnePluginWithItsUri) {
    const LV2_Descriptor* plugin = lv2test::descriptor(0);
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->URI, "urn:orvane:flanger");
    EXPECT_EQ(lv2test::descriptor(1), nullptr);
    EXPECT_EQ(lv2test::descriptor(0xffffffffu), nullptr);
    EXPECT_EQ(plugin->extension_data("http://lv2plug.in/ns/ext/state#interface"), nullptr);
}

std::string turtleText() {
    std::ifstream file(ORVANE_LV2_TTL);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Lv2Turtle, DefaultsReachTheEngineAsExactlyTheVst2Defaults) {
    // Hosts read a default as a double and keep it as a float; divided by
    // the port's scale it must be the VST 2 start value to the last bit
    // (a rate off by a few units in the last place sounds the same for
    // seconds, so only the numbers show it).
    const std::string turtle = turtleText();
    ASSERT_FALSE(turtle.empty()) << ORVANE_LV2_TTL;
    const std::regex portEntry(R"(lv2:index (\d+) ;[^\]]*?lv2:default ([-0-9.e]+) ;)");
    int found = 0;
    for (std::sregex_iterator match(turtle.begin(), turtle.end(), portEntry), end; match != end;
         ++match) {
        const std::uint32_t port = static_cast<std::uint32_t>(std::stoul((*match)[1]));
        ASSERT_GE(port, orvane_lv2::kFirstControl);
        ASSERT_LT(port, orvane_lv2::kNumPorts);
        const auto parameter = static_cast<Parameter>(port - orvane_lv2::kFirstControl);
        const float portValue = static_cast<float>(std::strtod((*match)[2].str().c_str(), nullptr));
        SCOPED_TRACE(testing::Message() << "port " << port << " default " << (*match)[2]);
        EXPECT_EQ(portValue, lv2test::kPortDefaults[parameter]);
        EXPECT_EQ(orvane_lv2::toEngineValue(parameter, portValue),
                  flanger::kDefaultValues[parameter]);
        ++found;
    }
    EXPECT_EQ(found, flanger::kNumParams);
}

// orvane.ttl is data a host reads without the binary: its control ports
// must be the ones the parameter description declares, with a range that is
// the engine's [0, 1] at the port's scale.
TEST(Lv2Turtle, ControlPortsAreTheDescribedParameters) {
    const std::string turtle = turtleText();
    ASSERT_FALSE(turtle.empty()) << ORVANE_LV2_TTL;
    const std::regex portEntry(
        R"re(lv2:index (\d+) ;\s*lv2:symbol "([^"]*)" ;\s*lv2:name "([^"]*)" ;[^\]]*?)re"
        R"re(lv2:minimum ([-0-9.e]+) ;\s*lv2:maximum ([-0-9.e]+)\s*[;\]]([^\]]*))re");
    const std::regex unitEntry(R"(units:unit units:(\w+))");
    const std::string unitPrefix = "http://lv2plug.in/ns/extensions/units#";
    int found = 0;
    for (std::sregex_iterator match(turtle.begin(), turtle.end(), portEntry), end; match != end;
         ++match) {
        const std::uint32_t port = static_cast<std::uint32_t>(std::stoul((*match)[1]));
        ASSERT_GE(port, orvane_lv2::kFirstControl);
        ASSERT_LT(port, orvane_lv2::kNumPorts);
        const std::int32_t index = static_cast<std::int32_t>(port - orvane_lv2::kFirstControl);
        const flanger::ParameterDescription& described = flanger::kParameters[index];
        SCOPED_TRACE(testing::Message() << "port " << port);
        EXPECT_EQ((*match)[2], described.symbol);
        EXPECT_EQ((*match)[3], described.title);
        EXPECT_EQ(std::stod((*match)[4]), 0.0);
        EXPECT_EQ(std::stod((*match)[5]), kPortScale[index]);
        const std::string rest = (*match)[6];
        std::smatch unit;
        if (std::regex_search(rest, unit, unitEntry)) {
            ASSERT_NE(described.lv2Unit, nullptr);
            EXPECT_EQ(unitPrefix + unit[1].str(), described.lv2Unit);
        } else {
            EXPECT_EQ(described.lv2Unit, nullptr);
        }
        ++found;
    }
    EXPECT_EQ(found, flanger::kNumParams);
}

TEST(Lv2Run, PortDefaultsPlayAsTheVst2Defaults) {
    // A fresh engine holds the VST 2 defaults; the defaults in Hz and samples
    // must reach it as exactly those floats, or the sweep would drift.
    for (double sampleRate : {44100.0, 48000.0}) {
        SCOPED_TRACE(sampleRate);
        const Stereo input = lv2test::stereoNoise(20000, 1);
        Instance instance(sampleRate);
        Reference reference(sampleRate);
        EXPECT_TRUE(lv2test::sameBits(reference.run(input), runSeparate(instance, input)));
    }
}

TEST(Lv2Run, EveryPortChangedBetweenRunsPlaysAsItsEngineValue) {
    // Each step changes ports before a run of its own length.
    struct Step {
        const char* what;
        std::vector<PortChange> changes;
        std::uint32_t frames;
    };
    const std::vector<Step> steps = {
        {"rate 1.2 Hz", {{flanger::kRate, 1.2f, 0.3f}}, 3000},
        {"min 5.12 samples", {{flanger::kMin, 5.12f, 0.01f}}, 1000},
        {"max 256 samples", {{flanger::kMax, 256.0f, 0.5f}}, 2500},
        {"swap on", {{flanger::kSwap, 1.0f, 1.0f}}, 700},
        {"phase 90 degrees", {{flanger::kPhase, 90.0f, 0.5f}}, 1200},
        {"feedback 70 %", {{flanger::kFeedback, 70.0f, 0.7f}}, 4096},
        // Both ends above the old Max at once: Max goes first, so Min holds.
        {"min 300, max 400",
         {{flanger::kMin, 300.0f, 0.5859375f}, {flanger::kMax, 400.0f, 0.78125f}},
         3000},
        {"all six",
         {{flanger::kRate, 0.4f, 0.1f},
          {flanger::kMin, 10.0f, 0.01953125f},
          {flanger::kMax, 112.64f, 0.22f},
          {flanger::kSwap, 0.0f, 0.0f},
          {flanger::kPhase, 180.0f, 1.0f},
          {flanger::kFeedback, 95.0f, 0.95f}},
         5000},
        {"max below min pulls min down", {{flanger::kMax, 5.12f, 0.01f}}, 2000},
    };
    Instance instance;
    Reference reference;
    std::uint32_t seed = 10;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const Stereo input = lv2test::stereoNoise(step.frames, ++seed);
        setPorts(instance, step.changes);
        reference.apply(step.changes);
        ASSERT_TRUE(lv2test::sameBits(reference.run(input), runSeparate(instance, input)));
    }
    EXPECT_EQ(reference.effect.getParameter(flanger::kMin), 0.01f);
}

TEST(Lv2Run, ControlsInMemoryOfTheirOwnPlayAsControlsSideBySide) {
    // The run compares the six controls at once where the host keeps them in
    // one array, and one by one where each has memory of its own; either way
    // a control is converted only when its bits changed. Both instances must
    // play as the reference through changes, repeats and NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Step {
        const char* what;
        std::vector<PortChange> changes;  // engine value NaN: the port's NaN is ignored
    };
    const std::vector<Step> steps = {
        {"nothing changed", {}},
        {"feedback 70 %", {{flanger::kFeedback, 70.0f, 0.7f}}},
        {"the same value again", {{flanger::kFeedback, 70.0f, 0.7f}}},
        {"NaN keeps 70 %", {{flanger::kFeedback, nan, nan}}},
        {"70 % after the NaN", {{flanger::kFeedback, 70.0f, 0.7f}}},
        {"min above max is cut", {{flanger::kMin, 200.0f, 0.390625f}}},
        // The cut Min is not handed again when only Max changes, as with a
        // VST 2 host: Min stays at the old Max.
        {"max raised later", {{flanger::kMax, 400.0f, 0.78125f}}},
        {"rate and phase", {{flanger::kRate, 2.0f, 0.5f}, {flanger::kPhase, 90.0f, 0.5f}}},
        {"minus zero phase", {{flanger::kPhase, -0.0f, -0.0f}}},
    };
    Instance sideBySide, apart;
    float own[flanger::kNumParams];
    for (std::uint32_t i = 0; i < flanger::kNumParams; ++i) {
        own[i] = apart.controls[i];
        apart.connect(orvane_lv2::kFirstControl + i, &own[i]);
    }
    Reference reference;
    std::uint32_t seed = 40;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        setPorts(sideBySide, step.changes);
        for (const PortChange& change : step.changes) own[change.parameter] = change.portValue;
        std::vector<PortChange> taken;
        for (const PortChange& change : step.changes) {
            if (!std::isnan(change.engineValue)) taken.push_back(change);
        }
        reference.apply(taken);
        // Runs of one frame and of many, so that both the one-frame step and
        // the vector steps follow each change.
        for (const std::size_t frames : {1u, 777u}) {
            const Stereo input = lv2test::stereoNoise(frames, ++seed);
            const Stereo expected = reference.run(input);
            ASSERT_TRUE(lv2test::sameBits(expected, runSeparate(sideBySide, input)));
            ASSERT_TRUE(lv2test::sameBits(expected, runSeparate(apart, input)));
        }
    }
    EXPECT_EQ(reference.effect.getParameter(flanger::kMin), 0.22f);
}

TEST(Lv2Run, InPlaceBuffersGiveWhatSeparateBuffersGive) {
    const std::vector<PortChange> settings = {{flanger::kFeedback, 60.0f, 0.6f},
                                              {flanger::kPhase, 45.0f, 0.25f},
                                              {flanger::kSwap, 1.0f, 1.0f}};
    const Stereo input = lv2test::stereoNoise(8192, 2);
    Instance separate, inPlace;
    setPorts(separate, settings);
    setPorts(inPlace, settings);
    const Stereo expected = runSeparate(separate, input);
    Stereo buffer = input;
    inPlace.run(buffer, static_cast<std::uint32_t>(buffer.left.size()));
    EXPECT_TRUE(lv2test::sameBits(expected, buffer));
}

TEST(Lv2Run, AnySampleCountIncludingNone) {
    // 0, 1 and 4096 frames in a row give one block of their sum; a count of
    // 0 with no audio buffer connected at all changes nothing either.
    const Stereo input = lv2test::stereoNoise(4098, 3);
    Reference reference;
    const Stereo expected = reference.run(input);

    Instance instance;
    instance.controls[flanger::kFeedback] = 0.0f;
    lv2test::descriptor()->run(instance.handle(), 0);
    Stereo output = lv2test::silence(input.left.size());
    std::uint32_t done = 0;
    for (std::uint32_t frames : {0u, 1u, 4096u, 0u, 1u}) {
        Stereo in{lv2test::Signal(input.left.begin() + done, input.left.begin() + done + frames),
                  lv2test::Signal(input.right.begin() + done, input.right.begin() + done + frames)};
        Stereo out = lv2test::silence(frames);
        instance.run(in, out, frames);
        std::copy(out.left.begin(), out.left.end(), output.left.begin() + done);
        std::copy(out.right.begin(), out.right.end(), output.right.begin() + done);
        done += frames;
    }
    EXPECT_TRUE(lv2test::sameBits(expected, output));
}

TEST(Lv2Run, TwoInstancesOnTwoThreadsEachPlayAsAlone) {
    const std::vector<PortChange> settings[2] = {
        {{flanger::kRate, 2.0f, 0.5f}, {flanger::kFeedback, 80.0f, 0.8f}},
        {{flanger::kMin, 1.0f, 0.001953125f},
         {flanger::kMax, 512.0f, 1.0f},
         {flanger::kPhase, 180.0f, 1.0f}}};
    const Stereo input = lv2test::stereoNoise(4096, 4);
    Stereo expected[2];
    for (int which = 0; which < 2; ++which) {
        Reference reference;
        reference.apply(settings[which]);
        expected[which] = input;
        for (int block = 0; block < 8; ++block) expected[which] = reference.run(expected[which]);
    }
    // Each thread feeds its instance's output back in, eight times, so that
    // any state shared between instances would show.
    Stereo actual[2] = {input, input};
    std::thread threads[2];
    for (int which = 0; which < 2; ++which) {
        threads[which] = std::thread([&, which] {
            Instance instance;
            setPorts(instance, settings[which]);
            for (int block = 0; block < 8; ++block) {
                instance.run(actual[which], static_cast<std::uint32_t>(actual[which].left.size()));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(lv2test::sameBits(expected[0], actual[0]));
    EXPECT_TRUE(lv2test::sameBits(expected[1], actual[1]));
}

TEST(Lv2Run, ReactivationStartsOverAsANewInstance) {
    const LV2_Descriptor* plugin = lv2test::descriptor();
    const Stereo input = lv2test::stereoNoise(3000, 5);
    Instance fresh;
    fresh.controls[flanger::kFeedback] = 50.0f;
    const Stereo expected = runSeparate(fresh, input);

    Instance instance;
    instance.controls[flanger::kFeedback] = 50.0f;
    runSeparate(instance, input);
    if (plugin->deactivate != nullptr) plugin->deactivate(instance.handle());
    plugin->activate(instance.handle());
    EXPECT_TRUE(lv2test::sameBits(expected, runSeparate(instance, input)));
}

TEST(Lv2BadInput, ExtremeControlValuesPlayAsTheEngineValueAndRecover) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float badValues[] = {nan, -nan, inf, -inf, 1e30f, -1e30f, 1e-40f, -1.0f};
    // Ordinary values that differ from the defaults at every port, so that
    // all six reach the engine again after a bad one.
    const std::vector<PortChange> ordinary = {
        {flanger::kRate, 0.8f, 0.2f},        {flanger::kMin, 20.0f, 0.0390625f},
        {flanger::kMax, 300.0f, 0.5859375f}, {flanger::kSwap, 1.0f, 1.0f},
        {flanger::kPhase, 36.0f, 0.2f},      {flanger::kFeedback, 90.0f, 0.9f}};
    const Stereo input = lv2test::stereoNoise(3000, 6);
    for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
        const auto parameter = static_cast<Parameter>(index);
        for (const float bad : badValues) {
            SCOPED_TRACE(testing::Message() << "port " << index << " = " << bad);
            Instance instance;
            Reference reference;
            // The engine value is the port value over the port's scale; NaN is
            // ignored by both.
            const std::vector<PortChange> badChange = {
                {parameter, bad, bad / kPortScale[parameter]}};
            setPorts(instance, badChange);
            reference.apply(badChange);
            ASSERT_TRUE(lv2test::sameBits(reference.run(input), runSeparate(instance, input)));

            setPorts(instance, ordinary);
            reference.apply(ordinary);
            const Stereo expected = reference.run(input);
            const Stereo actual = runSeparate(instance, input);
            ASSERT_TRUE(lv2test::sameBits(expected, actual));
            EXPECT_TRUE(lv2test::allFinite(actual));
        }
    }
}

TEST(Lv2BadInput, PortsConnectedLateOrNeverAreHandled) {
    // Runs before any audio port is connected, and with control ports
    // disconnected: the state advances as with silence, the controls keep
    // their last values.
    const LV2_Descriptor* plugin = lv2test::descriptor();
    const Stereo input = lv2test::stereoNoise(2000, 7);
    Reference reference;
    reference.apply({{flanger::kFeedback, 40.0f, 0.4f}});
    reference.run(lv2test::silence(500));
    reference.apply({{flanger::kRate, 2.0f, 0.5f}});
    const Stereo expected = reference.run(input);

    Instance instance;
    instance.controls[flanger::kFeedback] = 40.0f;
    plugin->run(instance.handle(), 500);  // nothing connected but the controls
    instance.controls[flanger::kRate] = 2.0f;
    instance.connect(orvane_lv2::kFirstControl + flanger::kFeedback, nullptr);
    instance.connect(orvane_lv2::kNumPorts, &instance.controls[0]);  // no such port
    EXPECT_TRUE(lv2test::sameBits(expected, runSeparate(instance, input)));

    // The right output unconnected: the left one still gets its samples.
    const Stereo expectedNext = reference.run(input);
    Stereo output{lv2test::Signal(input.left.size()), expectedNext.right};
    instance.connect(orvane_lv2::kOutputLeft, output.left.data());
    instance.connect(orvane_lv2::kOutputRight, nullptr);
    plugin->run(instance.handle(), static_cast<std::uint32_t>(input.left.size()));
    EXPECT_TRUE(lv2test::sameBits(expectedNext, output));
}

}  // namespace
