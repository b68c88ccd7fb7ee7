// What a CLAP host sees of Orvane.clap before and around processing: the
// entry and factory, the ports, the parameters and their texts (the same as
// VST 2 hosts show), and the saved state.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "flanger/flanger_parameter_index.h"
#include "tests/clap/clap_test_host.h"
#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace {

using flanger::kMax;
using flanger::kMin;
using flanger::kNumParams;

constexpr char kPluginId[] = "org.orvane.flanger";

claphost::Library& library() {
    claphost::Library* opened = claphost::Library::open(claphost::orvaneClapPath());
    if (opened == nullptr) throw std::runtime_error("Orvane.clap did not load");
    return *opened;
}

// A fresh instance with a host that offers no extension at all.
class ClapInstance : public testing::Test {
   protected:
    claphost::Host host;
    claphost::Instance clap{library(), kPluginId, host};

    std::string text(clap_id id, double value, std::uint32_t capacity = 64) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        if (!clap.params()->value_to_text(clap.plugin(), id, value, buffer, capacity))
            return "(refused)";
        return buffer;
    }
    bool parse(clap_id id, const char* typed, double* value) {
        return clap.params()->text_to_value(clap.plugin(), id, typed, value);
    }
};

TEST(ClapEntry, OffersOneEffectThroughThePluginFactory) {
    const clap_plugin_entry* entry = library().entry();
    EXPECT_GE(entry->clap_version.major, 1u);
    EXPECT_EQ(entry->get_factory("clap.preset-discovery-factory"), nullptr);
    // init may come again before deinit; the second pair must not undo the first.
    ASSERT_TRUE(entry->init(claphost::orvaneClapPath()));
    entry->deinit();

    const clap_plugin_factory* factory = library().factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_GE(descriptor->clap_version.major, 1u);
    EXPECT_STREQ(descriptor->id, kPluginId);
    EXPECT_STREQ(descriptor->name, "Orvane");
    EXPECT_STREQ(descriptor->version, "1.0.0");
    std::vector<std::string> features;
    for (const char* const* f = descriptor->features; *f != nullptr; ++f) features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "flanger", "stereo"}));

    // Unknown IDs, no host, or a host of the pre-release interface: no instance.
    claphost::Host host;
    EXPECT_EQ(factory->create_plugin(factory, host.record(), "org.orvane.other"), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, host.record(), nullptr), nullptr);
    EXPECT_EQ(factory->create_plugin(factory, nullptr, kPluginId), nullptr);
    clap_host old = *host.record();
    old.clap_version = {0, 9, 0};
    EXPECT_EQ(factory->create_plugin(factory, &old, kPluginId), nullptr);
}

TEST_F(ClapInstance, AsksTheHostNothingBeyondTheParamsExtensionAndCopesWithout) {
    ASSERT_NE(clap.plugin(), nullptr);
    EXPECT_EQ(host.askedExtensions, (std::vector<std::string>{CLAP_EXT_PARAMS}));
    EXPECT_EQ(clap.extension<void>("clap.gui"), nullptr);
    EXPECT_EQ(clap.extension<void>(nullptr), nullptr);
    // Activation may repeat while the instance lives.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(clap.start(96000.0, 32, 32));
        clap.stop();
    }
}

TEST_F(ClapInstance, HasOneStereoInputAndOutputThatMayShareBuffers) {
    const auto* ports = clap.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (bool isInput : {true, false}) {
        SCOPED_TRACE(isInput ? "input" : "output");
        ASSERT_EQ(ports->count(clap.plugin(), isInput), 1u);
        clap_audio_port_info info;
        ASSERT_TRUE(ports->get(clap.plugin(), 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, 0u);
        EXPECT_GT(std::strlen(info.name), 0u);
        EXPECT_FALSE(ports->get(clap.plugin(), 1, isInput, &info));
    }
}

TEST_F(ClapInstance, ParametersHaveStableIdsVst2RangesAndDefaults) {
    const clap_plugin_params* params = clap.params();
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->count(clap.plugin()), static_cast<std::uint32_t>(kNumParams));
    const char* names[kNumParams] = {"Rate", "Min", "Max", "Swap chan", "L/R Phase", "Feedback"};
    for (std::uint32_t i = 0; i < kNumParams; ++i) {
        SCOPED_TRACE(names[i]);
        clap_param_info info;
        ASSERT_TRUE(params->get_info(clap.plugin(), i, &info));
        EXPECT_EQ(info.id, i);  // the VST 2 index; never to be renumbered
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.flags, static_cast<std::uint32_t>(CLAP_PARAM_IS_AUTOMATABLE));
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, static_cast<double>(flanger::kDefaultValues[i]));
        EXPECT_EQ(clap.value(info.id), info.default_value);
    }
    clap_param_info info;
    EXPECT_FALSE(params->get_info(clap.plugin(), kNumParams, &info));
    double value = 0.0;
    EXPECT_FALSE(params->get_value(clap.plugin(), kNumParams, &value));
    EXPECT_FALSE(params->get_value(clap.plugin(), CLAP_INVALID_ID, &value));
}

TEST_F(ClapInstance, ValueTextsAreTheVst2DisplayWithItsUnit) {
    // Literal rows: the defaults and the ends of the range.
    EXPECT_EQ(text(flanger::kRate, 0.04f), "0.159999 Hz");
    EXPECT_EQ(text(kMin, 0.03f), "5080.645 Hz");
    EXPECT_EQ(text(kMax, 0.22f), "769.3649 Hz");
    EXPECT_EQ(text(flanger::kSwap, 0.5), "L   R");
    EXPECT_EQ(text(flanger::kSwap, std::nextafter(0.5f, 1.0f)), "R   L");
    EXPECT_EQ(text(flanger::kPhase, 0.5), "90.00000 degrees");
    EXPECT_EQ(text(flanger::kFeedback, 1.0), "100.0000 %");
    // Min's text for a value above the current Max is its own, not Max's.
    EXPECT_EQ(text(kMin, 1.0), "171.5953 Hz");
    // Every parameter at values across the range, against the VST 2 library.
    const float values[] = {0.0f,       0.001f, 0.03f, 0.04f,  0.22f,
                            0.3333333f, 0.5f,   0.75f, 0.999f, 1.0f};
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        for (float value : values) {
            SCOPED_TRACE("parameter " + std::to_string(index) + " at " + std::to_string(value));
            EXPECT_EQ(text(index, value), testhost::displayWithUnit(index, value));
        }
    }
    // The instance's own values are untouched by text requests.
    EXPECT_EQ(clap.value(kMin), static_cast<double>(flanger::kDefaultValues[kMin]));
    EXPECT_EQ(clap.value(kMax), static_cast<double>(flanger::kDefaultValues[kMax]));
}

TEST_F(ClapInstance, ValueTextFitsTheHostsBufferOrIsRefused) {
    EXPECT_EQ(text(flanger::kPhase, 0.5, 6), "90.00");
    EXPECT_EQ(text(flanger::kPhase, 0.5, 1), "");
    EXPECT_EQ(text(flanger::kPhase, 0.5, 0), "(refused)");
    EXPECT_EQ(text(kNumParams, 0.5), "(refused)");
    EXPECT_EQ(text(flanger::kRate, std::nan("")), "(refused)");
}

// The texts typed in the shown units are the parameter description's (see
// its test); here they reach the plug-in, and what value_to_text writes reads
// back through text_to_value.
TEST_F(ClapInstance, ShownTextsReadBackAsTheirValuesAndBadRequestsAreRefused) {
    // What value_to_text writes reads back as (nearly) the value it showed.
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        for (double v : {0.0, 0.04, 0.3, 0.61, 1.0}) {
            SCOPED_TRACE(text(index, v));
            double back = -1.0;
            ASSERT_TRUE(parse(index, text(index, v).c_str(), &back));
            EXPECT_NEAR(back, index == flanger::kSwap ? (v > 0.5 ? 1.0 : 0.0) : v, 1e-5);
        }
    }
    double value = -1.0;
    EXPECT_FALSE(parse(kNumParams, "1", &value));
    EXPECT_FALSE(parse(flanger::kRate, nullptr, &value));
}

// ---- State ----

std::vector<std::uint8_t> stateWith(float rate, float min, float max, float swap, float phase,
                                    float feedback, std::uint32_t version = 1,
                                    const char* signature = "OrVn") {
    std::vector<std::uint8_t> bytes(signature, signature + 4);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
    for (float value : {rate, min, max, swap, phase, feedback}) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    return bytes;
}

void setValues(claphost::Instance& clap, std::initializer_list<std::pair<clap_id, double>> values) {
    claphost::Events events;
    for (const auto& [id, value] : values) events.add(0, id, value);
    clap.params()->flush(clap.plugin(), events.list(), events.output());
}

TEST_F(ClapInstance, StateRoundTripsThroughAFreshInstanceByteForByte) {
    setValues(clap, {{flanger::kRate, 0.3},
                     {kMax, 0.8},
                     {kMin, 0.5},
                     {flanger::kSwap, 1.0},
                     {flanger::kPhase, 0.125},
                     {flanger::kFeedback, 0.6}});
    const std::vector<std::uint8_t> saved = clap.save();
    // The format: signature, version 1 little-endian, six 32-bit floats.
    EXPECT_EQ(saved, stateWith(0.3f, 0.5f, 0.8f, 1.0f, 0.125f, 0.6f));

    // Into an instance whose Max is below the saved Min: Max goes first, so
    // the saved Min is not cut down.
    claphost::Host otherHost(/*offerParams=*/true);
    claphost::Instance fresh(library(), kPluginId, otherHost);
    setValues(fresh, {{kMax, 0.1}, {kMin, 0.05}});
    // Streams that move one byte per call, as a host may.
    ASSERT_TRUE(fresh.load(saved, 1));
    EXPECT_EQ(fresh.save(1), saved);
    EXPECT_EQ(fresh.value(kMin), static_cast<double>(0.5f));
    // The host hears that the values changed.
    EXPECT_EQ(otherHost.rescans, (std::vector<std::uint32_t>{CLAP_PARAM_RESCAN_VALUES}));
}

// Loaded while active, the values wait for the audio thread: the host reads
// them at once, and the next block sounds with them.
TEST_F(ClapInstance, StateLoadedWhileActiveReachesTheNextBlock) {
    const std::vector<std::uint8_t> state = stateWith(0.3f, 0.5f, 0.8f, 0.0f, 0.25f, 0.6f);
    ASSERT_TRUE(clap.start());
    setValues(clap, {{kMax, 0.1}});
    ASSERT_TRUE(clap.load(state));
    EXPECT_EQ(clap.value(kMin), static_cast<double>(0.5f));
    EXPECT_EQ(clap.save(), state);
    const std::vector<std::vector<float>> input = {signals::noise(2000, 7),
                                                   signals::noise(2000, 8)};
    const auto output = clap.render(input, 500);

    testhost::Instance vst2;
    for (std::int32_t index : {2, 0, 1, 3, 4, 5}) {  // Max first
        float value;
        std::memcpy(&value, state.data() + 8 + 4 * index, sizeof value);
        vst2.set(index, value);
    }
    const auto expected = vst2.render(input, {500});
    EXPECT_TRUE(testsupport::sameBits(expected[0], output[0]));
    EXPECT_TRUE(testsupport::sameBits(expected[1], output[1]));
    EXPECT_EQ(clap.value(kMin), static_cast<double>(0.5f));
}

TEST_F(ClapInstance, JunkTruncatedAndForeignStatesAreRefusedLeavingTheValues) {
    setValues(clap, {{flanger::kRate, 0.3}, {flanger::kFeedback, 0.6}});
    const std::vector<std::uint8_t> before = clap.save();
    const std::vector<std::uint8_t> good = stateWith(0.5f, 0.1f, 0.2f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(good.size(), 32u);
    const float nan = std::nanf("");
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"another signature", stateWith(0.5f, 0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 1, "XXXX")},
        {"a later version", stateWith(0.5f, 0.1f, 0.2f, 0.0f, 0.0f, 0.0f, 2)},
        {"a value that is not a number", stateWith(0.5f, 0.1f, 0.2f, nan, 0.0f, 0.0f)},
        {"a value beyond the range", stateWith(0.5f, 0.1f, 0.2f, 0.0f, 1.5f, 0.0f)},
        {"Min above Max", stateWith(0.5f, 0.3f, 0.2f, 0.0f, 0.0f, 0.0f)},
        {"text", std::vector<std::uint8_t>(32, 'a')},
    };
    std::vector<std::uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"a byte beyond the state", longer});
    for (std::size_t length = 1; length < good.size(); ++length) {
        cases.push_back({"cut to " + std::to_string(length) + " bytes",
                         std::vector<std::uint8_t>(good.begin(), good.begin() + length)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(clap.load(c.bytes));
        EXPECT_EQ(clap.save(), before);
    }
    // A stream that fails instead of ending.
    claphost::InStream failing(good, SIZE_MAX, /*failAtEnd=*/true);
    EXPECT_FALSE(clap.state()->load(clap.plugin(), &failing.record));
    EXPECT_EQ(clap.save(), before);
    EXPECT_TRUE(clap.load(good));
}

TEST_F(ClapInstance, SaveFailsWhenTheStreamDoes) {
    claphost::OutStream failing(5, 10);
    EXPECT_FALSE(clap.state()->save(clap.plugin(), &failing.record));
    claphost::OutStream stuck(0);  // takes nothing, for ever
    EXPECT_FALSE(clap.state()->save(clap.plugin(), &stuck.record));
}

}  // namespace
